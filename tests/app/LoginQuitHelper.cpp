// Stands in for the work-bench at its login window in the login-quit test: the program's services
// and login steps (the office warmed once the window is on screen, the environment check) and its
// way of ending (shell::endProgram, as the window's 关闭 button calls it), in a run folder of the
// test's own (its data.ini names the office program).  Presses 关闭 at the moment named, and prints
// "quitting" just before:
//   login_quit_helper <run folder> at-once          in the same turn as the warm-up begins
//   login_quit_helper <run folder> office-running   once the office's process exists
//   login_quit_helper <run folder> office-warm      once the log says the office is warm (or that
//                                                    it could not be started)
// Ends with 0 through endProgram; 10 when its event loop ends any other way.
#include "app/LoginWindow.h"
#include "app/Services.h"
#include "app/Wiring.h"
#include "core/Log.h"
#include "core/SettingsFile.h"
#include "ui/ProgramLife.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTimer>

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

namespace {

// A process whose parent is this one and whose command line names an office accept pipe.
bool officeChildRuns()
{
    const QString self = QString::number(::getpid());
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat("/proc/" + entry + "/stat");
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QByteArray text = stat.readAll();
        const int close = text.lastIndexOf(')');
        if (close < 0 || text.mid(close + 2).split(' ').value(1) != self.toLatin1()) continue;
        QFile cmdline("/proc/" + entry + "/cmdline");
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains("--accept=pipe,name=ostrel_office_")) return true;
    }
    return false;
}

bool logSays(const char* line)
{
    QFile log(QString::fromStdString(ostrel::runPath("logs/ostrel.log")));
    return log.open(QIODevice::ReadOnly) && log.readAll().contains(line);
}

// Checks `ready` at every turn of a short timer and runs `then` once it holds.
void when(std::function<bool()> ready, std::function<void()> then)
{
    if (ready()) {
        then();
        return;
    }
    QTimer::singleShot(10, [ready = std::move(ready), then = std::move(then)]() mutable { when(std::move(ready), std::move(then)); });
}

} // namespace

int main(int argc, char** argv)
{
    using namespace ostrel;
    if (argc != 3) return 2;
    setRunFolder(argv[1]);
    const std::string mode = argv[2];
    QApplication app(argc, argv);
    setUpProgramLife(app, true);
    openLog("ostrel.log");
    addProgramSessionEndSteps();
    LoginWindow* window = nullptr;
    auto quit = [&window] {
        std::printf("quitting\n");
        std::fflush(stdout);
        window->findChild<QPushButton*>(QString::fromUtf8("关闭"))->click();
    };
    LoginSteps steps = programLoginSteps();
    steps.loginShown = [warm = steps.loginShown, mode, quit] {
        warm();
        if (mode == "at-once") QTimer::singleShot(0, quit);
        else if (mode == "office-running") when(officeChildRuns, quit);
        else when([] { return logSays("office: warm, ready for the first record") || logSays("office: warm start failed"); }, quit);
    };
    ProgramServices services(steps);
    window = new LoginWindow(services.workbench(), services.shell());
    window->show();
    app.exec();
    std::_Exit(10);
}
