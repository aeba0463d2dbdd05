#pragma once
// The program's services, built once in main and handed to each window it opens.
#include "core/SettingsFile.h"
#include "ui/Workbench.h"

namespace ostrel {

// The shell's side of the business windows: menu items, the main window, the settings dialog.
class ShellRegistry : public WindowRegistry {
public:
    bool menuItem(const QString& item, QWidget* window) override;
    void showMainWindow() override;
    void openSettings(QWidget* owner, int page) override;
};

// What main builds once: the registry, the clock and data.ini of the run folder, with the process's
// platform, HIS session, login record and office.  The start-up window takes its workbench() and
// hands it on to the login and main windows, which hand it to the windows they open.
class ProgramServices {
public:
    ProgramServices();
    ~ProgramServices();
    ProgramServices(const ProgramServices&) = delete;
    ProgramServices& operator=(const ProgramServices&) = delete;

    Workbench workbench();

private:
    ShellRegistry m_registry;
    Clock m_clock;
    SettingsFile m_settings;
};

// The program's own steps when the session ends (SIGTERM, SIGHUP; see ui/ProgramLife.h): after
// the windows' steps (drafts saved), the office is ended and the log gets its "end" line.
void addProgramSessionEndSteps();

// The services main built, for the business windows' openers (their constructors take it).
// Without ProgramServices (tests of the shell), the process's parts with data.ini of the run
// folder as it is at the call.
Workbench workbench();

} // namespace ostrel
