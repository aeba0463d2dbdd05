#include "core/Gbk.h"
#include "core/TextRoutines.h"

#include <gtest/gtest.h>

#include <ctime>

using namespace ostrel;

TEST(TextBetween, MarkersIgnoreCaseAndMissingMarkerGivesFetchFailed)
{
    struct Case { const char* text; const char* start; const char* end; int pos; const char* expected; };
    const Case cases[] = {
        {"ad词=真#换行#", "ad词=", "#换行#", 1, "真"},
        {"AD词=真#换行#", "ad词=", "#换行#", 1, "真"},          // start marker found without regard to case
        {"x=1;X=2;", "x=", ";", 1, "1"},
        {"x=1;X=2;", "x=", ";", 4, "2"},                          // from a later position
        {"ad词=真", "ad词=", "#换行#", 1, "获取失败"},           // no end marker
        {"nothing here", "ad词=", "#换行#", 1, "获取失败"},       // no start marker
        {"a=<>b", "a=", "<>", 1, ""},                              // empty between markers is not a failure
    };
    for (const auto& c : cases) EXPECT_EQ(TextBetween(c.text, c.start, c.end, c.pos), c.expected) << c.text;
}

TEST(TextBetween, PositionsCountGbkBytesAndNeverStartInsideACharacter)
{
    // "中" is two GBK bytes: "中a=1;" has 'a' at byte 3.
    EXPECT_EQ(TextBetween("中a=1;a=2;", "a=", ";", 3), "1");
    EXPECT_EQ(TextBetween("中a=1;a=2;", "a=", ";", 4), "2");
    // A GBK trail byte can equal an ASCII letter: 0x81 0x40 ('@') must not match "@" inside it.
    const std::string tricky = gbk::toUtf8(std::string("\x81\x40", 2)) + "@x#";
    EXPECT_EQ(TextBetween(tricky, "@", "#"), "x");
    // Starting in the middle of a double-byte character moves on to the next character.
    EXPECT_EQ(TextBetween("中中=1;", "=", ";", 2), "1");
}

TEST(ExtractBetween, QuoteMarkerCaseRuleAndEmptyOnMissing)
{
    EXPECT_EQ(ExtractBetween("value=\"abc\";", "=#引号", "#引号"), "abc");
    EXPECT_EQ(ExtractBetween("DEF=pic.png\r\n", "def=", "\r\n"), "");           // case-sensitive by default
    EXPECT_EQ(ExtractBetween("DEF=pic.png\r\n", "def=", "\r\n", 1, true), "pic.png");
    EXPECT_EQ(ExtractBetween("no markers", "a=", ";"), "");
}

TEST(ReplaceMany, PairsInOrderCountsStartAndCase)
{
    EXPECT_EQ(ReplaceMany("a\\nb\\nc", {{"\\n", "\r\n"}}), "a\r\nb\r\nc");
    EXPECT_EQ(ReplaceMany("abc", {{"a", "b"}, {"b", "c"}}), "ccc");            // each on the previous result
    EXPECT_EQ(ReplaceMany("Xx xX", {{"x", "y"}}), "yy yy");                    // ignores case by default
    EXPECT_EQ(ReplaceMany("Xx xX", {{"x", "y"}}, -1, 1, true), "Xy yX");       // case flag set
    EXPECT_EQ(ReplaceMany("aaaa", {{"a", "b"}}, 2), "bbaa");                   // count
    EXPECT_EQ(ReplaceMany("aaaa", {{"a", "b"}}, -1, 3), "aabb");               // start position
    EXPECT_EQ(ReplaceMany("中a中a", {{"a", "b"}}, -1, 4), "中a中b");           // GBK byte positions
    EXPECT_EQ(ReplaceMany("abc", {{"", "x"}}), "abc");                          // empty search changes nothing
}

TEST(TodayDigits, EightDigitsOfTheLocalDate)
{
    const std::string d = TodayDigits();
    ASSERT_EQ(d.size(), 8u);
    std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    char expected[16];
    std::strftime(expected, sizeof expected, "%Y%m%d", &t);
    EXPECT_EQ(d, expected);
}

TEST(HalfWidth, FullWidthFormsBecomeAscii)
{
    EXPECT_EQ(HalfWidth("１２３４　ａＢ．"), "1234 aB.");
    EXPECT_EQ(HalfWidth("中文"), "中文");
}
