/*
 * Decides whether a menu item may run in this edition: five named items need the network edition,
 * and the local edition refuses them with a warning.
 */
#include "ui/EditionRule.h"

#include "ui/MessageBox.h"
#include "ui/Text.h"

#include <algorithm>
#include <array>

namespace ostrel {

ItemGate gateItem(std::string_view item, bool networkEdition)
{
    static constexpr std::array<std::string_view, 5> hisOnly = {"出院病人统计", "医嘱情况", "收入统计", "住院发票报表",
                                                               "门诊发票报表"};
    // Exact text comparison, so any other item runs in both editions.
    const bool needsHis = std::find(hisOnly.begin(), hisOnly.end(), item) != hisOnly.end();
    return needsHis && !networkEdition ? ItemGate::RefusedLocalEdition : ItemGate::Runs;
}

bool refusedInThisEdition(QWidget* owner, const QString& item, bool networkEdition)
{
    // True tells the caller to stop; the warning has already been shown.
    if (gateItem(utf8(item), networkEdition) == ItemGate::Runs) return false;
    messageBox(owner, q(kRefusedLocalEdition), q("提示"), MsgButtons::Ok, MsgIcon::Warning);
    return true;
}

} // namespace ostrel
