#include "core/Decimal.h"
#include "core/NumberFormat.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>

using namespace ostrel;

TEST(Decimal, ParseAndPlainFormat)
{
    struct Case { const char* in; const char* out; };
    const Case cases[] = {
        {"12.50", "12.5"}, {"12.00", "12"}, {"-0.50", "-0.5"}, {"007", "7"}, {" 3.10 ", "3.1"},
        {"abc", "0"},      {"", "0"},       {"-0", "0"}, {"+2.", "2"},
        {".5", "0.5"},     {"123456789012345678.01", "123456789012345678.01"},
        // exponent notation as "%.6g" and "%.13g" write large and small cells
        {"1e3", "1000"},   {"1.23457e+06", "1234570"}, {"1e-05", "0.00001"}, {"-2.5E-3", "-0.0025"},
        {"1234567.891234e+00", "1234567.891234"},      {"9.99e+20", "999000000000000000000"},
        {"1e", "0"},       {"e5", "0"},     {"1e+", "0"},      {"1e5x", "0"}, {"1e401", "0"},
        {"1e-401", "0"},   {"0.0e99999999999999999999", "0"},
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

// Under a locale that writes a decimal comma (as a user's desktop may set it) every number
// routine still reads and writes a point.
TEST(NumberFormat, SameUnderADecimalCommaLocale)
{
    struct LocaleScope {
        LocaleScope() { ok = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr; }
        ~LocaleScope() { std::setlocale(LC_ALL, "C"); }
        bool ok = false;
    } scope;
    ASSERT_TRUE(scope.ok) << "the locale de_DE.UTF-8 is missing: run scripts/setup";
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    ASSERT_EQ(std::string(probe), "1,5");   // the locale is in force

    EXPECT_DOUBLE_EQ(parseDouble("1234.56"), 1234.56);
    EXPECT_FLOAT_EQ(parseSingle("10.5"), 10.5f);
    EXPECT_FLOAT_EQ(parseSingle("１２．５"), 12.5f);
    EXPECT_EQ(formatG13(5.75), "5.75");
    EXPECT_EQ(formatG6(1234567.0), "1.23457e+06");
    EXPECT_EQ(formatG6(0.00001), "1e-05");
    EXPECT_DOUBLE_EQ(strtodC("2.5e3"), 2500.0);
    EXPECT_DOUBLE_EQ(Decimal::parse("1.23457e+06").toDouble(), 1234570.0);
    EXPECT_EQ((Decimal::parse("0.1") + Decimal::parse("1e-05")).text(), "0.10001");
}
