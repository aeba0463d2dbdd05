/*
 * Checks RegexMatcher, which runs a pattern over a text with execute and then serves whole
 * matches, capture groups and their positions by 1-based index. Each execute replaces the results
 * of the one before, so a single matcher is reused across the cases in a test, and any index out
 * of range reads as empty text.
 */
#include "his/RegexMatcher.h"

#include <gtest/gtest.h>

using ostrel::RegexMatcher;

namespace {

TEST(RegexMatcher, FindsCharsetInAnyLetterCase)
{
    for (const char* head : {"<html><head>\r\n<META http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">",
                             "<meta charset='gb2312'>"}) {
        RegexMatcher m;
        // The lazy .+? stops at the first charset=, and [^\w]? lets an optional quote sit before
        // the name, so both the unquoted and the single-quoted form yield gb2312 in group 1 even
        // with META in capitals.
        ASSERT_TRUE(m.execute("<meta.+?charset=[^\\w]?([-\\w]+)", head));
        EXPECT_EQ(m.matchCount(), 1) << head;
        EXPECT_EQ(m.groupText(1, 1), "gb2312") << head;
        EXPECT_EQ(m.groupCount(), 1);
    }
}

TEST(RegexMatcher, LazyCellsStopAtLineBreaks)
{
    const std::string row = "<tr><td class='u_r02'>门诊</td><td class='u_r02'>12.5</td><td class='u_r02'></td></tr>"
                            "<td class='u_r02'>split\r\ncell</td>";
    RegexMatcher m;
    ASSERT_TRUE(m.execute("<td class='u_r02'>.*?</td>", row));
    ASSERT_EQ(m.matchCount(), 3);
    EXPECT_EQ(m.matchText(1), "<td class='u_r02'>门诊</td>");
    int position = -1;
    // The second cell starts after <tr> (4), the first cell's opening tag (18), 门诊 (2) and </td>
    // (5): 4 + 18 + 2 + 5 = 29.
    EXPECT_EQ(m.matchText(2, &position), "<td class='u_r02'>12.5</td>");
    EXPECT_EQ(position, 29);   // characters, not bytes: 门诊 counts two
    EXPECT_EQ(m.matchText(4), "");
    EXPECT_EQ(m.matchText(0), "");

    ASSERT_TRUE(m.execute("<td class='u_r02'>.*?</td>", row, false, true, false));
    EXPECT_EQ(m.matchCount(), 1);
}

TEST(RegexMatcher, FlagsTokensGroupsAndReplace)
{
    RegexMatcher m;
    ASSERT_TRUE(m.execute("value=#引号(\\w+)#引号", "a value=\"x1\" b VALUE=\"y2\"", false, true, true, true));
    EXPECT_EQ(m.pattern(), "value=\"(\\w+)\"");
    EXPECT_EQ(m.matchCount(), 2);
    ASSERT_TRUE(m.execute("value=#引号(\\w+)#引号", "a value=\"x1\" b VALUE=\"y2\"", true, true, true, true));
    ASSERT_EQ(m.matchCount(), 1);
    int position = -1;
    EXPECT_EQ(m.groupText(1, 1, &position), "x1");
    // Zero-based: 'a value="' is nine characters, so x1 begins at index 9.
    EXPECT_EQ(position, 9);
    EXPECT_EQ(m.groupText(1, 2), "");

    ASSERT_TRUE(m.execute("^(\\d+)-(\\d+)$", "1-2\r\n30-40\nx", true, true));
    EXPECT_EQ(m.matchCount(), 2);
    // $2 and $1 swap the captured numbers, $$ writes one literal dollar, and the unmatched
    // trailing x is copied through unchanged.
    EXPECT_EQ(m.replace("$2+$1$$"), "2+1$\r\n40+30$\nx");
    ASSERT_TRUE(m.execute("^(\\d+)-(\\d+)$", "1-2\r\n30-40", true, false));
    EXPECT_EQ(m.matchCount(), 0);

    ASSERT_TRUE(m.execute("(a)|(b)", "b"));
    // Group 1 did not take part in the match, so it reads empty and is replaced by nothing.
    EXPECT_EQ(m.groupText(1, 1), "");
    EXPECT_EQ(m.groupText(1, 2), "b");
    EXPECT_EQ(m.replace("[$1$2]"), "[b]");
}

TEST(RegexMatcher, InvalidPatternLeavesNoMatches)
{
    RegexMatcher m;
    ASSERT_TRUE(m.execute("a", "aaa"));
    EXPECT_EQ(m.matchCount(), 3);
    // An unbalanced parenthesis fails to compile, and the three matches from the previous run must
    // not survive the failure.
    EXPECT_FALSE(m.execute("(abc", "abc"));
    EXPECT_EQ(m.matchCount(), 0);
    EXPECT_EQ(m.groupCount(), 0);
    EXPECT_EQ(m.matchText(1), "");

    ASSERT_TRUE(m.execute("x*", "ab"));   // empty matches advance
    // x* matches empty at positions 0, 1 and the end at 2, so three matches prove the scan steps
    // past each empty match.
    EXPECT_EQ(m.matchCount(), 3);
}

} // namespace
