/*
 * Checks an imported compensation sheet against a report and files every row as matched,
 * suggested, sheet-only, report-only or unread. Exact matching on (name, total) text comes first,
 * and the last sheet row with a given key wins. Earlier acceptances are then reapplied to rows
 * still open. Each remaining report row gets at most one suggestion, found by numeric total, by a
 * name that differs only in spaces or full width, or by a total within the tolerance. The
 * CheckResult methods let suggestions be accepted afterwards, and checkTables lays the result out
 * as five titled tables.
 */
#include "core/CompensationCheck.h"

#include <algorithm>
#include <unordered_map>

namespace ostrel {

const char* unreadReasonText(UnreadReason reason)
{
    switch (reason) {
    case UnreadReason::LastRowNotTotals: return "表末行不是合计行";
    case UnreadReason::FirstRowNotTitles: return "首行不是标题行";
    case UnreadReason::AmountNotNumber: return "补偿金额不是数字";
    // TotalNotNumber leaves the switch for the final return, which also answers any value outside
    // the enum.
    case UnreadReason::TotalNotNumber: break;
    }
    return "总费用不是数字";
}

const char* suggestReasonText(SuggestReason reason)
{
    switch (reason) {
    case SuggestReason::NameForm: return "姓名仅空格或全角半角不同";
    case SuggestReason::TotalNear: return "总费用相差在容差内";
    case SuggestReason::TotalAsNumber: break;
    }
    return "总费用数值相同";
}

std::string CheckResult::summary() const
{
    return "匹配 " + std::to_string(matched.size()) + " 行，建议 " + std::to_string(suggested.size()) +
           " 行，表中未匹配 " + std::to_string(sheetOnly.size()) + " 行，报表未补偿 " +
           std::to_string(reportOnly.size()) + " 行，未读取 " + std::to_string(unread.size()) + " 行";
}

// A suggestion is taken once any match holds this report row or this sheet row, including a sheet
// row that an exact match passed over for a later one.
bool CheckResult::taken(const CheckSuggestion& s) const
{
    return std::any_of(matched.begin(), matched.end(), [&s](const CheckMatch& m) {
        return m.reportRow == s.reportRow || m.sheetRow == s.sheetRow ||
               std::find(m.earlierSheetRows.begin(), m.earlierSheetRows.end(), s.sheetRow) != m.earlierSheetRows.end();
    });
}

bool CheckResult::acceptable(std::size_t index) const
{
    // Bounds are checked first, so any index may be passed.
    return index < suggested.size() && !suggested[index].withdrawn && !taken(suggested[index]);
}

bool CheckResult::accept(std::size_t index, CheckSuggestion* taken)
{
    if (!acceptable(index)) return false;
    // Copied before erase, which shifts every later suggestion down by one index; callers must
    // re-read indices after a successful accept.
    const CheckSuggestion s = suggested[index];
    suggested.erase(suggested.begin() + static_cast<std::ptrdiff_t>(index));
    CheckMatch m;
    m.reportRow = s.reportRow;
    m.number = s.number;
    m.name = s.name;
    m.total = s.total;
    m.importRow = s.importRow;
    m.sheetRow = s.sheetRow;
    m.amount = s.amount;
    m.accepted = true;
    matched.push_back(std::move(m));
    // Other suggestions naming the same sheet row stay listed but withdrawn, since one sheet row
    // pays one report row; acceptable refuses them from now on.
    for (CheckSuggestion& other : suggested)
        if (other.sheetRow == s.sheetRow) other.withdrawn = true;
    if (taken) *taken = s;
    return true;
}

std::vector<CheckTable> checkTables(const CheckResult& result)
{
    const auto row = [](int sheetRow) { return std::to_string(sheetRow); };
    std::vector<CheckTable> tables(5);
    tables[0] = {"匹配", {"序号", "姓名", "总费用", "表中行号", "补偿金额", "说明"}, {}};
    for (const CheckMatch& m : result.matched) {
        std::string note;
        if (m.accepted) note = "已接受建议";
        // Notes are joined with "；" after 已接受建议 when it is present: earlier rows 5 and 9 add
        // "表中第5行也匹配，以末行为准" and the same text for row 9.
        for (int earlier : m.earlierSheetRows) note += (note.empty() ? "" : "；") + std::string("表中第") + row(earlier) + "行也匹配，以末行为准";
        if (m.sheetRowShared) note += (note.empty() ? "" : "；") + std::string("该表行匹配多个报表行");
        tables[0].rows.push_back({m.number, m.name, m.total, row(m.sheetRow), m.amount, note});
    }
    tables[1] = {"建议", {"序号", "姓名", "总费用", "表中行号", "表中姓名", "表中总费用", "补偿金额", "原因"}, {}};
    for (const CheckSuggestion& s : result.suggested)
        tables[1].rows.push_back({s.number, s.name, s.total, row(s.sheetRow), s.sheetName, s.sheetTotal, s.amount,
                                  suggestReasonText(s.reason) + (s.withdrawn ? std::string("；") + kWithdrawnText : "")});
    tables[2] = {"表中未匹配", {"表中行号", "姓名", "总费用", "补偿金额"}, {}};
    for (const CheckSheetOnly& s : result.sheetOnly) tables[2].rows.push_back({row(s.sheetRow), s.name, s.total, s.amount});
    tables[3] = {"报表未补偿", {"序号", "姓名", "总费用"}, {}};
    for (const CheckReportOnly& r : result.reportOnly) tables[3].rows.push_back({r.number, r.name, r.total});
    tables[4] = {"未读取", {"表中行号", "姓名", "总费用", "补偿金额", "原因"}, {}};
    for (const UnreadRow& u : result.unread)
        tables[4].rows.push_back({row(u.sheetRow), u.name, u.total, u.amount, unreadReasonText(u.reason)});
    return tables;
}

namespace {

// Decodes one UTF-8 sequence at `i`; gives the code point and moves `i` past it.  A broken byte
// stands for itself.
char32_t nextCodePoint(const std::string& s, std::size_t& i)
{
    const auto b = static_cast<unsigned char>(s[i]);
    // The length comes from the lead byte: 0xxxxxxx gives 1, 110xxxxx gives 2, 1110xxxx gives 3
    // and 11110xxx gives 4; a continuation or invalid lead byte counts as one byte.
    int length = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 1;
    // A sequence cut short by the end of the string is read as its lead byte alone.
    if (i + static_cast<std::size_t>(length) > s.size()) length = 1;
    char32_t cp = length == 1 ? b : length == 2 ? (b & 0x1F) : length == 3 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; k < length; ++k) {
        const auto c = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
        // A byte outside 10xxxxxx ends the sequence: only the lead byte is consumed, so decoding
        // resumes on the byte that broke it.
        if ((c & 0xC0) != 0x80) {
            length = 1;
            cp = b;
            break;
        }
        // For example, EF BC A1 builds 0xF, then 0x3FC, then 0xFF21, the full-width A.
        cp = (cp << 6) | (c & 0x3F);
    }
    i += static_cast<std::size_t>(length);
    return cp;
}

std::string key(const std::string& name, const std::string& total)
{
    std::string k;
    k.reserve(name.size() + total.size() + 1);
    k += name;
    // The 0x1F byte separates the fields, so ("ab","c") and ("a","bc") give different keys.
    k += '\x1f';
    k += total;
    return k;
}

// The total as a canonical number text; empty when it is not a number.
std::string numberKey(const std::string& total)
{
    // Totals written differently but parsed to the same Decimal text share one key.
    return Decimal::isNumber(total) ? Decimal::parse(total).text() : std::string();
}

const std::string& cell(const std::vector<std::string>& row, std::size_t at)
{
    // Missing cells read as empty; the static outlives every caller, so the returned reference
    // stays valid.
    static const std::string empty;
    return at < row.size() ? row[at] : empty;
}

} // namespace

std::string plainName(const std::string& name)
{
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size();) {
        const std::size_t start = i;
        const char32_t cp = nextCodePoint(name, i);
        // ASCII space, tab, ideographic space U+3000 and no-break space U+00A0 are dropped.
        if (cp == U' ' || cp == U'\t' || cp == 0x3000 || cp == 0xA0) continue;
        // Full-width ASCII maps to half-width by subtracting 0xFEE0, so U+FF21 becomes 'A' (0x41).
        if (cp >= 0xFF01 && cp <= 0xFF5E) {
            out += static_cast<char>(cp - 0xFEE0);
            continue;
        }
        // Anything else, broken bytes included, is copied as its original bytes.
        out.append(name, start, i - start);
    }
    return out;
}

CheckResult checkCompensation(const std::vector<std::vector<std::string>>& report, const ReportColumns& columns,
                              const ImportTable& table, const SheetNotes& notes, const Decimal& tolerance,
                              const std::vector<AcceptedPair>& accepted)
{
    CheckResult result;
    result.unread = notes.unread;
    const auto sheetRowOf = [&notes](std::size_t i) {
        // Without notes for it, import index i is taken to sit on sheet row i+3, so index 0 is on
        // row 3.
        return i < notes.sheetRows.size() ? notes.sheetRows[i] : static_cast<int>(i) + 3;
    };
    const auto numberOf = [&report, &columns](std::size_t r) {
        // Without a number column, the report row's 1-based position stands for its number.
        return columns.number < 0 ? std::to_string(r + 1) : cell(report[r], static_cast<std::size_t>(columns.number));
    };

    // The exact rule, as the merge applies it: (name, total) texts.
    std::unordered_map<std::string, std::vector<int>> exact;
    exact.reserve(table.size());
    // Duplicate keys gather every import index in sheet order, so hits.back() is the last sheet
    // row with that key.
    for (std::size_t i = 0; i < table.size(); ++i) exact[key(table[i].name, table[i].total)].push_back(static_cast<int>(i));

    std::vector<int> timesMatched(table.size(), 0);
    std::vector<int> unmatchedReport;
    for (std::size_t r = 0; r < report.size(); ++r) {
        const auto& row = report[r];
        const std::string number = numberOf(r);
        // The 合计 row is neither matched nor reported; it is recognised only when a number column
        // exists.
        if (columns.number >= 0 && number == "合计") continue;
        const auto found = exact.find(key(cell(row, columns.name), cell(row, columns.total)));
        if (found == exact.end()) {
            unmatchedReport.push_back(static_cast<int>(r));
            continue;
        }
        const std::vector<int>& hits = found->second;
        CheckMatch m;
        m.reportRow = static_cast<int>(r);
        m.number = number;
        m.name = cell(row, columns.name);
        m.total = cell(row, columns.total);
        // The last hit wins, as in the merge; the earlier ones go to earlierSheetRows for the
        // note.
        m.importRow = hits.back();
        m.sheetRow = sheetRowOf(static_cast<std::size_t>(hits.back()));
        m.amount = table[static_cast<std::size_t>(hits.back())].amount;
        for (std::size_t h = 0; h + 1 < hits.size(); ++h) m.earlierSheetRows.push_back(sheetRowOf(static_cast<std::size_t>(hits[h])));
        // Every hit counts as used, so none of them can be suggested or listed as sheet-only.
        for (int h : hits) ++timesMatched[static_cast<std::size_t>(h)];
        result.matched.push_back(std::move(m));
    }
    // Set after the loop, once each count is complete; a count above 1 means several report rows
    // share the sheet row.
    for (CheckMatch& m : result.matched) m.sheetRowShared = timesMatched[static_cast<std::size_t>(m.importRow)] > 1;

    // The earlier acceptances, each while its report row and its sheet row are both unmatched.
    std::vector<bool> reportOpen(report.size(), false);
    for (int r : unmatchedReport) reportOpen[static_cast<std::size_t>(r)] = true;
    std::vector<bool> sheetAccepted(table.size(), false);
    for (const AcceptedPair& pair : accepted) {
        if (pair.reportRow < 0 || pair.importRow < 0) continue;
        const auto r = static_cast<std::size_t>(pair.reportRow);
        const auto i = static_cast<std::size_t>(pair.importRow);
        // A pair is skipped when an index is out of range, when the report row is not open (it
        // matched exactly, is the 合计 row, or an earlier pair closed it), or when the sheet row
        // matched exactly or was accepted already; the first fitting pair wins.
        if (r >= report.size() || i >= table.size() || !reportOpen[r] || timesMatched[i] > 0 || sheetAccepted[i]) continue;
        reportOpen[r] = false;
        sheetAccepted[i] = true;
        CheckMatch m;
        m.reportRow = pair.reportRow;
        m.number = numberOf(r);
        m.name = cell(report[r], columns.name);
        m.total = cell(report[r], columns.total);
        m.importRow = pair.importRow;
        m.sheetRow = sheetRowOf(i);
        m.amount = table[i].amount;
        m.accepted = true;
        result.matched.push_back(std::move(m));
    }

    // The near misses, among the sheet rows that matched nothing exactly: each report row gets at
    // most one, the last fitting sheet row in sheet order (as the merge lets the last one win).
    // A sheet row an earlier acceptance took is still named, withdrawn, as accept() leaves it.
    std::unordered_map<std::string, int> byNumber;       // name + total as number
    std::unordered_map<std::string, int> byPlainName;    // plain name + total as number
    std::unordered_map<std::string, std::vector<int>> byName;
    // A zero or negative tolerance turns the near-total rule off.
    const bool near = !tolerance.isZero() && !tolerance.isNegative();
    for (std::size_t i = 0; i < table.size(); ++i) {
        // Accepted sheet rows stay in the maps, so a suggestion can still name them, marked
        // withdrawn.
        if (timesMatched[i] > 0) continue;
        const std::string total = numberKey(table[i].total);
        // Sheet rows with a non-numeric total are never suggested.
        if (total.empty()) continue;
        // A later row with the same key overwrites the earlier one, leaving the last in sheet
        // order.
        byNumber[key(table[i].name, total)] = static_cast<int>(i);
        byPlainName[key(plainName(table[i].name), total)] = static_cast<int>(i);
        if (near) byName[table[i].name].push_back(static_cast<int>(i));
    }
    std::vector<bool> suggestedSheet(table.size(), false);
    for (int r : unmatchedReport) {
        // Report rows closed by an acceptance get no suggestion.
        if (!reportOpen[static_cast<std::size_t>(r)]) continue;
        const auto& row = report[static_cast<std::size_t>(r)];
        const std::string& name = cell(row, columns.name);
        const std::string& total = cell(row, columns.total);
        const std::string totalNumber = numberKey(total);
        int hit = -1;
        SuggestReason reason = SuggestReason::TotalAsNumber;
        // A report total that is not a number gets no suggestion, so the row becomes report-only.
        if (!totalNumber.empty()) {
            if (auto f = byNumber.find(key(name, totalNumber)); f != byNumber.end()) {
                hit = f->second;
            } else if (auto g = byPlainName.find(key(plainName(name), totalNumber)); g != byPlainName.end()) {
                hit = g->second;
                reason = SuggestReason::NameForm;
            } else if (near) {
                // The near rule needs exactly the same name text, spaces and width included.
                if (auto h = byName.find(name); h != byName.end()) {
                    const Decimal mine = Decimal::parse(total);
                    for (int i : h->second) {
                        Decimal diff = Decimal::parse(table[static_cast<std::size_t>(i)].total) - mine;
                        if (diff.isNegative()) diff = Decimal() - diff;
                        // The scan does not stop at a fit: with tolerance 0.5 and report total
                        // 100, sheet totals 100.3 then 99.6 both fit, and 99.6 wins.
                        if (diff.compare(tolerance) <= 0) hit = i;   // the last one in sheet order
                    }
                    // The reason is set even when nothing fits, but then hit stays -1 and the row
                    // becomes report-only.
                    reason = SuggestReason::TotalNear;
                }
            }
        }
        const std::string number = numberOf(static_cast<std::size_t>(r));
        if (hit < 0) {
            result.reportOnly.push_back({r, number, name, total});
            continue;
        }
        const ImportRow& in = table[static_cast<std::size_t>(hit)];
        // Several report rows may name the same sheet row; accepting one withdraws the others.
        suggestedSheet[static_cast<std::size_t>(hit)] = true;
        result.suggested.push_back({r, number, name, total, hit, sheetRowOf(static_cast<std::size_t>(hit)), in.name,
                                    in.total, in.amount, reason, sheetAccepted[static_cast<std::size_t>(hit)]});
    }
    for (std::size_t i = 0; i < table.size(); ++i) {
        // Sheet-only means the row was neither matched, accepted nor suggested; non-numeric totals
        // that matched nothing end up here.
        if (timesMatched[i] > 0 || sheetAccepted[i] || suggestedSheet[i]) continue;
        result.sheetOnly.push_back({static_cast<int>(i), sheetRowOf(i), table[i].name, table[i].total, table[i].amount});
    }
    return result;
}

} // namespace ostrel
