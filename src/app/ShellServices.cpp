/*
 * Keeps the open login and main windows; leave clears whichever slot holds the given window, and
 * the getters cast back to the window type each slot was entered with.
 */
#include "app/ShellServices.h"

#include "app/LoginWindow.h"
#include "app/MainWindow.h"

namespace ostrel {

ShellWindows::ShellWindows() = default;
ShellWindows::~ShellWindows() = default;

LoginWindow* ShellWindows::loginWindow() const { return static_cast<LoginWindow*>(m_login.data()); }
MainWindow* ShellWindows::mainWindow() const { return static_cast<MainWindow*>(m_main.data()); }
void ShellWindows::enter(LoginWindow* w) { m_login = w; }
void ShellWindows::enter(MainWindow* w) { m_main = w; }

void ShellWindows::leave(const QObject* w)
{
    if (m_login == w) m_login = nullptr;
    if (m_main == w) m_main = nullptr;
}

} // namespace ostrel
