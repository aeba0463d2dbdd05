/*
 * Reduces a compensation check to one bar series of three amounts for the report chart.
 */
#include "reports/ReportCharts.h"

namespace ostrel {

ChartData compensationChart(const CheckResult& check)
{
    ChartData chart;
    chart.kind = ChartKind::Bars;
    chart.title = "补偿情况";
    // With nothing matched, suggested or report-only, the chart keeps its kind and title but has
    // no categories and no series.
    if (check.matched.empty() && check.suggested.empty() && check.reportOnly.empty()) return chart;
    double compensated = 0, suggested = 0, uncompensated = 0;
    for (const CheckMatch& m : check.matched) compensated += cellAmount(m.amount);
    // A withdrawn suggestion (its sheet row paid another report row) leaves its row uncompensated.
    for (const CheckSuggestion& s : check.suggested) (s.withdrawn ? uncompensated : suggested) += cellAmount(s.withdrawn ? s.total : s.amount);
    for (const CheckReportOnly& r : check.reportOnly) uncompensated += cellAmount(r.total);
    chart.categories = {"已补偿", "建议核对", "未补偿"};
    // Example: matched 100, a live suggestion of 30, a withdrawn one whose row totals 80 and a
    // report-only row of 20 give the bars 100, 30 and 100.
    chart.series.push_back({"金额", {compensated, suggested, uncompensated}});
    return chart;
}

} // namespace ostrel
