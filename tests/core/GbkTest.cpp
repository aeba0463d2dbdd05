#include "core/Gbk.h"

#include <gtest/gtest.h>

using namespace ostrel;

TEST(Gbk, RoundTripsChineseAndMapsUnknownToQuestionMark)
{
    const std::string gb = gbk::fromUtf8("登录");
    EXPECT_EQ(gb, std::string("\xB5\xC7\xC2\xBC"));
    EXPECT_EQ(gbk::toUtf8(gb), "登录");
    // Characters GBK lacks (an emoji, a Korean syllable) become '?'.
    EXPECT_EQ(gbk::roundTrip("a😀b한c"), "a?b?c");
    // The round trip ends at the first NUL.
    EXPECT_EQ(gbk::roundTrip(std::string("中\0后", 7)), "中");
    // Invalid input bytes never throw and never vanish silently.
    EXPECT_EQ(gbk::toUtf8(std::string("a\xFF" "b", 3)), "a?b");
    EXPECT_EQ(gbk::fromUtf8(std::string("a\xC3" "b", 3)), "a?b");
}
