#pragma once
// The sponsor file /tovk/zanzhu.txt: entries "姓名=… 赞助账号=… 金额=… 赞助时间=… /换行".
#include <array>
#include <string>
#include <vector>

namespace ostrel {

using SponsorRow = std::array<std::string, 4>;   // 姓名, 赞助账号, 金额, 赞助时间

// One row per match of the name matcher; the other cells are the matches of the same number of
// the other three matchers (empty when that matcher found fewer).
std::vector<SponsorRow> sponsorRows(const std::string& text);

} // namespace ostrel
