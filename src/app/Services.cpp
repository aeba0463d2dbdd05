#include "app/Services.h"

#include "app/Shell.h"
#include "core/AppState.h"
#include "core/SettingsFile.h"
#include "core/platform/Platform.h"
#include "office/OfficeSession.h"

namespace ostrel {

bool ShellRegistry::menuItem(const QString& item, QWidget* window) { return shell::menuItem(item, window); }

void ShellRegistry::showMainWindow()
{
    if (appState().showMainWindow) appState().showMainWindow();
}

void ShellRegistry::openSettings(QWidget* owner, int page) { shell::openSettings(owner, page); }

Workbench workbench()
{
    static ShellRegistry registry;
    static const Clock clock;
    // Read at each call: tests move the run folder and swap the platform between cases.
    static SettingsFile settings{std::string()};
    settings = SettingsFile(runPath("data.ini"));
    return Workbench{platform(), appState().his, appState().login, settings, officeSession(), registry, clock};
}

} // namespace ostrel
