// The work-bench: start-up window, then login, then the business main window.
#include "app/Fetch.h"
#include "app/Shell.h"
#include "app/StartupWindow.h"
#include "app/Wiring.h"
#include "core/AppState.h"
#include "core/FileSwap.h"
#include "core/InstallSettings.h"
#include "core/SettingsFile.h"
#include "core/platform/Platform.h"
#include "ui/ProgramLife.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    using namespace ostrel;
    appState();   // the process state exists before the first window
    QApplication app(argc, argv);
    setUpProgramLife(app);
    // A second start ends at once, silently, leaving the running one alone.
    if (!platform().acquireSingleInstance("myOstrel系统，作者Varnoq")) return 0;
    // An update that a crash or power cut interrupted is finished or undone before anything else.
    recoverInterruptedSwap(runFolder());
    ensureInstallSettings();
    wireModules();
    auto* startup = new StartupWindow(defaultFetcher());
    startup->show();
    const int code = app.exec();
    // Workers may still wait on the network; nothing is left to save, so end at once.
    std::fflush(nullptr);
    std::_Exit(code);
}
