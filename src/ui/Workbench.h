#pragma once
// The services the program builds once, in main, and hands to each window's constructor: no
// window reaches for a process-wide object of its own.  Tests build them from test parts
// (tests/support/TestWorkbench.h).
#include <chrono>

class QDate;
class QString;
class QWidget;

namespace ostrel {

class HisSession;
class OfficeSession;
class Platform;
class SettingsFile;
struct LoginRecord;

// The time now; tests set it.
class Clock {
public:
    virtual ~Clock() = default;
    virtual std::chrono::system_clock::time_point now() const { return std::chrono::system_clock::now(); }
    // The local date of now().
    QDate today() const;
};

// The settings window's pages, in the order of its side buttons.
enum class SettingsPage { AddUser, ChangePassword, RecoverPassword, Basic, Compensation, About };

// What the shell does for the business windows.
class WindowRegistry {
public:
    virtual ~WindowRegistry() = default;
    // Runs an item of a business window's menus: the shell's own items ("程序设置", "关于",
    // "使用教程", "反馈", "检查更新") or the window registered under the item's words.  True when a
    // window opened (the caller then hides itself).  `window` owns the boxes shown.  The caller
    // has refused an item of the other edition already (refusedInThisEdition, ui/EditionRule.h).
    virtual bool menuItem(const QString& item, QWidget* window) = 0;
    // Shows the business main window again, centred (a business window has closed).
    virtual void showMainWindow() = 0;
    // Opens the settings as a dialog over `owner` on `page` ("程序设置" opens them on About).
    virtual void openSettings(QWidget* owner, SettingsPage page) = 0;
    // "关于": the settings as a dialog over `owner` on the about page alone (no "基本设置").
    virtual void openAbout(QWidget* owner) = 0;
};

struct Workbench {
    Platform& platform;
    HisSession& his;              // the HIS login state, shared with workers (locked inside)
    const LoginRecord& login;     // edition, hospital, doctor, spreadsheet provider
    const SettingsFile& settings; // data.ini of the run folder
    OfficeSession& office;        // started on first use
    WindowRegistry& windows;
    const Clock& clock;
};

} // namespace ostrel
