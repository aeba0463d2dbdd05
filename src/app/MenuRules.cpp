/*
 * Gates main-window items by edition: a name found among the five HIS-only items is refused in the
 * local edition, and any other name, known or not, runs.
 */
#include "app/MenuRules.h"

#include <algorithm>
#include <array>

namespace ostrel {

ItemGate gateItem(std::string_view item, bool networkEdition)
{
    static constexpr std::array<std::string_view, 5> hisOnly = {"出院病人统计", "医嘱情况", "收入统计", "住院发票报表",
                                                               "门诊发票报表"};
    const bool needsHis = std::find(hisOnly.begin(), hisOnly.end(), item) != hisOnly.end();
    return needsHis && !networkEdition ? ItemGate::RefusedLocalEdition : ItemGate::Runs;
}

} // namespace ostrel
