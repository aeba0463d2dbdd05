#include "calculators/ChildDosage.h"

#include "core/Gbk.h"
#include "core/NumberFormat.h"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

TEST(ChildDosage, WeightFromAge)
{
    const struct {
        const char* age;
        bool months;
        const char* weight;
    } cases[] = {
        {"3", false, "14"},
        {"0", false, "8"},
        {"8", true, "5.75"},
        {"6", true, "5.7"},    // the boundary month still uses the younger rule
        {"7", true, "5.25"},
        {"2", true, "3.3"},
        {"", false, "8"},      // no number reads as 0
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatG13(weightFromAge(parseSingle(c.age), c.months)), c.weight)
            << c.age << (c.months ? " 月" : " 岁");
    }
}

TEST(ChildDosage, DoseFromFirstTwoFactors)
{
    const struct {
        const char* formula;
        const char* weight;
        const char* unit;
        const char* dose;
    } cases[] = {
        {"体重*10", "15", "mg", "150mg"},
        {"体重*10*2", "15", "mg", "150mg"},
        {"体重*0.5", "14", "ml", "7ml"},
        {"体重*7.5", "5.7", "mg", "42.75mg"},
        {"0.1*体重", "12.5", "g", "1.25g"},
        {"体重*abc", "15", "mg", "0mg"},
    };
    for (const auto& c : cases) {
        const auto dose = doseText(c.formula, c.weight, c.unit);
        ASSERT_TRUE(dose.has_value()) << c.formula;
        EXPECT_EQ(*dose, c.dose) << c.formula;
    }
    EXPECT_FALSE(doseText("体重", "15", "mg").has_value());
    EXPECT_FALSE(doseText("", "15", "mg").has_value());
}

TEST(ChildDosage, DrugNumbersCompareAsWholeNumbersOfAnyLength)
{
    struct Case { const char* typed; const char* stored; bool same; };
    const Case cases[] = {
        {"2", "2", true},          {" 2", "2", true},       {"２", "2", true},       {"2.9", "2", true},
        {"2abc", "2", true},       {"3", "2", false},       {"", "0", true},         {"abc", "0", true},
        {"-0.5", "0", true},       {"1e3", "1000", true},
        {"99999999999999999999", "99999999999999999999", true},
        {"99999999999999999999", "99999999999999999998", false},
        {"99999999999999999999", "-99999999999999999999", false},
        {"99999999999999999999", "2", false},
        {"-99999999999999999999", "9223372036854775807", false},
        {"9223372036854775808", "9223372036854775807", false},
    };
    for (const auto& c : cases) EXPECT_EQ(sameDrugNumber(c.typed, c.stored), c.same) << c.typed << " vs " << c.stored;
}

TEST(ChildDosage, SearchKindFromFirstCharacter)
{
    const struct {
        const char* text;
        DrugSearchKind kind;
    } cases[] = {
        {"a", DrugSearchKind::Pinyin},
        {"AMXL", DrugSearchKind::Pinyin},
        {"阿", DrugSearchKind::Name},
        {"阿莫", DrugSearchKind::Name},
        {"", DrugSearchKind::Pinyin},
        {" 阿", DrugSearchKind::Pinyin},   // the bytes tested are those typed, the blank first
        {"、", DrugSearchKind::Pinyin},     // a GB2312 symbol, not a character
        {"丂", DrugSearchKind::Pinyin},     // GBK beyond GB2312: lead byte 0x81
        {"1阿", DrugSearchKind::Pinyin},
    };
    for (const auto& c : cases) EXPECT_EQ(drugSearchKind(c.text), c.kind) << c.text;
}

TEST(ChildDosage, ContainmentStepsOverDoubleByteCharacters)
{
    // "阿" is B0A2 and "啊" B0A1 in GBK; "按" is B0B4.  The needle A2B0 spans the tail of one
    // character and the head of the next in "阿啊", and must not be found there.
    const std::string hay = gbk::fromUtf8("阿啊");
    EXPECT_FALSE(gbkContains(hay, std::string("\xA2\xB0", 2)));
    EXPECT_TRUE(gbkContains(hay, gbk::fromUtf8("啊")));
    EXPECT_TRUE(gbkContains("AMXL", "MX"));
    EXPECT_FALSE(gbkContains("AMXL", "amx"));
    EXPECT_TRUE(gbkContains("AMXL", ""));
    EXPECT_FALSE(gbkContains("", ""));
}

TEST(ChildDosage, CacheSearchByNameOrPinyin)
{
    const DrugCache cache({
        {"1", "阿莫西林", "mg", "", "体重*10", "AMXL"},
        {"2", "布洛芬", "mg", "", "体重*5", "BLF"},
        {"3", "", "mg", "", "体重*1", "KONG"},
        {"4", "阿奇霉素", "mg", "", "体重*10", "AQMS"},
    });
    using Found = std::vector<std::size_t>;
    EXPECT_EQ(cache.search("", DrugSearchKind::Name), (Found{0, 1, 3}));   // every drug with a name
    EXPECT_EQ(cache.search(""), (Found{0, 1, 2, 3}));                     // typed empty: pinyin codes
    EXPECT_EQ(cache.search("阿"), (Found{0, 3}));
    EXPECT_EQ(cache.search("莫西"), (Found{0}));
    EXPECT_EQ(cache.search("A"), (Found{0, 3}));
    EXPECT_EQ(cache.search("amx"), Found{});
    EXPECT_EQ(cache.search("KONG"), (Found{2}));
    EXPECT_EQ(cache.search("L"), (Found{0, 1}));
}

} // namespace
} // namespace ostrel
