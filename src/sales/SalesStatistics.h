#pragma once
// The sales statistics apart from their window: reading a range of daily tables and the totals row.
#include "core/TimeFormat.h"

#include <functional>
#include <string>
#include <vector>

namespace ostrel {

using SalesRow = std::vector<std::string>;   // the twelve fields as list texts

// True when the last day of a range lies after `now` (a day counts from its midnight).
bool lastDayAfterNow(const DateTime& lastDay, const DateTime& now);

// Reads the daily tables of the account from `first` to `last`, both included, and hands the rows
// of each day to `onDay` (days without a table, or whose table cannot be opened, are skipped).
// `stop` is polled before each day; reading ends when it returns true.
void readSalesDays(const std::string& account, bool networkEdition, const DateTime& first, const DateTime& last,
                   const std::function<bool()>& stop, const std::function<void(std::vector<SalesRow>)>& onDay);

// The totals row over `rows`: "合计", "N单", " ", the sums of 总金额, 付款, 找零 and 实收, two
// empty cells, the sum of 冲账, "统计人员" and the name of the person counting.
SalesRow salesTotalsRow(const std::vector<SalesRow>& rows, const std::string& displayName);

} // namespace ostrel
