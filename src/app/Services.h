#pragma once
// The program's services, built once in main and handed to each window it opens.
#include "app/ShellServices.h"
#include "core/SettingsFile.h"
#include "ui/Workbench.h"

#include <functional>

namespace ostrel {

// The shell's side of the business windows: menu items, the main window, the settings dialog.
class ShellRegistry : public WindowRegistry {
public:
    // `services` gives the services the windows opened from the menus and the settings take.
    ShellRegistry(const ShellServices& shell, std::function<Workbench()> services);
    bool menuItem(const QString& item, QWidget* window) override;
    void showMainWindow() override;
    void openSettings(QWidget* owner, SettingsPage page) override;
    void openAbout(QWidget* owner) override;

private:
    const ShellServices& m_shell;   // outlives the registry (built before it by its owner)
    std::function<Workbench()> m_services;
};

// What main builds once: the registry, the shell's windows, the clock and data.ini of the run
// folder, with the process's platform, HIS session, login record and office, and the login's steps
// it is given.  The start-up window takes its workbench() and shell(), and hands them on to the
// login and main windows, which hand them to the windows they open.  Tests of the shell build
// their own with stand-in steps.
class ProgramServices {
public:
    explicit ProgramServices(LoginSteps steps = {});
    ~ProgramServices();
    ProgramServices(const ProgramServices&) = delete;
    ProgramServices& operator=(const ProgramServices&) = delete;

    Workbench workbench();
    const ShellServices& shell() const { return m_shell; }

private:
    ShellWindows m_windows;
    ShellServices m_shell;
    ShellRegistry m_registry;
    Clock m_clock;
    SettingsFile m_settings;
};

// The program's own steps when the session ends (SIGTERM, SIGHUP; see ui/ProgramLife.h): after
// the windows' steps (drafts saved), the office is ended and the log gets its "end" line.
void addProgramSessionEndSteps();

// The services main built.  Without ProgramServices (tests of the business windows), the process's
// parts with data.ini of the run folder as it is at the call, and a registry without a login or
// main window.
Workbench workbench();

} // namespace ostrel
