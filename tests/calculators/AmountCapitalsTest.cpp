#include "calculators/AmountCapitals.h"

#include "core/NumberFormat.h"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

// Every amount goes through the same single-precision read as the window's box, so cases such as
// 2.675 and 7654321.89 show the effect of that read.
TEST(AmountToCapitals, TypedAmounts)
{
    const struct {
        const char* typed;
        const char* expected;
    } cases[] = {
        {"0", "零"},
        {"0.05", "伍分"},
        {"0.5", "伍角整"},
        {"1.05", "壹元零伍分"},
        {"10", "壹拾元整"},
        {"10.5", "壹拾元零伍角整"},
        {"101", "壹佰零壹元整"},
        {"100010", "壹拾万零壹拾元整"},
        {"10000001", "壹仟万零壹元整"},
        {"100010000", "壹亿零壹万元整"},
        {"1234.56", "壹仟贰佰叁拾肆元伍角陆分"},
        {"-12.5", "负壹拾贰元伍角整"},
        {"2.675", "贰元陆角柒分"},
        {"7654321.89", "柒佰陆拾伍万肆仟叁佰贰拾贰元整"},
        {"0.995", "壹元整"},
        {"", "零"},
        {"abc", "零"},
        {"20000000000000", "溢出"},
        {"１２", "壹拾贰元整"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(amountToCapitals(parseSingle(c.typed)), c.expected) << "typed: " << c.typed;
    }
}

// Wide amounts in double precision: the group units of the upper positions and the overflow edge.
TEST(AmountToCapitals, UpperGroupsAndLimit)
{
    EXPECT_EQ(amountToCapitals(120000000000.0), "壹仟贰佰亿元整");
    EXPECT_EQ(amountToCapitals(1000000000000.0), "壹万亿元整");
    EXPECT_EQ(amountToCapitals(9999999999999.99), "玖万玖仟玖佰玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾玖元玖角玖分");
    EXPECT_EQ(amountToCapitals(10000000000000.0), "溢出");
    EXPECT_EQ(amountToCapitals(-0.001), "零");
}

} // namespace
} // namespace ostrel
