// The business windows that the main window's menus open.  Each module adds its registration here
// when its window lands on main; an item without one does nothing yet.
#include "app/MainWindow.h"
#include "app/Shell.h"
#include "app/UpdateFlow.h"
#include "core/platform/Platform.h"
#include "ui/MessageBox.h"
#include "record/RecordArchiveWindow.h"
#include "record/RecordWriterWindow.h"
#include "reports/InpatientReportWindow.h"
#include "reports/OutpatientReportWindow.h"
#include "sales/SalesWindow.h"
#include "stats/DischargeStatisticsWindow.h"
#include "stats/IncomeStatisticsWindow.h"
#include "stats/MemberLookupWindow.h"
#include "stats/OrderExecutionWindow.h"
#include "calculators/AmountCapitalsWindow.h"
#include "calculators/ChildDosageWindow.h"

#include <QClipboard>
#include <QGuiApplication>

namespace ostrel::shell {
namespace {

// Opens a window (not as a dialog) that destroys itself when closed; its destructor shows the
// main window again.
template <class W> WindowOpener window()
{
    return [](QWidget*, const Workbench&) -> QWidget* {
        auto* w = new W;
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->show();
        return w;
    };
}

// Opens a window that takes the program's services and destroys itself when closed; closing it
// shows the main window again.
template <class W> WindowOpener servicedWindow()
{
    return [](QWidget*, const Workbench& services) -> QWidget* {
        auto* w = new W(services);
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->show();
        return w;
    };
}

} // namespace

bool menuItem(const QString& item, QWidget* window, const Workbench& services)
{
    if (item == QString::fromUtf8("程序设置")) {
        services.windows.openSettings(window, SettingsPage::About);
        return false;
    }
    if (item == QString::fromUtf8("关于")) {
        services.windows.openAbout(window);
        return false;
    }
    if (item == QString::fromUtf8("使用教程")) {
        platform().openAddress(chatGroup().toStdString());
        return false;
    }
    if (item == QString::fromUtf8("反馈")) {
        QGuiApplication::clipboard()->setText("3180642");
        messageBox(window, QString::fromUtf8("您有什么需要反馈的，请加QQ群：3180642，进行反馈!\r\nQQ群号已经为您复制好！"),
                   QString::fromUtf8("提示"));
        return false;
    }
    if (item == QString::fromUtf8("检查更新")) {
        checkForUpdateManual(window);
        return false;
    }
    if (auto opener = windowOpener(item)) return opener(window, services) != nullptr;
    return false;
}

void registerBusinessWindows()
{
    registerWindow(QString::fromUtf8("病历书写"), servicedWindow<RecordWriterWindow>());
    registerWindow(QString::fromUtf8("销售系统"), servicedWindow<SalesWindow>());
    registerWindow(QString::fromUtf8("住院发票报表"), servicedWindow<InpatientReportWindow>());
    registerWindow(QString::fromUtf8("门诊发票报表"), servicedWindow<OutpatientReportWindow>());
    registerWindow(QString::fromUtf8("儿童药量计算"), servicedWindow<ChildDosageWindow>());
    registerWindow(QString::fromUtf8("出院病人统计"), servicedWindow<DischargeStatisticsWindow>());
    registerWindow(QString::fromUtf8("收入统计"), servicedWindow<IncomeStatisticsWindow>());
    // From the main window or the record writer; the opener hides and comes back when it closes.
    registerWindow(QString::fromUtf8("医嘱情况"), [](QWidget* owner, const Workbench& services) -> QWidget* {
        const bool fromMain = qobject_cast<MainWindow*>(owner) != nullptr;
        auto* w = new OrderExecutionWindow(services, fromMain ? nullptr : owner);
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->show();
        if (owner) owner->hide();
        return w;
    });
    // From the main window (which hides until it closes) or over the record writer (which stays).
    registerWindow(QString::fromUtf8("病历档案"), [](QWidget* owner, const Workbench& services) -> QWidget* {
        auto* w = new RecordArchiveWindow(services, qobject_cast<MainWindow*>(owner) ? nullptr : owner);
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->show();
        return w;
    });
    registerWindow(QString::fromUtf8("编号查询"), [](QWidget* owner, const Workbench& services) -> QWidget* {
        MemberLookupWindow::lookUp(services, owner);
        return nullptr;   // a dialog over the record writer, which stays
    });
    registerWindow(QString::fromUtf8("金额转大写"), [](QWidget* owner, const Workbench&) -> QWidget* {
        AmountCapitalsWindow dialog(owner);
        dialog.exec();
        return nullptr;   // a dialog: the main window stays
    });
}

} // namespace ostrel::shell
