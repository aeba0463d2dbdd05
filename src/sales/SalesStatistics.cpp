/*
 * Serves the statistics window without any widgets. It checks a range end against the clock and
 * walks the daily tables one day at a time, handing each non-empty day to a callback. It also sums
 * selected amount columns into a totals row.
 */
#include "sales/SalesStatistics.h"

#include "core/Decimal.h"
#include "sales/SalesFiles.h"
#include "sales/SalesTable.h"

#include <filesystem>

namespace ostrel {

bool lastDayAfterNow(const DateTime& lastDay, const DateTime& now)
{
    // Only the date is kept, so an end day of today or earlier compares at or before now.
    const DateTime midnight{lastDay.year, lastDay.month, lastDay.day};
    return civilSeconds(midnight) > civilSeconds(now);
}

void readSalesDays(const std::string& account, bool networkEdition, const DateTime& first, const DateTime& last,
                   const std::function<bool()>& stop, const std::function<void(std::vector<SalesRow>)>& onDay)
{
    const DateTime end{last.year, last.month, last.day};
    for (DateTime day{first.year, first.month, first.day}; civilSeconds(day) <= civilSeconds(end);
         day = addDays(day, 1)) {
        if (stop()) return;
        const auto path = salesFilePath(account, networkEdition, day);
        // An account that cannot name a folder ends the whole walk, not just that day.
        if (!path) return;
        std::error_code error;
        if (!std::filesystem::exists(*path, error)) continue;
        auto rows = SalesTable::readAll(*path);
        if (rows && !rows->empty()) onDay(std::move(*rows));
    }
}

SalesRow salesTotalsRow(const std::vector<SalesRow>& rows, const std::string& displayName)
{
    // Indexed by column number; only columns 3 to 6 and 9 end up in the returned row.
    Decimal sums[11];
    for (const SalesRow& row : rows) {
        for (std::size_t column = 1; column <= 10 && column < row.size(); ++column)
            sums[column] += Decimal::parse(row[column]);
    }
    return {"合计",
            std::to_string(rows.size()) + "单",
            " ",
            sums[3].text(),
            sums[4].text(),
            sums[5].text(),
            sums[6].text(),
            "",
            "",
            sums[9].text(),
            "统计人员",
            displayName};
}

} // namespace ostrel
