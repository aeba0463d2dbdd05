/*
 * Applies the list rules to rows of cell texts. The totals row is known by its first cell and is
 * skipped by numbering, counting and summing, so makeTotals can run again over its own output.
 */
#include "reports/ReportRows.h"

#include "core/Decimal.h"

#include <algorithm>

namespace ostrel {

bool isTotalsRow(const ReportRow& row) { return !row.empty() && row[0] == kTotalsMark; }

void renumber(ReportList& rows)
{
    int n = 0;
    for (ReportRow& row : rows) {
        // Empty rows have no cell 0 and receive no number.
        if (row.empty() || isTotalsRow(row)) continue;
        row[0] = std::to_string(++n);
    }
}

std::string nextRowNumber(const ReportList& rows)
{
    // Example: four patient rows plus a totals row give "5".
    return std::to_string(rows.size() - static_cast<std::size_t>(std::count_if(rows.begin(), rows.end(), isTotalsRow)) + 1);
}

bool makeTotals(ReportKind kind, ReportList& rows)
{
    const bool inpatient = kind == ReportKind::Inpatient;
    const std::size_t width = inpatient ? kInpatientColumns : kOutpatientColumns;
    const std::size_t firstSum = inpatient ? 3 : 4;
    const std::size_t lastSum = inpatient ? 21 : 6;
    std::vector<Decimal> sums(width);
    std::size_t counted = 0;
    for (const ReportRow& row : rows) {
        if (isTotalsRow(row)) continue;
        ++counted;
        // A short row adds only the columns it has.
        for (std::size_t c = firstSum; c <= lastSum && c < row.size(); ++c) sums[c] += Decimal::parse(row[c]);
    }
    // This returns before the erase, so a list without patient rows stays as it was.
    if (counted == 0) return false;
    // The old totals row goes before renumbering, so the new one is always last.
    std::erase_if(rows, isTotalsRow);
    renumber(rows);
    ReportRow totals(width);
    totals[0] = kTotalsMark;
    totals[1] = " ";
    if (!inpatient) totals[2] = " ";
    totals[inpatient ? 2 : 3] = std::to_string(counted) + "人";
    for (std::size_t c = firstSum; c <= lastSum; ++c) totals[c] = sums[c].text();
    rows.push_back(std::move(totals));
    return true;
}

bool isBlankEntry(std::string_view text)
{
    std::string rest(text);
    for (const std::string_view space : {std::string_view(" "), std::string_view("\u3000")}) {
        // Only ASCII spaces and U+3000 are removed, so an empty text is blank but a tab is not.
        for (auto at = rest.find(space); at != std::string::npos; at = rest.find(space)) rest.erase(at, space.size());
    }
    return rest.empty();
}

void recomputeSelfPay(ReportRow& row)
{
    if (row.size() < static_cast<std::size_t>(kInpatientColumns)) return;
    // Example: 500 - 300 - 50 gives "150"; rows shorter than the inpatient width are left
    // untouched.
    row[21] = (Decimal::parse(row[18]) - Decimal::parse(row[19]) - Decimal::parse(row[20])).text();
}

} // namespace ostrel
