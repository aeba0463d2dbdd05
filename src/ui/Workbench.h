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

// What the shell does for the business windows.
class WindowRegistry {
public:
    virtual ~WindowRegistry() = default;
    // Runs an item of a business window's menus: the shell's own items ("程序设置", "关于",
    // "使用教程", "反馈", "检查更新") or the window registered under the item's words.  True when a
    // window opened (the caller then hides itself).  `window` owns the boxes shown.
    virtual bool menuItem(const QString& item, QWidget* window) = 0;
    // Shows the business main window again, centred (a business window has closed).
    virtual void showMainWindow() = 0;
    // Opens the settings as a dialog over `owner` on `page` (0 general, 1 "补偿信息", 3 about).
    virtual void openSettings(QWidget* owner, int page) = 0;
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
