/*
 * Holds the shell's process-wide state behind functions: the end-of-program handler under a mutex,
 * and the map from menu words to window openers, a function-local static built on first use.
 * endProgram either hands the exit code to an installed handler or ends the process at once.
 */
#include "app/Shell.h"

#include "app/LoginWindow.h"
#include "app/MainWindow.h"
#include "core/InstallSettings.h"
#include "core/Log.h"
#include "office/OfficeSession.h"
#include "core/Settings.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QMap>
#include <QMetaObject>
#include <QWidget>

#include <cstdio>
#include <mutex>
#include <string>
#include <unistd.h>

namespace ostrel::shell {
namespace {

std::mutex g_endMutex;
std::function<void(int)> g_endHandler;
QMap<QString, WindowOpener>& openers()
{
    static QMap<QString, WindowOpener> map;
    return map;
}

} // namespace

LoginWindow* openLoginWindow(const Workbench& services, const ShellServices& shell)
{
    auto* w = new LoginWindow(services, shell);
    w->show();
    return w;
}

MainWindow* openMainWindow(const Workbench& services, const ShellServices& shell)
{
    auto* w = new MainWindow(services, shell);
    w->show();
    return w;
}

void setEndProgramHandler(std::function<void(int)> handler)
{
    std::lock_guard lock(g_endMutex);
    g_endHandler = std::move(handler);
}

void endProgram(int code)
{
    std::function<void(int)> handler;
    {
        std::lock_guard lock(g_endMutex);
        // The handler is copied under the lock and called outside it, so a handler may itself call
        // setEndProgramHandler without deadlocking on the non-recursive mutex.
        handler = g_endHandler;
    }
    if (handler) {
        handler(code);
        return;
    }
    // At once: workers may still wait on the network or the office, and nothing is left to save.
    // The office goes too, also one still starting (the user quits at the login window).
    logEvent("end", "exit code " + std::to_string(code));
    endProgramOffice();
    std::fflush(nullptr);
    ::_exit(code);
}

void onUiThread(QObject* guard, std::function<void()> task)
{
    QPointer<QObject> g(guard);
    QObject* context = guard ? guard : QCoreApplication::instance();
    if (!context) return;
    // With a null guard the task runs on the application object with no lifetime check; with a
    // guard deleted before the queued call comes round, the task is dropped.
    QMetaObject::invokeMethod(context, [g, task = std::move(task), hadGuard = guard != nullptr] {
        if (hadGuard && !g) return;
        task();
    }, Qt::QueuedConnection);
}

QString makerWeb() { return QString::fromStdString(installSetting(setting::MakerWeb)); }
QString chatGroup() { return QString::fromStdString(installSetting(setting::ChatGroup)); }
QString copyrightLine() { return QString::fromUtf8("Copyright © Ostrel 开发组  保留所有权利"); }

void registerWindow(const QString& item, WindowOpener opener) { openers().insert(item, std::move(opener)); }
WindowOpener windowOpener(const QString& item) { return openers().value(item); }

} // namespace ostrel::shell
