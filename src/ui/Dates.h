#pragma once
// The program's calendar day (core's DateTime) and a date box's QDate, one to the other.
#include "core/TimeFormat.h"

#include <QDate>

namespace ostrel {

inline QDate toQDate(const DateTime& day) { return QDate(day.year, day.month, day.day); }
inline DateTime toDay(const QDate& date) { return {date.year(), date.month(), date.day()}; }

} // namespace ostrel
