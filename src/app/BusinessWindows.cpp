// The business windows that the main window's menus open.  Each module adds its registration here
// when its window lands on main; an item without one does nothing yet.
#include "app/Shell.h"

namespace ostrel::shell {

void registerBusinessWindows()
{
    // Items: "病历书写", "出院病人统计", "医嘱情况", "收入统计", "住院发票报表", "门诊发票报表",
    // "销售系统", "金额转大写" (a dialog: return null), "儿童药量计算".
}

} // namespace ostrel::shell
