#pragma once
// Arithmetic and search of the child dosage calculator, apart from its window.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

// One drug of the drug table, every field as text.
struct DrugRow {
    std::string number;    // 数据库编号
    std::string name;      // 药物名称
    std::string unit;      // 规格: the unit appended to the dose (e.g. "mg")
    std::string range;     // 剂量范围
    std::string formula;   // 计算公式, e.g. "体重*10"
    std::string pinyin;    // 拼音编码
};

enum class DrugSearchKind { Name, Pinyin };

// By name when the typed text starts with a GB2312 Chinese character (first GBK byte 0xB0-0xF7,
// second 0xA1-0xFE) and, spaces removed, is longer than one byte; by pinyin code otherwise.
DrugSearchKind drugSearchKind(std::string_view text);

// Case-sensitive containment on GBK bytes that steps over double-byte characters whole.  The
// empty needle is contained in every non-empty field and in no empty one.
bool gbkContains(std::string_view haystackGbk, std::string_view needleGbk);

// The drug cache with the GBK forms of the searched fields prepared once.
class DrugCache {
public:
    DrugCache() = default;
    explicit DrugCache(std::vector<DrugRow> rows);
    const std::vector<DrugRow>& rows() const { return m_rows; }
    // Indices of the rows whose searched field (药物名称 or 拼音编码) contains `text`, in table
    // order.  `stop` is polled between rows; when it returns true the partial result is returned.
    template <class Stop>
    std::vector<std::size_t> search(std::string_view text, DrugSearchKind kind, Stop&& stop) const;
    std::vector<std::size_t> search(std::string_view text, DrugSearchKind kind) const
    {
        return search(text, kind, [] { return false; });
    }
    // The search of typed text: its kind follows from its first character.
    std::vector<std::size_t> search(std::string_view text) const { return search(text, drugSearchKind(text)); }

private:
    std::vector<DrugRow> m_rows;
    std::vector<std::string> m_nameGbk;
    std::vector<std::string> m_pinyinGbk;
    static std::string needleGbk(std::string_view text);
};

template <class Stop>
std::vector<std::size_t> DrugCache::search(std::string_view text, DrugSearchKind kind, Stop&& stop) const
{
    const std::string needle = needleGbk(text);
    const auto& fields = kind == DrugSearchKind::Name ? m_nameGbk : m_pinyinGbk;
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (stop()) break;
        if (gbkContains(fields[i], needle)) found.push_back(i);
    }
    return found;
}

// Whether the typed drug number and a row's 数据库编号, each read as an integer (the number at its
// start, without its decimals), are the same.  Compared exactly as decimal text, so numbers of
// any length compare safely ("99999999999999999999" is not "99999999999999999998").
bool sameDrugNumber(std::string_view typed, std::string_view stored);

// Estimated weight in kilograms from an age in years ("岁") or months ("月").
double weightFromAge(float age, bool months);

// The dose of `formula` ("体重" standing for `weightText`, "*" between factors): the product of
// the first two factors in exact decimal, followed by `unit`.  Empty when the formula has fewer
// than two factors.
std::optional<std::string> doseText(std::string_view formula, std::string_view weightText, std::string_view unit);

} // namespace ostrel
