/*
 * Computes the figures a chart shows and speaks: a value read with any out-of-range index is 0,
 * then the whole a part belongs to, its share of that whole, and the amount and share texts.
 * partText and chartWords build the tooltips and the screen-reader words from these. Amounts and
 * shares are written in C notation whatever the locale. cellAmount turns a table cell's text into
 * a number, and any text it cannot parse counts as 0.
 */
#include "ui/charts/ChartData.h"

#include "core/NumberFormat.h"

#include <cmath>
#include <cstdio>

namespace ostrel {

double ChartData::value(std::size_t s, std::size_t c) const
{
    // A series shorter than the categories reads as 0 for the missing ones, so ragged data draws
    // and speaks without reaching past the end of a vector.
    if (s >= series.size() || c >= series[s].values.size()) return 0;
    return series[s].values[c];
}

double ChartData::whole(std::size_t c) const
{
    // A pie has one whole whatever `c` is: the first series summed over every category.
    if (kind == ChartKind::Pie) {
        double sum = 0;
        for (std::size_t i = 0; i < categories.size(); ++i) sum += value(0, i);
        return sum;
    }
    double sum = 0;
    for (std::size_t s = 0; s < series.size(); ++s) sum += value(s, c);
    return sum;
}

double ChartData::share(std::size_t s, std::size_t c) const
{
    double whole = 0;
    // Plain bars compare a part with the rest of its own series across the categories, e.g. values
    // 1 and 3 give shares 0.25 and 0.75; stacked bars and pies divide by whole() instead.
    if (kind == ChartKind::Bars) {
        for (std::size_t i = 0; i < categories.size(); ++i) whole += value(s, i);
    } else {
        whole = this->whole(c);
    }
    // A zero whole, from all parts 0 or no parts at all, gives share 0 rather than a division by
    // zero.
    return whole == 0 ? 0 : value(s, c) / whole;
}

std::string chartAmount(double value)
{
    if (!std::isfinite(value)) return "0";
    char buffer[64];
    // Rounded to cents before printing: 1234.499 becomes 1234.5, prints as "1234.50", and is
    // trimmed below to "1234.5".
    std::snprintf(buffer, sizeof buffer, "%.2f", std::round(value * 100) / 100);
    std::string text = buffer;
    // C notation whatever the locale: a comma from the locale becomes the point.
    for (char& c : text)
        if (c == ',') c = '.';
    // Zeros are trimmed only after a point, so "1200" keeps its own zeros, while "12.00" goes to
    // "12." and then to "12".
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0') text.pop_back();
        if (text.back() == '.') text.pop_back();
    }
    // A tiny negative such as -0.001 prints "-0.00" and trims to "-0", which is spoken as "0".
    if (text == "-0") text = "0";
    return text;
}

std::string chartShare(double share) { 
    char buffer[32];
    // Share 0.375 rounds to 37.5 and prints "37.5"; share 1 prints "100.0" and loses its ".0"
    // below.
    std::snprintf(buffer, sizeof buffer, "%.1f", std::round(share * 1000) / 10);
    std::string text = buffer;
    for (char& c : text)
        if (c == ',') c = '.';
    if (text.size() > 2 && text.compare(text.size() - 2, 2, ".0") == 0) text.resize(text.size() - 2);
    return text + "%";
}

std::string partText(const ChartData& data, std::size_t s, std::size_t c)
{
    const std::string name = data.kind == ChartKind::Pie ? (c < data.categories.size() ? data.categories[c] : std::string())
                                                         : (s < data.series.size() ? data.series[s].name : std::string());
    std::string text = name + "：" + chartAmount(data.value(s, c)) + "（" + chartShare(data.share(s, c)) + "）";
    if (data.kind != ChartKind::Pie && c < data.categories.size()) text = data.categories[c] + " " + text;
    return text;
}

std::string chartWords(const ChartData& data)
{
    std::string words = data.title + "：";
    if (data.empty()) return words + "无数据";
    for (std::size_t c = 0; c < data.categories.size(); ++c) {
        if (c) words += "；";
        switch (data.kind) {
        case ChartKind::Pie:
            words += data.categories[c] + " " + chartAmount(data.value(0, c)) + "（" + chartShare(data.share(0, c)) + "）";
            break;
        case ChartKind::Bars:
            words += data.categories[c] + "：";
            for (std::size_t s = 0; s < data.series.size(); ++s) {
                if (s) words += "，";
                if (data.series.size() > 1) words += data.series[s].name + " ";
                words += chartAmount(data.value(s, c));
            }
            break;
        case ChartKind::StackedBars:
            words += data.categories[c] + "：";
            for (std::size_t s = 0; s < data.series.size(); ++s) {
                if (s) words += "，";
                words += data.series[s].name + " " + chartAmount(data.value(s, c)) + "（" + chartShare(data.share(s, c)) + "）";
            }
            words += "，共 " + chartAmount(data.whole(c));
            break;
        }
    }
    // The pie's total comes once, after every slice; stacked bars give a total for each category
    // instead.
    if (data.kind == ChartKind::Pie) words += "；共 " + chartAmount(data.whole(0));
    return words;
}

double cellAmount(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    if (text.empty()) return 0;
    std::size_t used = 0;
    const double value = strtodC(text, &used);
    // The parse must use every remaining character, so "12abc" gives 0, and an infinite result
    // gives 0 too; a cell of text never draws as a bar.
    return used == text.size() && std::isfinite(value) ? value : 0;
}

} // namespace ostrel
