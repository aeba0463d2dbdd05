// How a chart speaks its figures: amounts and shares in C notation whatever the locale, and the
// share of a part in its bar, in its pie or in its series.
#include "ui/charts/ChartData.h"

#include <gtest/gtest.h>

#include <clocale>

using namespace ostrel;

TEST(ChartData, AmountsAndSharesAsTheChartSpeaksThem)
{
    // A locale with a decimal comma, as a user's may be.
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    const std::pair<double, const char*> amounts[] = {{1234.5, "1234.5"}, {12.0, "12"}, {0.005, "0.01"}, {-3.456, "-3.46"},
                                                      {-0.001, "0"},      {1e9, "1000000000"}};
    for (const auto& [value, text] : amounts) EXPECT_EQ(chartAmount(value), text) << value;
    const std::pair<double, const char*> shares[] = {{0.375, "37.5%"}, {1.0, "100%"}, {0.0, "0%"}, {0.83354, "83.4%"}};
    for (const auto& [value, text] : shares) EXPECT_EQ(chartShare(value), text) << value;
    const std::pair<const char*, double> cells[] = {{" 12.5 ", 12.5}, {"1e3", 1000}, {"12元", 0}, {"", 0}, {"-", 0}};
    for (const auto& [text, value] : cells) EXPECT_EQ(cellAmount(text), value) << text;
    std::setlocale(LC_ALL, "C");
}

TEST(ChartData, ASharesWholeDependsOnTheKind)
{
    ChartData data{ChartKind::StackedBars, "t", {"甲", "乙"}, {{"a", {1, 4}}, {"b", {3, 1}}}};
    EXPECT_DOUBLE_EQ(data.share(0, 0), 0.25);   // of its bar
    EXPECT_EQ(partText(data, 0, 0), "甲 a：1（25%）");
    data.kind = ChartKind::Bars;
    EXPECT_DOUBLE_EQ(data.share(0, 0), 0.2);    // of its series
    EXPECT_DOUBLE_EQ(data.share(1, 0), 0.75);
    data.kind = ChartKind::Pie;
    EXPECT_DOUBLE_EQ(data.share(0, 1), 0.8);    // of the pie, from the first series
    EXPECT_EQ(partText(data, 0, 1), "乙：4（80%）");
    const ChartData zero{ChartKind::StackedBars, "t", {"甲"}, {{"a", {0}}}};
    EXPECT_EQ(zero.share(0, 0), 0);
}
