// The `update` program: takes no arguments, checks for a newer version and, when one is due,
// shows the window "自动更新" until the update is done.  Always exits with code 0.
#include "core/FileSwap.h"
#include "core/InstallSettings.h"
#include "core/SettingsFile.h"
#include "core/platform/Platform.h"
#include "updater/HttpClient.h"
#include "updater/UpdateCheck.h"
#include "updater/UpdateWindow.h"
#include "ui/ProgramLife.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    using namespace ostrel;
    setUpProgramLife(app);
    using namespace ostrel::updater;

    // An update that a crash or power cut interrupted is finished or undone before anything else.
    recoverInterruptedSwap(runFolder());
    const auto plan = prepareUpdate(
        runFolder(), manifestUrl(updateServer()), [](const std::string& url) { return httpGet(url); }, platform());
    if (!plan) return 0;

    auto* window = new UpdateWindow(*plan, platform());
    window->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(window, &UpdateWindow::ended, &app, &QApplication::quit, Qt::QueuedConnection);
    window->start();
    app.exec();
    return 0;
}
