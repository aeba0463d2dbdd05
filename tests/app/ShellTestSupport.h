#pragma once
// What the shell's window tests set up alike: a run folder with the settings, the templates and an
// empty user table; the process and shell state back to a fresh start; no window left between cases.
#include "app/Shell.h"
#include "app/ShellState.h"
#include "app/UserStore.h"
#include "app/WindowShadow.h"
#include "core/AppState.h"
#include "core/Settings.h"
#include "core/SettingsFile.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QWidget>

#include <string>

namespace ostrel::test {

// Makes `folder` the run folder: update server "http://u.test", user-table password "k", both
// record templates, the updater and an empty user table.  False when a file could not be made.
inline bool prepareShellRunFolder(const QString& folder)
{
    setRunFolder(folder.toStdString());
    writeSetting(setting::UpdateServer, "http://u.test");
    writeSetting(setting::UserTablePassword, "k");
    QDir(folder).mkpath("mydata");
    for (const char* name : {"入院模板.doc", "出院模板.doc", "update"}) {
        QFile file(folder + "/" + QString::fromUtf8(name));
        if (!file.open(QIODevice::WriteOnly)) return false;
    }
    return UserStore::createEmpty(runPath("mydata/pass.dat"), "k");
}

// Nobody logged in, no notices, nothing due.
inline void resetShellState()
{
    AppState& s = appState();
    s.login = LoginRecord();
    s.his.clear();
    ShellState& shell = shellState();
    shell.startupRunning = false;
    shell.networkReachable = false;
    shell.notices = NoticeInfo();
    shell.reloginRequired = false;
    shell.updateCheckDue = false;
    shell.instantHelp = false;
    std::string ignored;
    shell.startupStatus.take(ignored);
}

// Deletes every top-level window a case left (shadows go with their windows) and the end handler.
inline void closeShellWindows()
{
    QList<QPointer<QWidget>> windows;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (!w->parentWidget() && !qobject_cast<WindowShadow*>(w)) windows << w;
    for (const QPointer<QWidget>& w : windows) delete w.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    shell::setEndProgramHandler({});
}

} // namespace ostrel::test
