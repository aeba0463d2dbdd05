#pragma once
// The shell's few process-wide services for its windows: opening the login and main windows,
// ending the program, and the addresses of the installation.
#include <QPointer>
#include <QString>
#include <functional>

class QWidget;

namespace ostrel {

class LoginWindow;
class MainWindow;
struct ShellServices;
struct Workbench;

namespace shell {

// Opens the login window (not as a dialog).
LoginWindow* openLoginWindow(const Workbench& services, const ShellServices& shell);
// Opens the business main window; the login record must hold the logged-in user.
MainWindow* openMainWindow(const Workbench& services, const ShellServices& shell);

// Ends the program at once with `code`.  Tests install a handler that records the call instead;
// callers return right after calling it.
void endProgram(int code = 0);
void setEndProgramHandler(std::function<void(int)> handler);

// Runs `task` on the UI thread (queued), only while `guard` still exists.
void onUiThread(QObject* guard, std::function<void()> task);

// Installation values the windows show.
QString makerWeb();
QString chatGroup();
QString copyrightLine();

// Applies visual style 0..3 (plain, blue, green, silver) to every window of the program.
void applyVisualStyle(int style);

// Business windows opened from the main window's menus.  Each module registers its opener under
// the menu item's words (for example "病历书写"); the opener creates and shows its window with the
// services of the window whose menu asked (`owner`), and returns it (the main window then hides),
// or runs a dialog and returns null.
using WindowOpener = std::function<QWidget*(QWidget* owner, const Workbench& services)>;
void registerWindow(const QString& item, WindowOpener opener);
WindowOpener windowOpener(const QString& item);

// The shell's items of a business window's menus: "程序设置", "关于", "使用教程", "反馈",
// "检查更新"; any other item goes to the registered window opener, which hands `services` on.
// `window` owns the boxes.  True when a window was opened (the caller then hides itself).
bool menuItem(const QString& item, QWidget* window, const Workbench& services);

// Wires the business windows of the modules on main into the registry (BusinessWindows.cpp).
void registerBusinessWindows();

} // namespace shell
} // namespace ostrel
