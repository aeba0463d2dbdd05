// The invoice reports' chart: the month-end check's groups -> the amounts compensated, suggested
// and left uncompensated.
#include "reports/ReportCharts.h"

#include <gtest/gtest.h>

using namespace ostrel;

TEST(ReportCharts, CheckGroupsBecomeTheMonthsAmounts)
{
    CheckResult check;
    CheckMatch a;
    a.amount = "800.25";
    CheckMatch b;
    b.amount = "199.75";
    b.accepted = true;   // an accepted suggestion counts as compensated
    check.matched = {a, b};
    CheckSuggestion s;
    s.amount = "50";
    CheckSuggestion gone;   // its sheet row paid another report row: this row stays unpaid
    gone.total = "30";
    gone.amount = "99";
    gone.withdrawn = true;
    check.suggested = {s, gone};
    check.reportOnly = {{3, "4", "王五", "150.5"}, {4, "5", "赵六", "49.5"}};
    check.sheetOnly = {{0, 9, "外人", "999", "999"}};   // not the report's: no part of the month

    const ChartData chart = compensationChart(check);
    EXPECT_EQ(chart.categories, (std::vector<std::string>{"已补偿", "建议核对", "未补偿"}));
    ASSERT_EQ(chart.series.size(), 1u);
    EXPECT_EQ(chart.series[0].values, (std::vector<double>{1000, 50, 230}));
    EXPECT_EQ(chartWords(chart), "补偿情况：已补偿：1000；建议核对：50；未补偿：230");
    EXPECT_EQ(partText(chart, 0, 0), "已补偿 金额：1000（78.1%）");

    // Nothing of the report in the check (the list was cleared): nothing to draw.
    CheckResult cleared;
    cleared.sheetOnly = check.sheetOnly;
    EXPECT_TRUE(compensationChart(cleared).empty());
    EXPECT_EQ(chartWords(compensationChart(cleared)), "补偿情况：无数据");
}
