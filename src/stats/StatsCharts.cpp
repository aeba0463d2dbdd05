/*
 * Builds chart data from the statistics tables. chartLabel strips markup and blanks from a cell.
 * The income chart uses it to pick money columns by heading and to skip totals rows, giving one
 * stacked bar per remaining row. The discharge charts count discharges per day over a bounded
 * period and sum the total cost per settlement category in first-seen order.
 */
#include "stats/StatsCharts.h"

#include <array>
#include <map>

namespace ostrel {
namespace {

// This is a plain substring match: any one word found anywhere in the text is enough.
bool holdsAny(std::string_view text, std::initializer_list<std::string_view> words)
{
    for (std::string_view word : words)
        if (text.find(word) != std::string_view::npos) return true;
    return false;
}

} // namespace

std::string chartLabel(std::string_view cell)
{
    std::string text;
    bool inTag = false;
    // Characters from '<' through the next '>' are dropped; a '>' outside a tag is kept, and an
    // unclosed '<' drops the rest. For example, "<b> 合计 </b>" becomes " 合计 ", and after trimming
    // "合计".
    for (char c : cell) {
        if (c == '<') inTag = true;
        else if (c == '>' && inTag) inTag = false;
        else if (!inTag) text += c;
    }
    const std::string_view blanks = " \t\r\n";
    const auto first = text.find_first_not_of(blanks);
    // Empty or all-blank text gives an empty label.
    if (first == std::string::npos) return {};
    text = text.substr(first, text.find_last_not_of(blanks) - first + 1);
    // "&nbsp;" as the HIS writes an empty cell.
    if (text == "&nbsp;") text.clear();
    return text;
}

bool isIncomeTotalsRow(std::string_view label) { return holdsAny(chartLabel(label), {"合计", "总计", "小计"}); }

bool isIncomeMoneyColumn(std::string_view heading)
{
    const std::string h = chartLabel(heading);
    if (h.empty()) return false;
    // Any listed word excludes the heading. For example, "西药费" is kept, while "药占比" is dropped
    // because it contains "比".
    return !holdsAny(h, {"合计", "总计", "小计", "总额", "总费用", "总收入", "比", "率", "%", "％", "人次", "人数", "次数"});
}

ChartData incomeChart(const IncomeTable& table)
{
    ChartData chart;
    chart.kind = ChartKind::StackedBars;
    chart.title = "收入构成";
    std::vector<std::size_t> columns;   // list columns 1 … n
    for (std::size_t k = 0; k < table.header.size(); ++k)
        if (isIncomeMoneyColumn(table.header[k])) {
            // Header index k maps to row cell k + 1, because row[0] holds the row's label.
            columns.push_back(k + 1);
            chart.series.push_back({chartLabel(table.header[k]), {}});
        }
    for (const auto& row : table.rows) {
        const std::string label = row.empty() ? std::string() : chartLabel(row[0]);
        if (isIncomeTotalsRow(label)) continue;
        chart.categories.push_back(label);
        for (std::size_t s = 0; s < columns.size(); ++s)
            chart.series[s].values.push_back(columns[s] < row.size() ? cellAmount(chartLabel(row[columns[s]])) : 0);
    }
    // When every row is a totals row, or there are none, the series are dropped too, leaving an
    // empty chart.
    if (chart.categories.empty()) chart.series.clear();
    return chart;
}

ChartData dischargesPerDay(const std::vector<DischargeRow>& rows, const DateTime& firstDay, const DateTime& lastDay)
{
    ChartData chart;
    chart.kind = ChartKind::Bars;
    chart.title = "出院人数";
    const std::int64_t first = daysFromCivil(firstDay.year, firstDay.month, firstDay.day);
    const std::int64_t last = daysFromCivil(lastDay.year, lastDay.month, lastDay.day);
    // A reversed period, or one spanning more than 3660 days, returns the chart with no categories
    // and no series.
    if (last < first || last - first > 3660) return chart;
    ChartSeries count{"出院人数", std::vector<double>(static_cast<std::size_t>(last - first + 1), 0.0)};
    for (std::int64_t d = first; d <= last; ++d) {
        // Categories are "mm-dd" and axis labels are the day number alone. For example, 2018-5-30
        // to 2018-6-2 gives four bars labelled 30, 31, 1 and 2.
        const DateTime day = addDays(firstDay, static_cast<int>(d - first));
        chart.categories.push_back(formatDate("mm-dd", day));
        chart.axisLabels.push_back(std::to_string(day.day));
    }
    for (const DischargeRow& row : rows) {
        if (row.size() <= ColDischarged) continue;
        DateTime at;
        if (!parseDateTime(row[ColDischarged], at)) continue;
        const std::int64_t day = daysFromCivil(at.year, at.month, at.day);
        // Rows whose discharge time cannot be parsed, or whose day falls outside the period, were
        // skipped above or are skipped here.
        if (day < first || day > last) continue;
        count.values[static_cast<std::size_t>(day - first)] += 1;
    }
    chart.series.push_back(std::move(count));
    return chart;
}

ChartData costByPayKind(const std::vector<DischargeRow>& rows)
{
    ChartData chart;
    chart.kind = ChartKind::Pie;
    chart.title = "结算类别总费用";
    ChartSeries cost{"总费用", {}};
    std::map<std::string, std::size_t> at;
    for (const DischargeRow& row : rows) {
        if (row.size() <= ColTotal) continue;
        // An empty settlement category is grouped under "未注明".
        const std::string kind = row[ColPayKind].empty() ? std::string("未注明") : row[ColPayKind];
        // emplace returns the existing index for a known category, or stores the next free index
        // for a new one.
        auto [it, added] = at.emplace(kind, chart.categories.size());
        if (added) {
            chart.categories.push_back(kind);
            cost.values.push_back(0);
        }
        cost.values[it->second] += cellAmount(row[ColTotal]);
    }
    // With no usable rows the chart gets no series at all.
    if (!chart.categories.empty()) chart.series.push_back(std::move(cost));
    return chart;
}

} // namespace ostrel
