// The `update` program: without arguments it checks for a newer version and, when one is due,
// shows the window "自动更新" until the update is done.  Always exits with code 0.
// --help and --version print and end without reading the run folder.
#include "core/CommandLine.h"
#include "core/FileSwap.h"
#include "core/InstallSettings.h"
#include "core/Log.h"
#include "core/SettingsFile.h"
#include "core/platform/Platform.h"
#include "updater/HttpClient.h"
#include "updater/UpdateCheck.h"
#include "updater/UpdateWindow.h"
#include "ui/ProgramLife.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    using namespace ostrel;
    using namespace ostrel::updater;
    const Command command = parseCommandLine(argc, argv, false);
    switch (command.action) {
    case CommandAction::Run: break;
    case CommandAction::Help: std::fputs(updaterHelp().c_str(), stdout); return 0;
    case CommandAction::Version: std::fputs(versionText("update", OSTREL_VERSION).c_str(), stdout); return 0;
    default:
        std::fprintf(stderr, "update: unknown option '%s'\nTry 'update --help'.\n", command.offending.c_str());
        return 2;
    }

    QApplication app(argc, argv);
    setUpProgramLife(app);
    openLog("update.log");
    logEvent("start", std::string("update ") + OSTREL_VERSION + " in " + runFolder());

    // An update that a crash or power cut interrupted is finished or undone before anything else.
    const SwapRecovery recovery = recoverInterruptedSwap(runFolder());
    if (recovery != SwapRecovery::Nothing)
        logEvent("update", recovery == SwapRecovery::Completed ? "an interrupted update was completed"
                           : recovery == SwapRecovery::Undone  ? "an interrupted update was undone; the old files are back"
                                                               : "an interrupted update could not be finished or undone");
    const auto plan = prepareUpdate(
        runFolder(), manifestUrl(updateServer()), [](const std::string& url) { return httpGet(url); }, platform());
    if (!plan) {
        logEvent("check", "no update due");
        return 0;
    }
    logEvent("check", "update due: " + plan->localVersion + " -> " + plan->remoteVersion);

    auto* window = new UpdateWindow(*plan, platform());
    window->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(window, &UpdateWindow::ended, &app, &QApplication::quit, Qt::QueuedConnection);
    window->start();
    app.exec();
    logEvent("end", "updater ended");
    return 0;
}
