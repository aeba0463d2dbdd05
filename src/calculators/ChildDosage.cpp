/*
 * Helpers behind the child dosage window, free of widgets. Searches compare GBK bytes of the typed
 * text with the cached name and pinyin fields, while doses and drug numbers go through Decimal
 * text, so no binary rounding enters.
 */
#include "calculators/ChildDosage.h"

#include "core/Decimal.h"
#include "core/Gbk.h"
#include "core/NumberFormat.h"
#include "core/TextRoutines.h"

namespace ostrel {

DrugSearchKind drugSearchKind(std::string_view text)
{
    const std::string bytes = gbk::fromUtf8(text);
    std::size_t nonSpace = 0;
    for (char c : bytes)
        if (c != ' ') ++nonSpace;
    // A single non-space byte, even half of a Chinese character, goes to pinyin search.
    if (nonSpace > 1 && bytes.size() >= 2) {
        const auto first = static_cast<unsigned char>(bytes[0]);
        const auto second = static_cast<unsigned char>(bytes[1]);
        if (first >= 0xB0 && first <= 0xF7 && second >= 0xA1 && second <= 0xFE) return DrugSearchKind::Name;
    }
    return DrugSearchKind::Pinyin;
}

bool gbkContains(std::string_view hay, std::string_view needle)
{
    if (hay.empty()) return false;
    if (needle.empty()) return true;
    // Stepping by gbk::charLength keeps each candidate start at a character start, so no match can
    // begin on a character's second byte.
    for (std::size_t i = 0; i + needle.size() <= hay.size(); i += gbk::charLength(hay, i)) {
        if (hay.compare(i, needle.size(), needle) == 0) return true;
    }
    return false;
}

DrugCache::DrugCache(std::vector<DrugRow> rows) : m_rows(std::move(rows))
{
    m_nameGbk.reserve(m_rows.size());
    m_pinyinGbk.reserve(m_rows.size());
    for (const DrugRow& row : m_rows) {
        m_nameGbk.push_back(gbk::fromUtf8(row.name));
        m_pinyinGbk.push_back(gbk::fromUtf8(row.pinyin));
    }
}

std::string DrugCache::needleGbk(std::string_view text) { return gbk::fromUtf8(text); }

bool sameDrugNumber(std::string_view typed, std::string_view stored)
{
    const auto integer = [](std::string_view text) {
        std::string digits = Decimal::parse(leadingNumber(text)).text();
        // Fractions are cut, so "12.5" equals "12"; a negative fraction such as "-0.3" cuts to
        // "-0", which is folded into "0".
        if (const auto point = digits.find('.'); point != std::string::npos) digits.resize(point);
        return digits == "-0" ? std::string("0") : digits;
    };
    return integer(typed) == integer(stored);
}

double weightFromAge(float age, bool months)
{
    const double a = age;
    if (!months) return a * 2 + 8;
    // Up to 6 months the estimate is (a+3.5)*0.6 and beyond that (a+3.5)*0.5: 4 months give 4.5 kg
    // and 10 months 6.75 kg, while 3 years give 14 kg.
    return a - 6 <= 0.0000001 ? (a + 3.5) * 0.6 : (a + 3.5) * 0.5;
}

std::optional<std::string> doseText(std::string_view formula, std::string_view weightText, std::string_view unit)
{
    const std::string expression = ReplaceMany(formula, {{"体重", std::string(weightText)}});
    const std::vector<std::string> factors = Split(expression, "*");
    // Factors past the second are ignored: with weight 14, "体重*10*2" yields 140 followed by the
    // unit.
    if (factors.size() < 2) return std::nullopt;
    const Decimal dose = Decimal::parse(factors[0]) * Decimal::parse(factors[1]);
    return dose.text() + std::string(unit);
}

} // namespace ostrel
