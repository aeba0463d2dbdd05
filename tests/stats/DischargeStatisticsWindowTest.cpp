// The discharge statistics window against the HIS simulator: the doctor list, statistics runs and
// closing the window while both of its workers wait on the server.
#include "StatsTestSupport.h"
#include "stats/DischargeStatisticsWindow.h"
#include "ui/charts/ChartView.h"
#include "ui/ControlNames.h"
#include "ui/MessageBox.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace ostrel;
using namespace ostrel::testing;

class DischargeStatisticsWindowTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_run;
    sim::HisSimulator m_his;
    std::unique_ptr<test::TestWorkbench> m_bench;

    // Runs "统计" of the discharge window for a doctor and a period and waits for the rows.
    void runDischarge(DischargeStatisticsWindow* w, int doctor, QDate first, QDate last)
    {
        child<QDateEdit>(w, "日期框2")->setDate(first);
        child<QDateEdit>(w, "日期框3")->setDate(last);
        child<QComboBox>(w, "组合框1")->setCurrentIndex(doctor);
        QSignalSpy finished(w, &DischargeStatisticsWindow::statisticsFinished);
        QTest::mouseClick(child<QPushButton>(w, "按钮17"), Qt::LeftButton);
        QVERIFY(!child<QPushButton>(w, "按钮17")->isEnabled());
        QCOMPARE(child<QLabel>(w, "标签5")->text(), QString("正在统计，请稍等..."));
        QVERIFY(!child<QPushButton>(w, "按钮1")->isEnabled());
        QVERIFY(finished.wait(10000));
    }

private slots:
    void initTestCase()
    {
        m_bench = startStatisticsSimulator(m_run, m_his);
        QVERIFY(m_bench);
    }

    void cleanupTestCase()
    {
        m_his.stop();
    }

    void dischargeStatisticsRun()
    {
        m_his.clearLog();
        QPointer<DischargeStatisticsWindow> w = new DischargeStatisticsWindow(m_bench->services());
        w->show();
        auto* doctors = child<QComboBox>(w, "组合框1");
        QTRY_COMPARE_WITH_TIMEOUT(doctors->count(), 2, 10000);
        QCOMPARE(doctors->itemText(0), QString("陈志远"));
        QCOMPARE(doctors->itemData(0).toLongLong(), 12);
        QCOMPARE(doctors->itemText(1), QString("吴海涛"));
        QCOMPARE(doctors->itemData(1).toLongLong(), 15);
        const auto [first, last] = previousMonthDates();
        QCOMPARE(child<QDateEdit>(w, "日期框2")->date(), first);
        QCOMPARE(child<QDateEdit>(w, "日期框3")->date(), last);
        QVERIFY(!child<QPushButton>(w, "按钮1")->isEnabled());
        {
            const auto log = m_his.requests();
            QCOMPARE(log.size(), std::size_t(1));
            QCOMPARE(q(log[0].target), QString("/chss/si/pages/ips/patientinfo/patientinfo.jsp?menuid=1348448167497"));
            QVERIFY(!log[0].header("Cookie").empty());
        }

        // May 2018 for 吴海涛: the discharges at 00:00:00 on the 1st and 23:59:59 on the 31st count,
        // the one at 00:00:00 on 1 June does not.
        m_his.clearLog();
        runDischarge(w, 1, QDate(2018, 5, 1), QDate(2018, 5, 31));
        if (QTest::currentTestFailed()) return;
        auto* list = child<QTreeWidget>(w, "超级列表框1");
        QCOMPARE(list->topLevelItemCount(), 3);
        QCOMPARE(rowTexts(list, 0), (QStringList{"赵桂兰", "女", "58岁", "新农合", "2型糖尿病", "2890", "1970-3-12",
                                                 "2018-05-22 08:40:00", "2018-05-30 16:20:00", ""}));
        QCOMPARE(rowTexts(list, 1).mid(0, 2), (QStringList{"孙丽华", "女"}));
        QCOMPARE(rowTexts(list, 1)[6], QString("1951-3-9"));
        QCOMPARE(rowTexts(list, 2).mid(0, 2), (QStringList{"周小宝", "未知"}));
        QCOMPARE(rowTexts(list, 2)[6], QString("2018-5-29"));
        QCOMPARE(child<QLabel>(w, "标签1")->text(), QString("3人"));
        QCOMPARE(labelsNotSpeakingTheirText(w), QStringList());   // the count and the status speak what they show
        QCOMPARE(child<QLabel>(w, "标签2")->text(), QString());
        QCOMPARE(child<QLabel>(w, "标签5")->text(), QString("统计完成，请导补偿入核对."));
        QVERIFY(child<QPushButton>(w, "按钮1")->isEnabled());
        QVERIFY(child<QPushButton>(w, "按钮17")->isEnabled());
        // Beside the list: the discharges of each day of May and the cost of each category.
        const ChartData& days = w->dischargeChart()->data();
        QCOMPARE(days.categories.size(), std::size_t(31));
        double discharged = 0;
        for (double count : days.series.at(0).values) discharged += count;
        QCOMPARE(discharged, 3.0);
        QCOMPARE(days.series[0].values[29], 1.0);   // 30 May: 赵桂兰
        QVERIFY(w->payKindChart()->figures().startsWith(QString("结算类别总费用：新农合 ")));

        const auto log = m_his.requests();
        QCOMPARE(log.size(), std::size_t(1));
        QCOMPARE(q(log[0].target), QString("/chss/SiBusinessDelegateAction.do?method=submit&browserUser=nurse02"
                                           "&BUSINESS_REQUEST_ID=REQ-ZA-M-001-00&MENUID=1348448167497&BUSINESS_ID="));
        QCOMPARE(q(log[0].header("Referer")), q(m_his.base() + "/chss/si/pages/ips/patientinfo/patientinfo.jsp?menuid=1348448167497"));
        QCOMPARE(q(log[0].header("Content-Type")), QString("multipart/form-data"));
        const std::string values = "[[\"" + m_his.organisationCode() +
                                   "\",12],[\"002\",12],[1525104000000,91],[1527782399000,91],[\"015\",12]]";
        QVERIFY(log[0].body.find("conditionValues:" + values + ",parameters:" + values) != std::string::npos);

        // The other doctor in the same period; the self-paying patient is not counted.
        runDischarge(w, 0, QDate(2018, 5, 1), QDate(2018, 5, 31));
        if (QTest::currentTestFailed()) return;
        QCOMPARE(list->topLevelItemCount(), 1);
        QCOMPARE(list->topLevelItem(0)->text(0), QString("张建国"));
        QCOMPARE(child<QLabel>(w, "标签1")->text(), QString("1人"));

        // A period without discharges.
        runDischarge(w, 0, QDate(2018, 7, 1), QDate(2018, 7, 1));
        if (QTest::currentTestFailed()) return;
        QCOMPARE(list->topLevelItemCount(), 0);
        QCOMPARE(child<QLabel>(w, "标签1")->text(), QString("0人"));
        // The charts follow: one day without a discharge, no category.
        QCOMPARE(w->dischargeChart()->data().series.at(0).values, std::vector<double>{0});
        QVERIFY(w->payKindChart()->data().empty());

        const int shown = m_bench->windows.mainWindowShown;
        w->close();
        delete w.data();
        QCOMPARE(m_bench->windows.mainWindowShown, shown + 1);
    }

    void closingEndsBothWorkers()
    {
        // Both requests hang at the server when the window is closed.
        m_his.setLatency(5000);
        m_his.clearLog();
        auto* w = new DischargeStatisticsWindow(m_bench->services());
        w->show();
        QTest::mouseClick(child<QPushButton>(w, "按钮17"), Qt::LeftButton);
        QVERIFY(m_his.waitForRequests(2, 5000));
        QSignalSpy doctors(w, &DischargeStatisticsWindow::doctorsLoaded);
        QSignalSpy finished(w, &DischargeStatisticsWindow::statisticsFinished);
        QVERIFY(w->doctorsLoading());
        QVERIFY(w->statisticsRunning());
        delete w;   // returns once both workers have stopped; nothing reaches the deleted window
        QCoreApplication::processEvents();
        QCOMPARE(doctors.count(), 0);
        QCOMPARE(finished.count(), 0);
        m_his.setLatency(0);
    }

};

QTEST_MAIN(DischargeStatisticsWindowTest)
#include "DischargeStatisticsWindowTest.moc"
