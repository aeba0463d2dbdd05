#pragma once
// The statistics' charts, from the rows their tables show: the income report as a stacked bar a
// report row, and the discharges as a count a day and the total cost a settlement category.
#include "core/TimeFormat.h"
#include "stats/DischargeStatistics.h"
#include "stats/IncomeStatistics.h"
#include "ui/charts/ChartData.h"

#include <string>
#include <string_view>

namespace ostrel {

// A cell's text as a chart label: markup removed, blanks at either end trimmed.
std::string chartLabel(std::string_view cell);
// A report row of totals ("合计", "总计", "小计" in its label).
bool isIncomeTotalsRow(std::string_view label);
// A money column of the report: not a total, a share or a head count by its heading.
bool isIncomeMoneyColumn(std::string_view heading);

// "收入统计": one stacked bar a data row (totals rows left out), stacked by the money columns in
// report order, whatever rows and columns the page has.
ChartData incomeChart(const IncomeTable& table);

// "出院人数": the discharges of each day from `firstDay` to `lastDay` ("M-d", under the bars the day
// of the month alone), by the day of the discharge time; a row outside the period or without a date is not counted.
ChartData dischargesPerDay(const std::vector<DischargeRow>& rows, const DateTime& firstDay, const DateTime& lastDay);
// "结算类别总费用": the total cost of each settlement category, in order of first appearance.
ChartData costByPayKind(const std::vector<DischargeRow>& rows);

} // namespace ostrel
