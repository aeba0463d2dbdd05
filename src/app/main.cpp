// The work-bench: start-up window, then login, then the business main window.
#include "app/DesktopEntry.h"
#include "app/Fetch.h"
#include "app/RecordTableKey.h"
#include "app/RunFolderCheck.h"
#include "app/Services.h"
#include "app/SettingsRules.h"
#include "app/Shell.h"
#include "app/StartupWindow.h"
#include "app/Wiring.h"
#include "core/AppState.h"
#include "core/CommandLine.h"
#include "core/FileSwap.h"
#include "core/InstallSettings.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "core/SettingsFile.h"
#include "core/Version.h"
#include "core/platform/Platform.h"
#include "office/OfficeSession.h"
#include "record/MoveToServer.h"
#include "ui/ProgramLife.h"

#include <QApplication>
#include <QIcon>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The options print and end before any window, and --help and --version leave the run folder alone.
int runOption(const ostrel::Command& command)
{
    using namespace ostrel;
    std::string error;
    switch (command.action) {
    case CommandAction::Help:
        std::fputs(workbenchHelp().c_str(), stdout);
        return 0;
    case CommandAction::Version:
        std::fputs(versionText("ostrel", kProgramVersion).c_str(), stdout);
        return 0;
    case CommandAction::InstallDesktopEntry:
        if (!installDesktopEntry(runFolder(), error)) break;
        std::printf("%s\n", desktopEntryPath().c_str());
        return 0;
    case CommandAction::RemoveDesktopEntry:
        if (!removeDesktopEntry(error)) break;
        return 0;
    case CommandAction::ImportTemplates:
    case CommandAction::ImportRecords:
    case CommandAction::MigrateDatabase:
    case CommandAction::VerifyArchive:
    case CommandAction::VerifyCopy:
    case CommandAction::ArchiveTrail: {
        const SettingsFile settings(runPath("data.ini"));
        // The commands that open the record tables make sure of their key first, as the start does.
        if (command.action == CommandAction::ImportRecords || command.action == CommandAction::VerifyArchive ||
            command.action == CommandAction::VerifyCopy)
            ensureRecordTableKey(runFolder(), settings);
        const MoveOutcome moved = [&] {
            switch (command.action) {
            case CommandAction::ImportTemplates: return importTemplates(command.file, runFolder(), settings);
            case CommandAction::ImportRecords: return importRecords(runFolder(), settings);
            case CommandAction::MigrateDatabase: return migrateDatabase(settings);
            case CommandAction::VerifyArchive: return verifyArchive(runFolder(), settings);
            case CommandAction::VerifyCopy: return verifyCopy(runFolder(), settings, command.file);
            default: return archiveTrailOf(settings, command.file);
            }
        }();
        std::fprintf(moved.ok ? stdout : stderr, "%s\n", moved.message.c_str());
        return moved.ok ? 0 : 1;
    }
    case CommandAction::Unknown:
        std::fprintf(stderr, "ostrel: unknown option '%s'\nTry 'ostrel --help'.\n", command.offending.c_str());
        return 2;
    case CommandAction::Run:
        return 0;
    }
    std::fprintf(stderr, "ostrel: %s\n", error.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    using namespace ostrel;
    const Command command = parseCommandLine(argc, argv, true);
    if (command.action != CommandAction::Run) return runOption(command);

    appState();   // the process state exists before the first window
    QApplication app(argc, argv);
    // SIGTERM or SIGHUP: the session is ending; drafts are saved, the office ended, nothing asked.
    setUpProgramLife(app, true);
    // A second start ends at once, silently, leaving the running one alone.
    if (!platform().acquireSingleInstance("myOstrel系统，作者Varnoq")) return 0;
    openLog("ostrel.log");
    // An update that a crash or power cut interrupted is finished or undone before anything else.
    const SwapRecovery recovery = recoverInterruptedSwap(runFolder());
    if (recovery != SwapRecovery::Nothing)
        logEvent("update", recovery == SwapRecovery::Completed ? "an interrupted update was completed"
                           : recovery == SwapRecovery::Undone  ? "an interrupted update was undone; the old files are back"
                                                               : "an interrupted update could not be finished or undone");
    ensureInstallSettings();
    // A folder the user cannot write: said once, and the user goes on read-only or quits.
    if (!goOnWithRunFolder(nullptr, runFolder())) {
        logEvent("end", "the run folder cannot be written; the user quit");
        return 0;
    }
    addProgramSessionEndSteps();
    logEvent("start", std::string("ostrel ") + kProgramVersion + " in " + runFolder() + ", edition " +
                          (BasicSettingsRule::networkEdition(readSetting(setting::Edition)) ? "农卫网络版" : "本地单机版"));
    // The record tables' key exists before any of them is opened.
    ensureRecordTableKey(runFolder(), SettingsFile(runPath("data.ini")));
    desktopEntryOnFirstStart(runFolder());
    app.setWindowIcon(QIcon(QString::fromStdString(desktopIconPath(runFolder()))));
    wireModules();
    // The services, once; every window gets them from the one that opened it.
    ProgramServices services(programLoginSteps());
    auto* startup = new StartupWindow(services.workbench(), services.shell(), defaultFetcher());
    startup->show();
    const int code = app.exec();
    logEvent("end", "exit code " + std::to_string(code));
    // Workers may still wait on the network or the office; nothing is left to save, so end at
    // once, with the office (which may be starting still).
    endProgramOffice();
    std::fflush(nullptr);
    std::_Exit(code);
}
