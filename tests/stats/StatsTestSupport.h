#pragma once
// The statistics windows' tests: the HIS simulator on a loopback address with the shipped fixture,
// the nurse of the fixture logged in, and the small helpers both windows' tests use.
#include "HisSimulator.h"
#include "TestWorkbench.h"
#include "core/Settings.h"
#include "core/SettingsFile.h"
#include "his/HisLogin.h"

#include <QDate>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QWidget>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <utility>

namespace ostrel::testing {

inline QString q(const std::string& text) { return QString::fromStdString(text); }

// The day the windows' clock shows in these tests.
inline const QDate kToday(2018, 6, 15);

// The first and the last day of the month before kToday, the period both windows start with.
inline std::pair<QDate, QDate> previousMonthDates()
{
    const QDate first = kToday.addMonths(-1);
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

// Run folder, simulator, HIS host and the windows' services with nurse02 logged in and the clock on
// kToday; null when a step fails.  The machine's zone is China time, as at the hospital (birthdays
// are shown in local time).
inline std::unique_ptr<test::TestWorkbench> startStatisticsSimulator(const QTemporaryDir& run, sim::HisSimulator& his)
{
    setenv("TZ", "Asia/Shanghai", 1);
    tzset();
    if (!run.isValid()) return nullptr;
    setRunFolder(run.path().toStdString());
    if (!his.startOnFreeAddress()) return nullptr;
    writeSetting(setting::HisHost, his.address());
    auto bench = std::make_unique<test::TestWorkbench>();
    bench->login.networkEdition = true;
    bench->login.hospitalName = "青石镇卫生院";
    bench->login.displayName = "周丽";
    bench->clock.setDay(kToday);
    if (!networkLogin(bench->his, "nurse02", "his-pass-02").ok) return nullptr;
    readOrganisationCode(bench->his);
    if (bench->his.organisationCode() != his.organisationCode()) return nullptr;
    return bench;
}

} // namespace ostrel::testing
