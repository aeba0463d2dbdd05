// Stands in for the work-bench in the session-end test: the program's way of ending on SIGTERM and
// SIGHUP and its own end steps, in a run folder of the test's own, with a window whose close box
// has put its question up.  Prints "asking" once the question is on the screen.
//   session_end_helper <run folder> login      the login window, "尚未登录，即将关闭？是否关闭？"
//   session_end_helper <run folder> writer     the record writer with a typed text, "病历书写即将关闭，是否关闭？"
#include "app/LoginWindow.h"
#include "app/Services.h"
#include "core/AppState.h"
#include "core/Log.h"
#include "core/SettingsFile.h"
#include "record/RecordWriterWindow.h"
#include "ui/ProgramLife.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstring>

namespace {

// Once a modal box is up, says so.
void reportQuestion()
{
    if (!QApplication::activeModalWidget()) {
        QTimer::singleShot(10, reportQuestion);
        return;
    }
    std::printf("asking\n");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    using namespace ostrel;
    if (argc != 3) return 2;
    setRunFolder(argv[1]);
    QApplication app(argc, argv);
    setUpProgramLife(app, true);
    openLog("ostrel.log");
    addProgramSessionEndSteps();
    ProgramServices services;
    QWidget* window = nullptr;
    if (std::strcmp(argv[2], "writer") == 0) {
        appState().login.displayName = "测试医生";
        auto* writer = new RecordWriterWindow(services.workbench());
        QObject::connect(writer, &RecordWriterWindow::restoreFinished, writer, [writer] {
            writer->setBoxText("编辑框19", QString::fromUtf8("结束前刚打的字"));
            QTimer::singleShot(0, reportQuestion);
            writer->close();
        });
        window = writer;
    } else {
        window = new LoginWindow(services.workbench(), services.shell());
        QTimer::singleShot(0, window, [window] {
            QTimer::singleShot(0, reportQuestion);
            window->close();
        });
    }
    window->show();
    const int code = app.exec();
    std::fflush(nullptr);
    std::_Exit(code == 0 ? 10 : code);   // never the way a signal ends it
}
