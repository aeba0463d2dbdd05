#pragma once
// The rules of the report lists, on rows of cell texts: numbering, totals, the edits of the
// compensation and assistance amounts and the self-pay they decide.  Amounts are decimal texts;
// every computation is exact (a cell that is not a number counts as 0).
#include "reports/InvoiceFetch.h"

#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

enum class ReportKind { Inpatient, Outpatient };

using ReportList = std::vector<ReportRow>;

inline constexpr const char* kTotalsMark = "合计";

// Column 0 of every row but the totals row becomes 1, 2, 3 ... from the top.
void renumber(ReportList& rows);

// Whether a row is the totals row (column 0 "合计").
bool isTotalsRow(const ReportRow& row);

// Column 0 of a row appended to the list: the number of patient rows before it, plus 1 (a totals
// row in the list is not counted).
std::string nextRowNumber(const ReportList& rows);

// Sums the rows (a totals row already in the list is left out and replaced), numbers them 1, 2,
// 3 ... and appends the new totals row.  Inpatient: "合计", " ", N + "人", the sums of columns 3 to 21, "".  Outpatient:
// "合计", " ", " ", N + "人", the sums of columns 4 to 6, "".  False, and the list unchanged,
// when there is no row to sum.
bool makeTotals(ReportKind kind, ReportList& rows);

// An entry of an edit box counts only when something is left once every space is removed.
bool isBlankEntry(std::string_view text);

// Inpatient self-pay: column 21 = column 18 - column 19 - column 20.
void recomputeSelfPay(ReportRow& row);

} // namespace ostrel
