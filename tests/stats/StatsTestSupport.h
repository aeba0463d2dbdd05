#pragma once
// The statistics windows' tests: the HIS simulator on a loopback address with the shipped fixture,
// the nurse of the fixture logged in, and the small helpers both windows' tests use.
#include "HisSimulator.h"
#include "core/AppState.h"
#include "core/InstallSettings.h"
#include "core/SettingsFile.h"
#include "his/HisLogin.h"

#include <QDate>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QWidget>

#include <cstdlib>
#include <ctime>
#include <string>
#include <utility>

namespace ostrel::testing {

inline QString q(const std::string& text) { return QString::fromStdString(text); }

// The first and the last day of the previous month, the period both windows start with.
inline std::pair<QDate, QDate> previousMonthDates()
{
    const QDate first = QDate::currentDate().addMonths(-1);
    const QDate start(first.year(), first.month(), 1);
    return {start, start.addDays(start.daysInMonth() - 1)};
}

inline QStringList rowTexts(QTreeWidget* list, int row)
{
    QStringList cells;
    for (int c = 0; c < list->columnCount(); ++c) cells << list->topLevelItem(row)->text(c);
    return cells;
}

template <class W> W* child(QWidget* w, const char* name)
{
    W* found = w->findChild<W*>(QString::fromUtf8(name));
    if (!found) qFatal("no control %s", name);
    return found;
}

// Run folder, simulator, HIS host and login of nurse02; false when a step fails.  The machine's
// zone is China time, as at the hospital (birthdays are shown in local time).
inline bool startStatisticsSimulator(const QTemporaryDir& run, sim::HisSimulator& his)
{
    setenv("TZ", "Asia/Shanghai", 1);
    tzset();
    if (!run.isValid()) return false;
    setRunFolder(run.path().toStdString());
    if (!his.startOnFreeAddress()) return false;
    writeSetting(kInstallSection, install::HisHost, his.address());
    appState().login = LoginRecord{true, "青石镇卫生院", "周丽"};
    if (!networkLogin(appState().his, "nurse02", "his-pass-02").ok) return false;
    readOrganisationCode(appState().his);
    return appState().his.organisationCode() == his.organisationCode();
}

} // namespace ostrel::testing
