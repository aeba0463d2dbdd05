/*
 * Applies the settings window's changes to the running program through the login record and window
 * list of a ShellServices, both held by reference from construction.
 */
#include "app/SettingsHost.h"

#include "app/LoginWindow.h"
#include "app/Shell.h"
#include "app/ShellServices.h"
#include "app/ShellState.h"
#include "app/UpdateFlow.h"
#include "core/HisSession.h"

namespace ostrel {

ShellSettingsHost::ShellSettingsHost(const ShellServices& shell) : m_login(shell.login), m_windows(shell.windows) {}

bool ShellSettingsHost::loggedIn() const { return m_windows.mainWindow() != nullptr; }
void ShellSettingsHost::applyStyle(int style) { shell::applyVisualStyle(style); }
void ShellSettingsHost::setEdition(bool networkEdition) { m_login.networkEdition = networkEdition; }
void ShellSettingsHost::setHospitalName(const std::string& name) { m_login.hospitalName = name; }

void ShellSettingsHost::relabelLogin(bool networkEdition)
{
    if (LoginWindow* login = m_windows.loginWindow()) login->setEditionLabel(networkEdition);
}

void ShellSettingsHost::requireRelogin() { shellState().reloginRequired = true; }

// Restarts only when requireRelogin has set the shell-wide flag; the settings window's destructor
// calls this, so the restart follows the window's closing.
void ShellSettingsHost::settingsClosed()
{
    if (shellState().reloginRequired) restartProgram();
}

} // namespace ostrel
