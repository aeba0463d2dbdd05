// The income statistics window against the HIS simulator: a report run for a period and the pay.
#include "StatsTestSupport.h"
#include "stats/IncomeStatisticsWindow.h"
#include "ui/MessageBox.h"
#include "ui/charts/ChartView.h"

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

// Drives each statistics window against one simulator and one bench, both started once for all
// slots. The request log is cleared before the steps that read it.
class IncomeStatisticsWindowTest : public QObject {
    Q_OBJECT

private:
    // A temporary directory handed to startStatisticsSimulator, living as long as the test object.
    QTemporaryDir m_run;
    sim::HisSimulator m_his;
    std::unique_ptr<test::TestWorkbench> m_bench;


private slots:
    void initTestCase()
    {
        m_bench = startStatisticsSimulator(m_run, m_his);
        // A null bench fails initTestCase, and QtTest then skips the test slots.
        QVERIFY(m_bench);
    }

    void cleanupTestCase()
    {
        // Stops the simulator once after all slots have run.
        m_his.stop();
    }

    // The window opens at height 317 and grows to 402 only once a run has finished, to make room
    // for the table.
    void incomeStatisticsRunAndPay()
    {
        m_his.clearLog();
        QPointer<IncomeStatisticsWindow> w = new IncomeStatisticsWindow(m_bench->services());
        w->show();
        QVERIFY(QTest::qWaitForWindowActive(w));
        QCOMPARE(w->height(), 317);
        const auto [first, last] = previousMonthDates();
        QCOMPARE(child<QDateEdit>(w, "开始日期框")->date(), first);
        QCOMPARE(child<QDateEdit>(w, "结束日期框")->date(), last);
        // The row boxes start at row 6 with columns 2 and 3, the same defaults the rules test
        // uses, and every computed box and the head count start empty.
        const std::pair<const char*, const char*> initial[] = {
            {"编辑框1", "6"},        {"编辑框2", "2"},       {"编辑框4", "6"},     {"编辑框3", "3"},
            {"药品收入框", ""},       {"基药占比框", "1"},     {"基药补差比框", "0.25"}, {"药品利润框", ""},
            {"纯收入框", ""},         {"人员经费框", "14583.33"}, {"公卫经费框", "16600"}, {"开支框", "40393.48"},
            {"预留款框", ""},         {"上班人数框", ""},       {"绩效结果框", ""}};
        for (const auto& [name, text] : initial) QCOMPARE(child<QLineEdit>(w, name)->text(), QString(text));

        child<QDateEdit>(w, "开始日期框")->setDate(QDate(2018, 5, 1));
        child<QDateEdit>(w, "结束日期框")->setDate(QDate(2018, 5, 31));
        QSignalSpy finished(w, &IncomeStatisticsWindow::statisticsFinished);
        auto* run = child<QPushButton>(w, "按钮16");
        QTest::mouseClick(run, Qt::LeftButton);
        // While a run is under way the button is disabled and relabelled, and the window keeps its
        // height.
        QVERIFY(!run->isEnabled());
        QCOMPARE(run->text(), QString("统计中"));
        QCOMPARE(w->height(), 317);
        QVERIFY(finished.wait(10000));
        QVERIFY(run->isEnabled());
        QCOMPARE(run->text(), QString("统计收入"));
        QCOMPARE(w->height(), 402);

        // The May entries of the fixture, summed per department, then the totals row.
        auto* list = child<QTreeWidget>(w, "超级列表框1");
        QCOMPARE(list->columnCount(), 9);
        QCOMPARE(list->columnWidth(0), 110);
        QCOMPARE(list->columnWidth(1), 68);
        // Four rows: the header behind an empty corner cell, the two departments, then the totals.
        QCOMPARE(list->topLevelItemCount(), 4);
        QCOMPARE(rowTexts(list, 0), (QStringList{"", "西药费", "中药费", "检查费", "化验费", "治疗费", "床位费", "合计", "人次"}));
        QCOMPARE(rowTexts(list, 1), (QStringList{"门诊", "11730.5", "2650.25", "2000", "1370", "1510", "0", "19260.75", "645"}));
        QCOMPARE(rowTexts(list, 2), (QStringList{"住院", "29980.75", "4950", "6500", "3850", "5650", "2080", "53010.75", "89"}));
        QCOMPARE(rowTexts(list, 3), (QStringList{"合计", "41711.25", "7600.25", "8500", "5220", "7160", "2080", "72271.5", "734"}));
        // After a run both row boxes point at row 4, the totals row, so the pay reads its cells
        // from there.
        QCOMPARE(child<QLineEdit>(w, "编辑框1")->text(), QString("4"));
        QCOMPARE(child<QLineEdit>(w, "编辑框4")->text(), QString("4"));

        // Beside the table, a stacked bar a department (the totals row left out), its parts the
        // fee columns (the total and the visits left out).
        const ChartView* chart = w->chart();
        QCOMPARE(chart->data().categories, (std::vector<std::string>{"门诊", "住院"}));
        QCOMPARE(chart->data().series.size(), std::size_t(6));
        QCOMPARE(chart->data().series[0], (ChartSeries{"西药费", {11730.5, 29980.75}}));
        QCOMPARE(chart->data().series[5], (ChartSeries{"床位费", {0, 2080}}));
        // The percentages are shares of the department's own 合计: 11730.5 / 19260.75 is 60.9%, and
        // 2080 / 53010.75 is 3.9%.
        QVERIFY(chart->figures().startsWith(QString("收入构成：门诊：西药费 11730.5（60.9%），中药费 2650.25（13.8%），")));
        QVERIFY(chart->figures().contains(QString("床位费 2080（3.9%），共 53010.75")));

        const auto log = m_his.requests();
        // From opening the window to the end of the run, exactly one request reaches the
        // simulator.
        QCOMPARE(log.size(), std::size_t(1));
        QCOMPARE(q(log[0].method + " " + log[0].path()), QString("POST /chss/Report-ResultAction.do"));
        // These are the Base64 GBK values the rules test expects for the start and end of May.
        QCOMPARE(q(log[0].query("beginTime")), QString("MjAxODA1MDEwMDAwMDA="));
        QCOMPARE(q(log[0].query("endTime")), QString("MjAxODA1MzEyMzU5NTk="));
        QCOMPARE(q(log[0].query("zbr")), QString("1sax7cjLo7rW3MD2"));   // 制表人：周丽
        QCOMPARE(q(log[0].body), QString("fromDtbTxt=20180501+00%3A00%3A00&toDtbTxt=20180531+23%3A59%3A59"));
        QCOMPARE(q(log[0].header("Referer")),
                 q(m_his.base() + "/chss/si/pages/ips/zydoctwork/qydeptreportjiuz.jsp?menuid=1431961679186"));
        QCOMPARE(q(log[0].header("Content-Type")), QString("application/x-www-form-urlencoded"));

        // The pay: first without a usable head count.
        auto* persons = child<QLineEdit>(w, "上班人数框");
        auto* pay = child<QPushButton>(w, "按钮2");
        auto* result = child<QLineEdit>(w, "绩效结果框");
        // Each refused head count must show one 提示 message, move the focus back to the head count
        // box and leave the result empty, while the drug income is already written.
        const std::pair<const char*, const char*> refused[] = {{"", "上班人数不能为空！"}, {"0", "上班人数必须是大于0的数字！"},
                                                               {"五", "上班人数必须是大于0的数字！"}};
        for (const auto& [heads, message] : refused) {
            ScriptedDialogs dialogs;
            persons->setText(heads);
            // Focus is moved elsewhere first, so that its return to the head count box can be
            // seen.
            child<QLineEdit>(w, "基药占比框")->setFocus();
            QTest::mouseClick(pay, Qt::LeftButton);
            QCOMPARE(dialogs.messages().size(), std::size_t(1));
            QCOMPARE(dialogs.lastMessage().text, QString(message));
            QCOMPARE(dialogs.lastMessage().caption, QString("提示"));
            QCOMPARE(QApplication::focusWidget(), persons);
            QCOMPARE(result->text(), QString());
            QCOMPARE(child<QLineEdit>(w, "药品收入框")->text(), QString("49311.5"));
        }
        ScriptedDialogs dialogs;
        persons->setText("5");
        QTest::mouseClick(pay, Qt::LeftButton);
        QVERIFY(dialogs.messages().empty());
        QCOMPARE(child<QLineEdit>(w, "药品收入框")->text(), QString("49311.5"));     // 41711.25 + 7600.25
        QCOMPARE(child<QLineEdit>(w, "药品利润框")->text(), QString("12327.875"));   // × 1 × 0.25
        QCOMPARE(child<QLineEdit>(w, "预留款框")->text(), QString("2168.145"));      // 72271.5 × 0.03
        QCOMPARE(child<QLineEdit>(w, "纯收入框")->text(), QString("22960"));         // 72271.5 − 49311.5
        // (12327.875 + 22960 + 14583.33 + 16600 − 40393.48 − 2168.145) ÷ 5 = 4781.916
        QCOMPARE(result->text(), QString("4781.92"));

        // Another period gives other sums; a new run empties the result.
        child<QDateEdit>(w, "开始日期框")->setDate(QDate(2018, 6, 1));
        child<QDateEdit>(w, "结束日期框")->setDate(QDate(2018, 6, 30));
        QTest::mouseClick(run, Qt::LeftButton);
        // The result is cleared as soon as a new run starts, before that run finishes.
        QCOMPARE(result->text(), QString());
        QVERIFY(finished.wait(10000));
        QCOMPARE(rowTexts(list, 1).mid(0, 2), (QStringList{"门诊", "12000.5"}));
        QCOMPARE(chart->data().series[0].values.at(0), 12000.5);   // the chart follows the new table

        // A period without income: the bars fall to nothing.
        child<QDateEdit>(w, "开始日期框")->setDate(QDate(2001, 1, 1));
        child<QDateEdit>(w, "结束日期框")->setDate(QDate(2001, 1, 2));
        QTest::mouseClick(run, Qt::LeftButton);
        QVERIFY(finished.wait(10000));
        // With no income, both departments stay as categories with zero bars, and a share of a
        // zero total shows as 0%.
        QCOMPARE(chart->data().series[0].values, (std::vector<double>{0, 0}));
        QVERIFY(chart->figures().startsWith(QString("收入构成：门诊：西药费 0（0%）")));

        // Closing and deleting the window must show the main window once more, as counted by the
        // bench.
        const int shown = m_bench->windows.mainWindowShown;
        w->close();
        delete w.data();
        QCOMPARE(m_bench->windows.mainWindowShown, shown + 1);
    }
};

QTEST_MAIN(IncomeStatisticsWindowTest)
#include "IncomeStatisticsWindowTest.moc"
