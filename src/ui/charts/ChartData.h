#pragma once
// What a chart shows, apart from how it is drawn: bars (one set or stacked parts) or the slices of
// a pie, with their amounts, the shares they make and their figures in words.  The modules turn
// their table rows into a ChartData with rules of their own; ChartView draws it.  Qt-free.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

enum class ChartKind {
    Bars,          // one bar a category and series, side by side
    StackedBars,   // one bar a category, the series stacked in it
    Pie,           // one slice a category, from the first series
};

struct ChartSeries {
    std::string name;
    std::vector<double> values;   // one a category
    bool operator==(const ChartSeries&) const = default;
};

struct ChartData {
    ChartKind kind = ChartKind::Bars;
    std::string title;
    std::vector<std::string> categories;
    std::vector<ChartSeries> series;
    // Shorter words under the bars where the categories are too long for many of them (the day
    // of a date); empty: the categories.  Tooltips and the words in full use the categories.
    std::vector<std::string> axisLabels;
    bool operator==(const ChartData&) const = default;

    // Nothing to draw: no category, or no series.
    bool empty() const { return categories.empty() || series.empty(); }
    double value(std::size_t series, std::size_t category) const;
    // A stacked bar's height (every series in the category); a pie's whole (every slice).
    double whole(std::size_t category) const;
    // The part's share of its bar (stacked), of the pie, or of its series' sum (bars), 0 … 1.
    double share(std::size_t series, std::size_t category) const;
};

// An amount as the chart speaks it: two places at most, no trailing zeros ("1234.5", "12", "-3").
std::string chartAmount(double value);
// A share as a percentage with one place ("37.5%", "100%").
std::string chartShare(double share);
// The part's tooltip: "西药费：1234.5（37.5%）" (name, amount, share).
std::string partText(const ChartData& data, std::size_t series, std::size_t category);
// The figures in words, for a screen reader: "<title>：" then each category with its parts,
// amounts and shares ("内科：西药费 1200（60%），检查费 800（40%），共 2000；…"), or "<title>：无数据".
std::string chartWords(const ChartData& data);

// The number a table cell holds, for a picture: blanks around it allowed, anything else 0.
double cellAmount(std::string_view text);

} // namespace ostrel
