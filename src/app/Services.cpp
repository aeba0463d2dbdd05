/*
 * Builds the services the windows take. ProgramServices owns the shell's windows, registry, clock
 * and data.ini, and registers itself so the free workbench() hands out its services; without it,
 * workbench() builds function-local statics instead. ShellRegistry sends menu items and the
 * settings and about dialogs on to the shell, asking its callback for a fresh Workbench at each
 * call.
 */
#include "app/Services.h"

#include "app/MainWindow.h"
#include "app/SettingsHost.h"
#include "app/SettingsWindow.h"
#include "app/Shell.h"
#include "core/AppState.h"
#include "core/platform/Platform.h"
#include "core/Log.h"
#include "office/OfficeSession.h"
#include "ui/ProgramLife.h"

namespace ostrel {
namespace {

// Set by the ProgramServices constructor and cleared only by that same instance's destructor, so
// an older instance going away does not unset a newer one.
ProgramServices* g_program = nullptr;

// The services from the process's HIS session, login record, platform and office.
Workbench assemble(const SettingsFile& settings, WindowRegistry& registry, const Clock& clock)
{
    return Workbench{platform(), appState().his, appState().login, settings, officeSession(), registry, clock};
}

} // namespace

ShellRegistry::ShellRegistry(const ShellServices& shell, std::function<Workbench()> services)
    : m_shell(shell), m_services(std::move(services))
{
}

bool ShellRegistry::menuItem(const QString& item, QWidget* window)
{
    return shell::menuItem(item, window, m_services());
}

void ShellRegistry::showMainWindow()
{
    if (MainWindow* w = m_shell.windows.mainWindow()) w->showCentred();
}

void ShellRegistry::openSettings(QWidget* owner, SettingsPage page)
{
    ShellSettingsHost host(m_shell);
    SettingsWindow dialog(m_services(), host, page, owner);
    dialog.exec();
}

void ShellRegistry::openAbout(QWidget* owner)
{
    ShellSettingsHost host(m_shell);
    SettingsWindow dialog(m_services(), host, SettingsPage::About, owner);
    dialog.showAboutAlone();
    dialog.exec();
}

// m_shell is built from m_windows and m_registry from m_shell, which works because the members are
// declared in that order; the registry's lambda captures this, so it must not be called after the
// object is gone.
ProgramServices::ProgramServices(LoginSteps steps)
    : m_shell{appState().login, m_windows, std::move(steps)},
      m_registry(m_shell, [this] { return workbench(); }),
      m_settings(runPath("data.ini"))
{
    g_program = this;
}

ProgramServices::~ProgramServices()
{
    if (g_program == this) g_program = nullptr;
}

Workbench ProgramServices::workbench()
{
    return assemble(m_settings, m_registry, m_clock);
}

Workbench workbench()
{
    if (g_program) return g_program->workbench();
    static ShellWindows windows;
    static const ShellServices shell{appState().login, windows, {}};
    static ShellRegistry registry(shell, [] { return workbench(); });
    static const Clock clock;
    // Read at each call: tests move the run folder and swap the platform between cases.
    static SettingsFile settings{std::string()};
    // Reassigned at every call, so each Workbench built here reads data.ini at the run path
    // current at that moment.
    settings = SettingsFile(runPath("data.ini"));
    return assemble(settings, registry, clock);
}

void addProgramSessionEndSteps()
{
    atSessionEnd(nullptr, [] {
        officeSession().endForExit();
        logEvent("end", "the session ended (signal); drafts saved, office ended");
    });
}

} // namespace ostrel
