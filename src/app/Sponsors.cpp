/*
 * Splits the sponsor file text into four-cell rows: one non-greedy pattern per column runs over
 * the whole text, and the matches are paired by their number.
 */
#include "app/Sponsors.h"

#include "core/TextRoutines.h"
#include "his/RegexMatcher.h"

namespace ostrel {

std::vector<SponsorRow> sponsorRows(const std::string& text)
{
    struct Column { const char* pattern; const char* key; const char* next; };
    static const Column columns[4] = {
        {"姓名=.*?赞助账号", "姓名=", " 赞助账号"},
        {"赞助账号=.*?金额", "赞助账号=", " 金额"},
        {"金额=.*?赞助时间", "金额=", " 赞助时间"},
        {"赞助时间=.*?/换行", "赞助时间=", " /换行"},
    };
    RegexMatcher matchers[4];
    for (int c = 0; c < 4; ++c) matchers[c].execute(columns[c].pattern, text, false, true, true);
    std::vector<SponsorRow> rows;
    for (int n = 1; n <= matchers[0].matchCount(); ++n) {
        SponsorRow row;
        for (int c = 0; c < 4; ++c) {
            const std::string match = n <= matchers[c].matchCount() ? matchers[c].matchText(n) : std::string();
            // Strips the column's own key and the next column's key, leaving the value between
            // them; for example "姓名=X 赞助账号" becomes "X".
            row[c] = ReplaceMany(match, {{columns[c].key, ""}, {columns[c].next, ""}}, 1);
        }
        rows.push_back(row);
    }
    return rows;
}

} // namespace ostrel
