// Writes the README screenshots of the start-up, login, main, settings and record writer windows.  Run it under a real
// display server (xvfb-run) so the pictures show what a user sees:
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/dev/src/app/shell_screenshots docs
#include "app/LoginWindow.h"
#include "app/MainWindow.h"
#include "app/SettingsWindow.h"
#include "app/Shell.h"
#include "app/StartupWindow.h"
#include "core/AppState.h"
#include "core/SettingsFile.h"
#include "core/platform/FakePlatform.h"
#include "record/RecordWriterWindow.h"

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

using namespace ostrel;

namespace {

void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool shoot(QWidget* w, const QString& file, int margin)
{
    settle(400);
    // The widget renders itself: a grab of the screen would miss windows that the X server has
    // not composed yet (and shows black for translucent ones under a bare Xvfb).
    (void)margin;
    return w->grab().save(file);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString("docs");
    QDir().mkpath(out);
    QTemporaryDir run;
    setRunFolder(run.path().toStdString());
    setPlatform(std::make_unique<FakePlatform>());     // no probe, nothing started
    shell::setEndProgramHandler([](int) {});
    AppState& state = appState();
    state.login.displayName = "王医生";
    state.login.hospitalName = "示例镇中心卫生院";

    bool ok = true;
    // The start-up window while its worker is still busy.
    state.networkReachable = true;
    auto* startup = new StartupWindow([](const std::string&, const ProgressCallback&) {
        std::this_thread::sleep_for(std::chrono::seconds(3));
        return std::string();
    }, false);
    startup->show();
    ok &= shoot(startup, out + "/startup.png", 0);
    startup->hide();

    auto* login = new LoginWindow;
    login->move(200, 150);
    login->show();
    ok &= shoot(login, out + "/login.png", 12);
    login->hide();

    // The main window as it stands once the update check let the user in; the login window above
    // has marked a check due, which would stop here at its no-network question.
    state.updateCheckDue = false;
    auto* main = new MainWindow([](const std::string&, const ProgressCallback&) { return std::string(); });
    main->letUserIn();
    main->move(250, 200);
    main->show();
    ok &= shoot(main, out + "/main.png", 0);

    auto* settings = new SettingsWindow(main, [](const std::string&, const ProgressCallback&) { return std::string(); });
    settings->show();
    ok &= shoot(settings, out + "/settings.png", 0);
    settings->hide();

    auto* writer = new RecordWriterWindow;
    writer->show();
    ok &= shoot(writer, out + "/record.png", 0);
    std::fflush(nullptr);
    std::_Exit(ok ? 0 : 1);   // the start-up worker may still sleep
}
