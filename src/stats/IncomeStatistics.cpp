/*
 * Fetches the HIS income report for a period as an HTML page and cuts its table into a header and
 * rows. The request's URL parameters are GBK text in base64; the form body and headers imitate the
 * report page's ajax post. incomeGrid turns the table into a 1-based grid, with the header as row
 * 1 and the row labels as column 1. computePay reads drug income and the grand total from that
 * grid, derives profit, reserve and net income, and divides the remaining pool by the number of
 * persons.
 */
#include "stats/IncomeStatistics.h"

#include "core/Decimal.h"
#include "core/Gbk.h"
#include "core/InstallSettings.h"
#include "core/TextRoutines.h"
#include "his/BusinessRequest.h"
#include "his/HttpTransport.h"
#include "his/RegexMatcher.h"
#include "stats/DischargeStatistics.h"

#include <sodium.h>

#include <algorithm>

namespace ostrel {
namespace {

constexpr const char* kReportPath =
    "/chss/Report-ResultAction.do?reportId=a70a9767-bea9-48fa-98b9-cf42efae8175&newReport=true&encode=true";
constexpr const char* kReportPage = "/chss/si/pages/ips/zydoctwork/qydeptreportjiuz.jsp?menuid=1431961679186";

constexpr const char* kTableStart = "<div id=\"innerDiv0\" class='innerDiv'>";
constexpr const char* kTableEnd = "<DIV id='tooltip' class=\"tooltip\">";
constexpr const char* kHeaderRow = "<tr style='height:30pt;'>";
constexpr const char* kDataRow = "<tr style='height:18pt;'>";
constexpr const char* kLabelCell = "<td class='u_r02'>";
constexpr const char* kValueCell = "<td class='u_r03'>";

// Zero-padded year, month and day with no separators, the form the report's time parameters and
// form fields use.
std::string eightDigits(const DateTime& day)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%04d%02d%02d", day.year, day.month, day.day);
    return buffer;
}

// Every match of `pattern` in `text`, each without its opening tag and its "</td>" (once each).
std::vector<std::string> cells(std::string_view text, const std::string& openTag)
{
    // The non-greedy ".*?" stops each match at the first "</td>", so every cell is a separate
    // match, numbered from 1.
    RegexMatcher matcher;
    std::vector<std::string> out;
    if (!matcher.execute(openTag + ".*?</td>", text)) return out;
    for (int i = 1; i <= matcher.matchCount(); ++i)
        out.push_back(ReplaceMany(matcher.matchText(i), {{openTag, ""}, {"</td>", ""}}, 1));
    return out;
}

std::size_t occurrencesIgnoringCase(std::string_view text, std::string_view needle)
{
    const std::string haystack = ToLowerAscii(text);
    const std::string wanted = ToLowerAscii(needle);
    std::size_t n = 0;
    // The search resumes after each match, so occurrences do not overlap: "aaaa" holds "aa" twice.
    for (auto at = haystack.find(wanted); at != std::string::npos; at = haystack.find(wanted, at + wanted.size())) ++n;
    return n;
}

// A box holding a list row or column number: its leading digits, 0 when none.
long long position(const std::string& text) { return codeValue(text); }

Decimal cell(const IncomeGrid& grid, const std::string& rowText, const std::string& columnText)
{
    const long long row = position(rowText), column = position(columnText);
    // Positions are 1-based, so row "2" and column "3" read grid[1][2]; zero, negative or
    // too-large positions give a default Decimal instead of an error.
    if (row < 1 || column < 1 || static_cast<std::size_t>(row) > grid.size()) return {};
    const auto& cellsOfRow = grid[static_cast<std::size_t>(row - 1)];
    if (static_cast<std::size_t>(column) > cellsOfRow.size()) return {};
    return Decimal::parse(cellsOfRow[static_cast<std::size_t>(column - 1)]);
}

} // namespace

std::string base64Gbk(std::string_view text)
{
    const std::string bytes = gbk::fromUtf8(text);
    // Text that gives no GBK bytes gives an empty parameter.
    if (bytes.empty()) return {};
    // sodium_base64_ENCODED_LEN counts the terminating NUL, so after encoding the string is cut
    // back to the text's length.
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.resize(std::char_traits<char>::length(out.c_str()));
    return out;
}

IncomeRequest incomeRequest(const IncomeQuery& q)
{
    const std::string begin = eightDigits(q.firstDay);
    const std::string end = eightDigits(q.lastDay);
    IncomeRequest r;
    // Each parameter value, including the organisation code, the dates and the table captions, is
    // GBK-encoded and then base64-encoded.
    r.url = hisBase() + kReportPath + "&orgCode=" + base64Gbk(q.organisation) +
            "&beginTime=" + base64Gbk(begin + "000000") + "&endTime=" + base64Gbk(end + "235959") +
            "&deptcode=" + base64Gbk("all") + "&orgId=" + base64Gbk(q.organisation) +
            "&tjsj=" + base64Gbk("统计时间从：" + begin + "至" + end) +
            "&zbsj=" + base64Gbk("制表时间：" + formatDate("yy-mm-dd", q.today)) +
            "&zbdw=" + base64Gbk("制表单位：" + q.hospitalName) + "&zbr=" + base64Gbk("制表人：" + q.displayName);
    // The form body spells spaces as "+" and colons as "%3A", as URL-encoded form data does.
    r.body = "fromDtbTxt=" + begin + "+00%3A00%3A00&toDtbTxt=" + end + "+23%3A59%3A59";
    // Headers are CRLF-separated lines, each ending in CRLF.
    r.headers = "Referer: " + hisBase() + kReportPage +
                "\r\najaxrequest: true\r\nx-requested-with: XMLHttpRequest\r\nContent-Type: "
                "application/x-www-form-urlencoded\r\nAccept: text/html, application/xhtml+xml, */*\r\n";
    return r;
}

IncomeTable cutIncomeTable(std::string_view page)
{
    std::string t = ExtractBetween(page, kTableStart, kTableEnd);
    // The report's logo and spacer images and the closing tags of its frame divs go first.
    RegexMatcher image;
    // Only the first image match is removed along with the closing div tags.
    image.execute("<img.*?'/>", t);
    t = ReplaceMany(t, {{"</div>", ""}, {image.matchText(1), ""}}, 4);

    IncomeTable table;
    table.header = cells(ExtractBetween(t, kHeaderRow, "</tr>"), kLabelCell);
    // The number of data rows is counted once, ignoring case; each pass then takes the first
    // remaining data row and removes it from t, so the next ExtractBetween finds the next row.
    const std::size_t rows = occurrencesIgnoringCase(t, "height:18pt");
    std::vector<std::string> rowTexts;
    for (std::size_t i = 0; i < rows; ++i) {
        const std::string row = ExtractBetween(t, kDataRow, "</tr>");
        rowTexts.push_back(row);
        t = ReplaceMany(t, {{std::string(kDataRow) + row + "</tr>", ""}}, 1);
    }
    const std::size_t n = table.header.size();
    for (const std::string& row : rowTexts) {
        const std::vector<std::string> labels = cells(row, kLabelCell);
        std::vector<std::string> values = cells(row, kValueCell);
        // Extra value cells beyond the header count are dropped, so each row has at most one label
        // plus n values.
        if (values.size() > n) values.resize(n);
        std::vector<std::string> listRow{labels.empty() ? std::string() : labels.front()};
        listRow.insert(listRow.end(), values.begin(), values.end());
        table.rows.push_back(std::move(listRow));
    }
    return table;
}

IncomeTable incomeTableOf(std::string_view bytes, std::string_view responseHeaders)
{
    // The report page is GBK, the HIS's own code page, unless the answer declares another charset.
    return cutIncomeTable(decodePage(bytes, responseHeaders, "GBK"));
}

IncomeTable fetchIncomeReport(HisSession& session, const IncomeQuery& query, const net::CancelToken* cancel)
{
    const IncomeRequest r = incomeRequest(query);
    std::string headers = r.headers;
    std::string responseHeaders;
    HttpArgs args;
    args.method = HttpPost;
    args.bodyText = r.body;
    args.headers = &headers;
    args.responseHeaders = &responseHeaders;
    args.cancel = cancel;
    const std::string page = sessionExchange(session, args, [&](const HttpArgs& a) { return HttpTransport::request(r.url, a); });
    return incomeTableOf(page, responseHeaders);
}

IncomeGrid incomeGrid(const IncomeTable& table)
{
    // One column more than the header, for the row labels: with three headings every grid row has
    // four cells, the first row starting with an empty corner cell.
    const std::size_t width = table.header.size() + 1;
    IncomeGrid grid;
    std::vector<std::string> first(width);
    std::copy(table.header.begin(), table.header.end(), first.begin() + 1);
    grid.push_back(std::move(first));
    for (const auto& row : table.rows) {
        std::vector<std::string> cellsOfRow = row;
        // Short rows are padded with empty texts and long ones cut, so every row has the same
        // width.
        cellsOfRow.resize(width);
        grid.push_back(std::move(cellsOfRow));
    }
    return grid;
}

PayOutcome computePay(const IncomeGrid& grid, const PayInputs& in)
{
    PayOutcome out;
    const Decimal drugIncome = cell(grid, in.westernRow, in.westernColumn) + cell(grid, in.chineseRow, in.chineseColumn);
    // Drug profit is the drug income times the essential-drug share times the subsidy ratio, each
    // parsed from its text.
    const Decimal drugProfit = drugIncome * Decimal::parse(in.essentialShare) * Decimal::parse(in.subsidyRatio);
    // T: the last row's cell in the second-to-last column (the report's grand total).
    Decimal total;
    if (!grid.empty() && grid.back().size() >= 2) total = Decimal::parse(grid.back()[grid.back().size() - 2]);
    // For a total of 1000 and drug income of 200, the reserve is 30 and the net income 800.
    const Decimal reserve = total * Decimal::parse("0.03");
    const Decimal netIncome = total - drugIncome;
    out.drugIncome = drugIncome.text();
    out.drugProfit = drugProfit.text();
    out.reserve = reserve.text();
    out.netIncome = netIncome.text();

    const std::string persons = Trim(in.persons);
    // With no persons the four derived amounts are still returned, but there is no result.
    if (persons.empty()) {
        out.problem = PersonsProblem::Empty;
        return out;
    }
    const Decimal heads = Decimal::parse(persons);
    // Rejects text that is not a number as well as zero or negative counts, so the division below
    // never divides by zero.
    if (!Decimal::isNumber(persons) || heads.compare(Decimal()) <= 0) {
        out.problem = PersonsProblem::NotPositive;
        return out;
    }
    const Decimal pool = drugProfit + netIncome + Decimal::parse(in.staffFund) + Decimal::parse(in.publicHealthFund) -
                         Decimal::parse(in.expenses) - reserve;
    // The pool is divided by the number of persons to two decimal places.
    out.result = pool.divide(heads, 2).text();
    return out;
}

} // namespace ostrel
