#pragma once
// The period a statistics window starts with: the previous month, the one a clerk reconciles.
#include "core/TimeFormat.h"

#include <utility>

namespace ostrel {

// The first and the last day of the month before `today`'s.
inline std::pair<DateTime, DateTime> previousMonth(const DateTime& today)
{
    const int year = today.month == 1 ? today.year - 1 : today.year;
    const int month = today.month == 1 ? 12 : today.month - 1;
    const DateTime first{year, month, 1};
    // The day before the first of `today`'s month.
    const DateTime last = addDays(DateTime{today.year, today.month, 1}, -1);
    return {first, last};
}

} // namespace ostrel
