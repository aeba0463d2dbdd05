#include "core/Decimal.h"
#include "core/NumberFormat.h"

#include <gtest/gtest.h>

using namespace ostrel;

TEST(Decimal, ParseAndPlainFormat)
{
    struct Case { const char* in; const char* out; };
    const Case cases[] = {
        {"12.50", "12.5"}, {"12.00", "12"}, {"-0.50", "-0.5"}, {"007", "7"}, {" 3.10 ", "3.1"},
        {"abc", "0"},      {"", "0"},       {"1e3", "0"},      {"-0", "0"}, {"+2.", "2"},
        {".5", "0.5"},     {"123456789012345678.01", "123456789012345678.01"},
    };
    for (const auto& c : cases) EXPECT_EQ(Decimal::parse(c.in).text(), c.out) << c.in;
}

TEST(Decimal, ExactArithmetic)
{
    EXPECT_EQ((Decimal::parse("0.1") + Decimal::parse("0.2")).text(), "0.3");
    EXPECT_EQ((Decimal::parse("20") - Decimal::parse("7.5")).text(), "12.5");
    EXPECT_EQ((Decimal::parse("1.5") - Decimal::parse("3")).text(), "-1.5");
    EXPECT_EQ((Decimal::parse("15") * Decimal::parse("10")).text(), "150");
    EXPECT_EQ((Decimal::parse("0.35") * Decimal::parse("3")).text(), "1.05");
    EXPECT_EQ(Decimal::parse("10").divide(Decimal::parse("3"), 2).text(), "3.33");
    EXPECT_EQ(Decimal::parse("2").divide(Decimal::parse("3"), 2).text(), "0.67");
    EXPECT_EQ(Decimal::parse("-2").divide(Decimal::parse("3"), 2).text(), "-0.67");
    EXPECT_EQ(Decimal::parse("1").divide(Decimal::parse("8"), 2).text(), "0.13");   // half away from zero
    EXPECT_EQ(Decimal::parse("1").divide(Decimal::parse("0"), 2).text(), "0");
    EXPECT_EQ(Decimal::parse("2.5").compare(Decimal::parse("2.50")), 0);
    EXPECT_EQ(Decimal::parse("-1").compare(Decimal::parse("0.1")), -1);
}

TEST(NumberFormat, PrintfFormsAndSinglePrecisionRead)
{
    EXPECT_EQ(formatG13(12.5), "12.5");
    EXPECT_EQ(formatG13(0.1 + 0.2), "0.3");
    EXPECT_EQ(formatG13(1e15), "1e+15");
    EXPECT_EQ(formatG6(static_cast<float>(5.7)), "5.7");
    EXPECT_EQ(formatG6(123456789.0), "1.23457e+08");

    struct Case { const char* in; float out; };
    const Case cases[] = {
        {"12.5", 12.5f}, {"  3kg", 3.0f}, {"１２．５", 12.5f}, {"abc", 0.0f}, {"", 0.0f},
        {"-2.5x", -2.5f}, {"1.2.3", 1.2f}, {"5e", 5.0f}, {"1e2", 100.0f},
    };
    for (const auto& c : cases) EXPECT_FLOAT_EQ(parseSingle(c.in), c.out) << c.in;
}
