/*
 * Tests the date helpers in TimeFormat: formatDate pattern filling, conversion between DateTime
 * and epoch timestamps in seconds or milliseconds, with or without the eight-hour offset,
 * timestampText under a fixed local zone, and parseDateTime validation.
 */
#include "core/TimeFormat.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

using namespace ostrel;

TEST(TimeFormat, FormatDatePatternsWithoutLeadingZeros)
{
    const DateTime dt{2018, 5, 9, 7, 3, 5};
    // Pattern letters match without regard to case, and numbers come out without leading zeros.
    EXPECT_EQ(formatDate("yy-mm-dd", dt), "2018-5-9");
    EXPECT_EQ(formatDate("YY/MM/DD", dt), "2018/5/9");
    EXPECT_EQ(formatDate("yy/mm/dd hh:tt:ss", dt), "2018/5/9 7:3:5");
    EXPECT_EQ(formatDate("dd.dd", dt), "9.9");                // every occurrence
    EXPECT_EQ(formatDate("Hh时Tt分", {2015, 12, 12, 8, 0, 0}), "8时0分");
}

TEST(TimeFormat, TimestampsAgainstChinaTimeReference)
{
    // By default times are taken at UTC+8, so 08:00 on 1970-1-1 is 0 and midnight that day is -8 ×
    // 3600 = -28800.
    EXPECT_EQ(toTimestamp({1970, 1, 1, 8, 0, 0}), 0);
    EXPECT_EQ(std::to_string(toTimestamp({1970, 1, 1, 8, 0, 0})) + "000", "0000");
    // A false third argument drops the offset, so midnight maps to 0.
    EXPECT_EQ(toTimestamp({1970, 1, 1, 0, 0, 0}, true, false), 0);
    EXPECT_EQ(toTimestamp({2015, 12, 12, 8, 0, 0}), 1449878400);
    // A false second argument gives milliseconds: 1449878400 seconds × 1000.
    EXPECT_EQ(toTimestamp({2015, 12, 12, 8, 0, 0}, false), 1449878400000);
    EXPECT_EQ(toTimestamp({1970, 1, 1, 0, 0, 0}), -28800);

    const DateTime samples[] = {{2015, 12, 12, 8, 0, 0}, {2000, 2, 29, 23, 59, 59}, {1969, 12, 31, 1, 2, 3}};
    for (const auto& dt : samples) {
        EXPECT_EQ(fromTimestamp(toTimestamp(dt)), dt);
        EXPECT_EQ(fromTimestamp(toTimestamp(dt, false), false), dt);
        EXPECT_EQ(fromTimestamp(toTimestamp(dt, true, false), true, false), dt);
    }
}

class LocalZone : public ::testing::Test {
protected:
    // timestampText uses the process's local zone, so TZ is set for each test and the previous
    // value is restored or unset afterwards.
    void SetUp() override
    {
        const char* tz = std::getenv("TZ");
        m_saved = tz ? tz : "";
        m_had = tz != nullptr;
        setenv("TZ", "Asia/Shanghai", 1);
        // tzset makes the C library reread TZ; without it the change might not take effect.
        tzset();
    }
    void TearDown() override
    {
        if (m_had) setenv("TZ", m_saved.c_str(), 1); else unsetenv("TZ");
        tzset();
    }
    std::string m_saved;
    bool m_had = false;
};

TEST_F(LocalZone, TimestampTextInLocalZone)
{
    EXPECT_EQ(timestampText("0"), "1970-1-1 08:00:00");
    EXPECT_EQ(timestampText(""), "1970-1-1 08:00:00");
    // The input is in milliseconds: 1527782400000 is midnight on 2018-6-1 at UTC+8.
    EXPECT_EQ(timestampText("1527782400000"), "2018-6-1 00:00:00");
    EXPECT_EQ(timestampText("12ab"), "");
    EXPECT_EQ(timestampText("abc"), "");
}

TEST(TimeFormat, ParseDateTimeForms)
{
    DateTime dt;
    ASSERT_TRUE(parseDateTime("2015-12-12 08:00:00", dt));
    EXPECT_EQ(dt, (DateTime{2015, 12, 12, 8, 0, 0}));
    ASSERT_TRUE(parseDateTime("2015/12/12 8:0", dt));
    EXPECT_EQ(dt, (DateTime{2015, 12, 12, 8, 0, 0}));
    ASSERT_TRUE(parseDateTime("2018-5-9", dt));
    EXPECT_EQ(dt, (DateTime{2018, 5, 9, 0, 0, 0}));
    // April has 30 days, so the 31st is refused, as is month 13.
    EXPECT_FALSE(parseDateTime("2018-4-31", dt));
    EXPECT_FALSE(parseDateTime("hello", dt));
    EXPECT_FALSE(parseDateTime("2018-13-1", dt));
}
