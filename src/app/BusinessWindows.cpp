// The business windows that the main window's menus open.  Each module adds its registration here
// when its window lands on main; an item without one does nothing yet.
#include "app/Shell.h"
#include "sales/SalesWindow.h"
#include "tools/AmountCapitalsWindow.h"
#include "tools/ChildDosageWindow.h"

namespace ostrel::shell {
namespace {

// Opens a window (not as a dialog) that destroys itself when closed; its destructor shows the
// main window again.
template <class W> WindowOpener window()
{
    return [](QWidget*) -> QWidget* {
        auto* w = new W;
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->show();
        return w;
    };
}

} // namespace

void registerBusinessWindows()
{
    // Still to come: "病历书写", "出院病人统计", "医嘱情况", "收入统计", "住院发票报表", "门诊发票报表".
    registerWindow(QString::fromUtf8("销售系统"), window<SalesWindow>());
    registerWindow(QString::fromUtf8("儿童药量计算"), window<ChildDosageWindow>());
    registerWindow(QString::fromUtf8("金额转大写"), [](QWidget* owner) -> QWidget* {
        AmountCapitalsWindow dialog(owner);
        dialog.exec();
        return nullptr;   // a dialog: the main window stays
    });
}

} // namespace ostrel::shell
