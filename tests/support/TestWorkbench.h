#pragma once
// The services a window takes, built from test parts: a HIS session and login record of the
// test's own, data.ini of the test's run folder, a registry that records what the window asked
// of the shell, and a clock the test sets.  The platform and the office are the process's (tests
// install the recording platform with setPlatform).
#include "core/HisSession.h"
#include "core/SettingsFile.h"
#include "core/platform/Platform.h"
#include "office/OfficeSession.h"
#include "ui/Workbench.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

namespace ostrel::test {

class RecordingRegistry : public WindowRegistry {
public:
    QStringList items;              // every menu item asked for, in order
    int mainWindowShown = 0;
    std::vector<SettingsPage> settingsPages; // every settings page opened, in order ("关于" as About)
    // Answers menuItem (a window opened); none answers false.
    std::function<bool(const QString& item, QWidget* window)> onMenuItem;
    // Runs when the settings are opened: the test's stand-in for the user filling them in.
    std::function<void(SettingsPage page)> onOpenSettings;

    bool menuItem(const QString& item, QWidget* window) override
    {
        items << item;
        return onMenuItem ? onMenuItem(item, window) : false;
    }
    void showMainWindow() override { ++mainWindowShown; }
    void openSettings(QWidget*, SettingsPage page) override
    {
        settingsPages.push_back(page);
        if (onOpenSettings) onOpenSettings(page);
    }
    void openAbout(QWidget* owner) override { openSettings(owner, SettingsPage::About); }
};

class FixedClock : public Clock {
public:
    std::chrono::system_clock::time_point at = std::chrono::system_clock::now();
    std::chrono::system_clock::time_point now() const override { return at; }
    // Sets the clock to noon, local time, of `day`.
    void setDay(const QDate& day)
    {
        at = std::chrono::system_clock::time_point(
            std::chrono::milliseconds(QDateTime(day, QTime(12, 0)).toMSecsSinceEpoch()));
    }
};

// Build it after the test's run folder is set (data.ini is read from there).
struct TestWorkbench {
    HisSession his;
    LoginRecord login;
    SettingsFile settings{runPath("data.ini")};
    RecordingRegistry windows;
    FixedClock clock;

    Workbench services(Platform& platform = ostrel::platform(), OfficeSession& office = officeSession())
    {
        return Workbench{platform, his, login, settings, office, windows, clock};
    }
};

} // namespace ostrel::test
