/*
 * Converts calendar dates and times to and from counts of seconds since 1970-01-01 00:00:00, using
 * the well-known civil-date day arithmetic, and builds formatting, timestamp and parsing on top of
 * it. civilSeconds treats a DateTime as zone-free; only toTimestamp and fromTimestamp apply a
 * fixed eight-hour offset, and only when asked. nowLocal and timestampText instead rely on the
 * system's local time zone. parseDateTime validates a date by converting it to seconds and back.
 */
#include "core/TimeFormat.h"

#include "core/TextRoutines.h"

#include <cctype>
#include <cstdlib>
#include <ctime>

namespace ostrel {
namespace {

// A fixed UTC+8 offset with no daylight saving.
constexpr std::int64_t kChinaOffset = 8 * 3600;

// Rounds toward negative infinity. floorDiv(-1, 86400) is -1, whereas plain division gives 0, so
// times before 1970 fall on the previous day.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

DateTime fromTm(const std::tm& t)
{
    return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
}

} // namespace

// Howard Hinnant's civil-date algorithms.
std::int64_t daysFromCivil(int y, int m, int d)
{
    // Counting years from March puts the leap day at the end of the year, so the day-of-year
    // formula needs no leap test. As a check, daysFromCivil(1970, 1, 1) gives 0.
    y -= m <= 2;
    const std::int64_t era = floorDiv(y, 400);
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

DateTime civilFromSeconds(std::int64_t s)
{
    std::int64_t days = floorDiv(s, 86400);
    // floorDiv keeps `rest` between 0 and 86399. For example, s = -1 gives days -1 and rest 86399,
    // which is 1969-12-31 23:59:59.
    std::int64_t rest = s - days * 86400;
    days += 719468;
    const std::int64_t era = floorDiv(days, 146097);
    const unsigned doe = static_cast<unsigned>(days - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    const int y = static_cast<int>(yoe + era * 400 + (m <= 2));
    return {y, m, d, static_cast<int>(rest / 3600), static_cast<int>(rest % 3600 / 60), static_cast<int>(rest % 60)};
}

std::int64_t civilSeconds(const DateTime& dt)
{
    // Fields are not range-checked here. Out-of-range values simply add seconds, which the round
    // trip through civilFromSeconds normalises.
    return daysFromCivil(dt.year, dt.month, dt.day) * 86400 + dt.hour * 3600 + dt.minute * 60 + dt.second;
}

// The time of day is kept, and month and year ends roll over; for example, 2024-01-31 plus 1 day
// is 2024-02-01.
DateTime addDays(const DateTime& dt, int days) { return civilFromSeconds(civilSeconds(dt) + std::int64_t(days) * 86400); }

DateTime nowLocal()
{
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    return fromTm(t);
}

DateTime todayLocal()
{
    DateTime d = nowLocal();
    d.hour = d.minute = d.second = 0;
    return d;
}

std::string formatDate(std::string_view pattern, const DateTime& dt)
{
    // Tags are replaced in this order, case-insensitively, and numbers are not zero-padded. For
    // example, "yy-mm-dd" with 2018-12-05 gives "2018-12-5". A later pass cannot match inside an
    // earlier number because numbers contain no letters.
    const std::pair<const char*, int> parts[] = {{"yy", dt.year},  {"mm", dt.month},  {"dd", dt.day},
                                                 {"hh", dt.hour},  {"tt", dt.minute}, {"ss", dt.second}};
    std::string out(pattern);
    for (const auto& [tag, value] : parts) {
        const std::string number = std::to_string(value);
        std::string next;
        for (std::size_t i = 0; i < out.size();) {
            if (i + 1 < out.size() && std::tolower(static_cast<unsigned char>(out[i])) == tag[0] &&
                std::tolower(static_cast<unsigned char>(out[i + 1])) == tag[1]) {
                next += number;
                i += 2;
            } else {
                next += out[i++];
            }
        }
        out = std::move(next);
    }
    return out;
}

std::int64_t toTimestamp(const DateTime& dt, bool inSeconds, bool chinaTime)
{
    // With chinaTime, `dt` is read as UTC+8 time. For example, 1970-01-01 08:00:00 gives 0.
    std::int64_t s = civilSeconds(dt) - (chinaTime ? kChinaOffset : 0);
    return inSeconds ? s : s * 1000;
}

DateTime fromTimestamp(std::int64_t value, bool inSeconds, bool chinaTime)
{
    // floorDiv makes -1 ms fall on second -1, not second 0.
    const std::int64_t s = inSeconds ? value : floorDiv(value, 1000);
    return civilFromSeconds(s + (chinaTime ? kChinaOffset : 0));
}

std::string timestampText(std::string_view milliseconds)
{
    const std::string t = Trim(milliseconds);
    long long ms = 0;
    // A blank text leaves ms at 0, so the result is the epoch shown in local time.
    if (!t.empty()) {
        char* end = nullptr;
        errno = 0;
        ms = std::strtoll(t.c_str(), &end, 10);
        if (errno != 0 || end == t.c_str()) return {};
        // A fraction of a millisecond is tolerated; anything else is not a number.
        if (*end == '.') {
            ++end;
            while (std::isdigit(static_cast<unsigned char>(*end))) ++end;
        }
        // Trailing characters, other than a decimal fraction, reject the whole text.
        if (*end != '\0') return {};
    }
    const std::time_t seconds = static_cast<std::time_t>(floorDiv(ms, 1000));
    std::tm local{};
    if (!localtime_r(&seconds, &local)) return {};
    char buffer[64];
    // Month and day are not padded; the time parts are padded to two digits.
    std::snprintf(buffer, sizeof buffer, "%d-%d-%d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return buffer;
}

bool parseDateTime(std::string_view text, DateTime& out)
{
    // HalfWidth lets full-width digits and separators parse like ASCII ones.
    const std::string s = HalfWidth(Trim(text));
    int values[6] = {0, 0, 0, 0, 0, 0};
    int n = 0;
    std::size_t i = 0;
    // Any run of non-digits separates the numbers, and at most six are taken. For example,
    // "2018年12月5日" gives 2018, 12, 5, and the missing time parts stay 0.
    while (i < s.size() && n < 6) {
        if (!std::isdigit(static_cast<unsigned char>(s[i]))) {
            ++i;
            continue;
        }
        long v = 0;
        int digits = 0;
        // A run longer than nine digits is split, with the rest starting the next value, so `v`
        // cannot overflow.
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])) && digits < 9) {
            v = v * 10 + (s[i] - '0');
            ++i;
            ++digits;
        }
        values[n++] = static_cast<int>(v);
    }
    if (n < 3) return false;
    DateTime dt{values[0], values[1], values[2], values[3], values[4], values[5]};
    if (dt.month < 1 || dt.month > 12 || dt.day < 1 || dt.day > 31 || dt.hour > 23 || dt.minute > 59 || dt.second > 59)
        return false;
    // An impossible day rolls into the next month and fails this test. For example, 2019-02-29
    // comes back as March 1.
    if (civilFromSeconds(civilSeconds(dt)).day != dt.day) return false;   // 31 April and the like
    out = dt;
    return true;
}

} // namespace ostrel
