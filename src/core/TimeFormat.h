#pragma once
// Date-time values and the HIS time conversions.
#include <cstdint>
#include <string>
#include <string_view>

namespace ostrel {

struct DateTime {
    int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    bool operator==(const DateTime&) const = default;
    auto operator<=>(const DateTime&) const = default;
};

DateTime nowLocal();
DateTime todayLocal();                       // midnight of today
// Days since 1970-01-01 of a civil date, and back; used for date arithmetic.
std::int64_t daysFromCivil(int year, int month, int day);
DateTime civilFromSeconds(std::int64_t secondsSinceEpochCivil);
std::int64_t civilSeconds(const DateTime& dt);
DateTime addDays(const DateTime& dt, int days);

// "yy" year, "mm" month, "dd" day, "hh" hour, "tt" minute, "ss" second, every occurrence, without
// regard to case; numbers without leading zeros ("yy-mm-dd" -> "2018-5-9").
std::string formatDate(std::string_view pattern, const DateTime& dt);

// Seconds from "1970-01-01 08:00:00" (China time) to `dt`; milliseconds when !inSeconds; from
// "1970-01-01 00:00:00" when !chinaTime.
std::int64_t toTimestamp(const DateTime& dt, bool inSeconds = true, bool chinaTime = true);
DateTime fromTimestamp(std::int64_t value, bool inSeconds = true, bool chinaTime = true);

// Milliseconds text -> "2018-6-1 00:00:00" in the machine's local zone.  Empty counts as 0; a text
// that is not a number gives the empty text.
std::string timestampText(std::string_view milliseconds);

// Reads "2015-12-12 08:00:00", "2015/12/12 8:0", "2015-12-12" and similar; false when not a date.
bool parseDateTime(std::string_view text, DateTime& out);

} // namespace ostrel
