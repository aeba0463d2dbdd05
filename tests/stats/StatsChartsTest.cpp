// The statistics' rows -> series rules: which rows become bars, which columns their parts, and
// the amounts, shares and words they give.
#include "stats/StatsCharts.h"

#include <gtest/gtest.h>

using namespace ostrel;

namespace {

// One table-driven case: the income table as read from the page, the expected bar names, the
// expected stacked parts (a column name with one amount per bar), and the expected spoken summary;
// `what` names the case in any failure message.
struct IncomeCase {
    const char* what;
    IncomeTable table;
    std::vector<std::string> bars;
    std::vector<ChartSeries> parts;
    std::string words;
};

} // namespace

// In the first case 内科's parts are 120, 30 and 50 of 200, which gives 60%, 15% and 25%. The 合计 row
// and the 合计, 占比 and 人次 columns yield no bar or part. In the second case a "-" cell and a cell
// missing from a short row both count as 0. A table with no rows, or with only a totals row, gives
// an empty chart whose words say 无数据.
TEST(StatsCharts, IncomeRowsBecomeStackedBarsOfTheirMoneyColumns)
{
    // The 中药费 header carries this trailing markup, and the expected series name shows it removed.
    const std::string spacer = "<img src='/chss/images/report/blank.gif' width='1' height='1'/>";
    const IncomeCase cases[] = {
        {"departments, totals row and the total, share and visit columns left out",
         {{"西药费", "中药费" + spacer, "检查费", "合计", "占比", "人次"},
          {{"内科", "120", "30", "50", "200", "40%", "12"},
           {"外科", "300", "0", "0", "300", "60%", "3"},
           {"合计", "420", "30", "50", "500", "100%", "15"}}},
         {"内科", "外科"},
         {{"西药费", {120, 300}}, {"中药费", {30, 0}}, {"检查费", {50, 0}}},
         "收入构成：内科：西药费 120（60%），中药费 30（15%），检查费 50（25%），共 200；"
         "外科：西药费 300（100%），中药费 0（0%），检查费 0（0%），共 300"},
        {"门诊 and 住院, a short row and a cell that is no number",
         {{"化验费", "床位费", "总计"}, {{"门诊", "10.5", "-"}, {"住院", "2"}, {"总计", "12.5", "0", "12.5"}}},
         {"门诊", "住院"},
         {{"化验费", {10.5, 2}}, {"床位费", {0, 0}}},
         "收入构成：门诊：化验费 10.5（100%），床位费 0（0%），共 10.5；住院：化验费 2（100%），床位费 0（0%），共 2"},
        {"a page without the table", {}, {}, {}, "收入构成：无数据"},
        {"only a totals row", {{"西药费"}, {{"合计", "5"}}}, {}, {}, "收入构成：无数据"},
    };
    for (const IncomeCase& c : cases) {
        const ChartData chart = incomeChart(c.table);
        EXPECT_EQ(chart.kind, ChartKind::StackedBars) << c.what;
        EXPECT_EQ(chart.categories, c.bars) << c.what;
        EXPECT_EQ(chart.series, c.parts) << c.what;
        EXPECT_EQ(chartWords(chart), c.words) << c.what;
    }
}

TEST(StatsCharts, DischargesCountPerDayOfThePeriodAndCostPerSettlementCategory)
{
    // Each row is sized to DischargeColumnCount so that indexing is in range; only the pay kind,
    // total and discharge time are filled, and the other cells stay empty.
    auto row = [](const char* payKind, const char* total, const char* out) {
        DischargeRow r(DischargeColumnCount);
        r[ColPayKind] = payKind;
        r[ColTotal] = total;
        r[ColDischarged] = out;
        return r;
    };
    const std::vector<DischargeRow> rows = {
        row("新农合", "1200.5", "2018-05-28 09:00:00"), row("新农合", "800", "2018-05-30 16:20:00"),
        row("医保", "300", "2018-05-30 10:00:00"),     row("医保", "x", "2018-06-01 08:00:00"),   // after the period
        row("", "100", "")};
    // The period 5-28 to 5-31 includes both ends, so it gives four bars. 5-28 has one discharge
    // and 5-30 has two, while the 6-01 row and the row without a time add to no day.
    const ChartData days = dischargesPerDay(rows, {2018, 5, 28}, {2018, 5, 31});
    EXPECT_EQ(days.categories, (std::vector<std::string>{"5-28", "5-29", "5-30", "5-31"}));
    EXPECT_EQ(days.axisLabels, (std::vector<std::string>{"28", "29", "30", "31"}));
    ASSERT_EQ(days.series.size(), 1u);
    EXPECT_EQ(days.series[0].values, (std::vector<double>{1, 0, 2, 0}));
    EXPECT_EQ(chartWords(days), "出院人数：5-28：1；5-29：0；5-30：2；5-31：0");

    const ChartData cost = costByPayKind(rows);
    EXPECT_EQ(cost.kind, ChartKind::Pie);
    EXPECT_EQ(cost.categories, (std::vector<std::string>{"新农合", "医保", "未注明"}));
    // Totals are summed per pay kind in order of first appearance: 1200.5 + 800 = 2000.5, which is
    // 83.3% of 2400.5. The unreadable "x" total adds nothing to 医保, and an empty pay kind is shown
    // as 未注明.
    EXPECT_EQ(chartWords(cost), "结算类别总费用：新农合 2000.5（83.3%）；医保 300（12.5%）；未注明 100（4.2%）；共 2400.5");

    // A period given backwards, and no rows: no bars at all, and no slices.
    EXPECT_TRUE(dischargesPerDay(rows, {2018, 5, 31}, {2018, 5, 28}).empty());
    EXPECT_TRUE(costByPayKind({}).empty());
}
