#pragma once
// The program's calendar day (core's DateTime) and a date box's QDate, one to the other.
#include "core/TimeFormat.h"
#include "ui/Workbench.h"

#include <QDate>
#include <QDateTime>

#include <chrono>

namespace ostrel {

inline QDate toQDate(const DateTime& day) { return QDate(day.year, day.month, day.day); }
inline DateTime toDay(const QDate& date) { return {date.year(), date.month(), date.day()}; }

// The local date and time the clock shows now.
inline DateTime localTime(const Clock& clock)
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(clock.now().time_since_epoch());
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(ms.count());
    return {at.date().year(), at.date().month(), at.date().day(), at.time().hour(), at.time().minute(), at.time().second()};
}

} // namespace ostrel
