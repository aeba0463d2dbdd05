/*
 * Turns the clock's current time into a local calendar date through milliseconds since the epoch.
 */
#include "ui/Workbench.h"

#include <QDateTime>

namespace ostrel {

QDate Clock::today() const
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now().time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(ms).date();
}

} // namespace ostrel
