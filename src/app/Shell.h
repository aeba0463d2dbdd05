#pragma once
// The shell's few process-wide services for its windows: which of the login and main windows
// exist, ending the program, and the addresses of the installation.
#include <QPointer>
#include <QString>
#include <functional>

class QWidget;

namespace ostrel {

class LoginWindow;
class MainWindow;
struct Workbench;

namespace shell {

// The windows that exist now (null when none).
LoginWindow* loginWindow();
MainWindow* mainWindow();
void setLoginWindow(LoginWindow* w);
void setMainWindow(MainWindow* w);

// Opens the login window (not as a dialog).
LoginWindow* openLoginWindow(const Workbench& services);
// Opens the business main window; the login record must hold the logged-in user.
MainWindow* openMainWindow(const Workbench& services);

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

// Opens the settings window as a dialog on `page` over `owner`.
void openSettings(QWidget* owner, int page);

// Applies visual style 0..3 (plain, blue, green, silver) to every window of the program.
void applyVisualStyle(int style);

// Business windows opened from the main window's menus.  Each module registers its opener under
// the menu item's words (for example "病历书写"); the opener creates and shows its window and
// returns it (the main window then hides), or runs a dialog and returns null.
using WindowOpener = std::function<QWidget*(QWidget* mainWindow)>;
void registerWindow(const QString& item, WindowOpener opener);
WindowOpener windowOpener(const QString& item);

// Runs on the UI thread after every successful login, before the main window opens (the program
// starts its office in the background there).  Must return at once.
void setLoggedInHandler(std::function<void()> handler);
void loggedIn();

// The shell's items of a business window's menus: "程序设置", "关于", "使用教程", "反馈",
// "检查更新"; any other item goes to the registered window opener.  `window` owns the boxes.
// True when a window was opened (the caller then hides itself).
bool menuItem(const QString& item, QWidget* window);

// Wires the business windows of the modules on main into the registry (BusinessWindows.cpp).
void registerBusinessWindows();

} // namespace shell
} // namespace ostrel
