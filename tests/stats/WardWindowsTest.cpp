// The order execution window, the member lookup and their menu items, against the HIS simulator on
// a loopback address with a ward laid out around a fixed day.
#include "HisSimulator.h"
#include "app/Shell.h"
#include "core/AppState.h"
#include "core/Settings.h"
#include "core/SettingsFile.h"
#include "his/HisLogin.h"
#include "app/Services.h"
#include "record/RecordWriterWindow.h"
#include "stats/MemberLookupWindow.h"
#include "stats/OrderExecutionWindow.h"
#include "ui/ControlNames.h"
#include "ui/MessageBox.h"

#include "TestWorkbench.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <memory>
#include <set>
#include <thread>

using namespace ostrel;

namespace {

// The day the simulator's sample ward is laid out around, as a DateTime for the rule functions and
// as a QDate for the date box and the clock.
const DateTime kDay{2026, 3, 10};
const QDate kDate(2026, 3, 10);

// Looks up a control by object name and aborts the run when it is missing, so a renamed control
// fails with its name rather than through a null pointer.
template <class T> T* child(QWidget* w, const char* name)
{
    T* c = w->findChild<T*>(QString::fromUtf8(name));
    if (!c) qFatal("no control %s", name);
    return c;
}

// Reads every cell of one top-level row, left to right. The row must exist, because the item
// pointer is not checked.
QStringList rowOf(QTreeWidget* list, int row)
{
    QStringList cells;
    const QTreeWidgetItem* item = list->topLevelItem(row);
    for (int c = 0; c < list->columnCount(); ++c) cells << item->text(c);
    return cells;
}

// Rows as "number state".
QStringList states(QTreeWidget* list)
{
    // Column 2 holds the inpatient number and column 3 holds the day's state, following the header
    // order checked in initialState.
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out << list->topLevelItem(i)->text(2) + " " + list->topLevelItem(i)->text(3);
    return out;
}

} // namespace

// The simulator and two logged-in sessions are created once in initTestCase and shared by every
// test. Before each test, init resets the latency, the request log and the main-window counter, so
// tests can run in any order.
class WardWindowsTest : public QObject {
    Q_OBJECT

private:
    // The run folder holds the settings that point at the simulator, so it must stay valid for the
    // whole run.
    QTemporaryDir m_run;
    std::unique_ptr<sim::HisSimulator> m_his;
    std::unique_ptr<test::TestWorkbench> m_bench;   // the services of the windows opened directly

    // The program's services with the test's registry: the shell's openers run its menu items,
    // and the registry counts the main window shown again.
    Workbench programServices()
    {
        // Copies the program's services but substitutes the bench's window registry. Windows
        // opened through menus then report to onMenuItem and mainWindowShown, which the tests
        // inspect.
        const Workbench p = workbench();
        return Workbench{p.platform, p.his, p.login, p.settings, p.office, m_bench->windows, p.clock};
    }

    // In-ward requests (REQ-ZA-M-001-00 without a menu id) the simulator has seen.
    int inWardRequests() const
    {
        // Only in-ward list requests are counted; requests that carry a MENUID, as the
        // single-patient query does, are skipped.
        int n = 0;
        for (const auto& r : m_his->requests())
            if (r.query("BUSINESS_REQUEST_ID") == "REQ-ZA-M-001-00" && r.query("MENUID").empty()) ++n;
        return n;
    }

    OrderExecutionWindow* openWindow(QWidget* returnTo = nullptr)
    {
        // The window fetches the in-ward answer when it opens. The spy waits only while opening()
        // reports that the fetch is still running, so a fetch that already finished does not make
        // the wait time out.
        auto* w = new OrderExecutionWindow(m_bench->services(), returnTo);
        w->show();
        QSignalSpy opened(w, &OrderExecutionWindow::opened);
        if (w->opening() && !opened.wait(10000)) qFatal("the in-ward answer did not arrive");
        return w;
    }

    static void runQuery(OrderExecutionWindow* w)
    {
        // The spy exists before query() is called, so a fast finish is not missed. queryRunning is
        // then polled, because the running flag may clear only after the signal.
        QSignalSpy finished(w, &OrderExecutionWindow::queryFinished);
        w->query();
        QVERIFY(finished.wait(10000));
        QTRY_VERIFY(!w->queryRunning());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_run.isValid());
        setRunFolder(m_run.path().toStdString());
        m_his = std::make_unique<sim::HisSimulator>();
        // Every expected state and row below depends on the sample ward being built around kDay.
        m_his->setWard(sim::sampleWard(kDay));
        QVERIFY(m_his->startOnFreeAddress());
        writeSetting(setting::HisHost, m_his->address());
        // The program-wide session in appState serves windows opened through the shell and the
        // direct ordersExecuted and requestInWardAnswer calls, while m_bench has its own session
        // for windows opened directly.
        QVERIFY(networkLogin(appState().his, "doctor01", "his-pass-01").ok);
        readOrganisationCode(appState().his);
        appState().login = LoginRecord{true, "青石镇卫生院", "陈志远"};
        // Registers the shell's window openers, such as the one that windowOpener("医嘱情况") returns
        // later.
        shell::registerBusinessWindows();
        m_bench = std::make_unique<test::TestWorkbench>();
        QVERIFY(networkLogin(m_bench->his, "doctor01", "his-pass-01").ok);
        readOrganisationCode(m_bench->his);
        m_bench->login = appState().login;
        m_bench->clock.setDay(kDate);
        // A menu item chosen in a bench-opened window goes to the shell with the program's
        // services, so it opens the same window the program would.
        m_bench->windows.onMenuItem = [this](const QString& item, QWidget* w) {
            return shell::menuItem(item, w, programServices());
        };
    }

    void cleanupTestCase()
    {
        // Destroys the simulator here, before the remaining members.
        m_his.reset();
    }

    void init()
    {
        // Some tests raise the latency and fill the log, so resetting both here keeps each test's
        // request counts its own.
        m_his->setLatency(0);
        m_his->clearLog();
        m_bench->windows.mainWindowShown = 0;
    }

    void initialState()
    {
        std::unique_ptr<OrderExecutionWindow> w(openWindow());
        QCOMPARE(w->windowTitle(), QString("医嘱执行情况查询"));
        // The date box starts on the bench clock's day, not on the machine's date.
        QCOMPARE(child<QDateEdit>(w.get(), "日期框1")->date(), kDate);   // the clock's day
        QVERIFY(child<QRadioButton>(w.get(), "单选框1")->isChecked());
        QCOMPARE(child<QComboBox>(w.get(), "组合框1")->currentText(), QString("已执行"));
        // In ward mode (单选框1), the number box and its label are hidden and disabled, and the
        // filter combo shows; 单选框2 swaps them.
        QVERIFY(!child<QLineEdit>(w.get(), "编辑框1")->isVisible());
        QVERIFY(!child<QLineEdit>(w.get(), "编辑框1")->isEnabled());
        QVERIFY(!child<QLabel>(w.get(), "标签1")->isVisible());
        QVERIFY(!child<QPushButton>(w.get(), "按钮2")->isVisible());
        QCOMPARE(child<QTreeWidget>(w.get(), "超级列表框1")->topLevelItemCount(), 0);
        QStringList headers;
        auto* list = child<QTreeWidget>(w.get(), "超级列表框1");
        for (int c = 0; c < list->columnCount(); ++c) headers << list->headerItem()->text(c);
        // The order of these headers fixes the column indices that states() and the row checks
        // below rely on.
        QCOMPARE(headers, QStringList({"姓名", "床号", "住院号", "当天医嘱情况", "查询日期", "入院日期", "入院诊断"}));
        // Mode buttons.
        child<QRadioButton>(w.get(), "单选框2")->setChecked(true);
        QVERIFY(child<QLineEdit>(w.get(), "编辑框1")->isVisible());
        QVERIFY(child<QLineEdit>(w.get(), "编辑框1")->isEnabled());
        QVERIFY(child<QLabel>(w.get(), "标签1")->isVisible());
        QVERIFY(!child<QComboBox>(w.get(), "组合框1")->isVisible());
        child<QRadioButton>(w.get(), "单选框1")->setChecked(true);
        QVERIFY(!child<QLineEdit>(w.get(), "编辑框1")->isVisible());
        QVERIFY(child<QComboBox>(w.get(), "组合框1")->isVisible());
    }

    // The ward of the day in the in-ward answer's order (latest admission first), every filter.
    void wardQueryByDayAndFilter()
    {
        std::unique_ptr<OrderExecutionWindow> w(openWindow());
        auto* list = child<QTreeWidget>(w.get(), "超级列表框1");
        auto* filter = child<QComboBox>(w.get(), "组合框1");

        // The filter constants are used directly as combo indices, so they must follow the combo's
        // item order.
        filter->setCurrentIndex(FilterAll);
        runQuery(w.get());
        // Rows keep the order of the in-ward answer rather than any sort by number or state.
        QCOMPARE(states(list), QStringList({"0000020104 无", "0000020103 无", "0000020102 已执行", "0000020101 已执行",
                                            "0000020105 已执行", "0000012345 无", "0000012346 无"}));
        QCOMPARE(rowOf(list, 0), QStringList({"郑小雨", "11", "0000020104", "无", "2026-3-10", "2026-3-10", "小儿支气管炎"}));
        QCOMPARE(child<QLabel>(w.get(), "标签3")->text(), QString("查询完成"));
        QCOMPARE(child<QLabel>(w.get(), "标签4")->text(), QString("共计：7人"));
        QCOMPARE(labelsNotSpeakingTheirText(w.get()), QStringList());

        filter->setCurrentIndex(FilterExecuted);
        runQuery(w.get());
        QCOMPARE(states(list), QStringList({"0000020102 已执行", "0000020101 已执行", "0000020105 已执行"}));
        QCOMPARE(child<QLabel>(w.get(), "标签4")->text(), QString("共计：3人"));

        // The day before: one patient was not admitted yet; "未执行" lists "无" and "未入院".
        child<QDateEdit>(w.get(), "日期框1")->setDate(kDate.addDays(-1));
        // On 3-9, patient 0000020104, admitted on 3-10, reads 未入院. The other patients who were
        // executed on 3-10 read 无 that day, so all five remain under FilterNotExecuted.
        filter->setCurrentIndex(FilterNotExecuted);
        runQuery(w.get());
        QCOMPARE(states(list), QStringList({"0000020104 未入院", "0000020102 无", "0000020105 无", "0000012345 无",
                                            "0000012346 无"}));
        // Column 4 shows the chosen day, not the admission day.
        QCOMPARE(rowOf(list, 0)[4], QString("2026-3-9"));
    }

    void queriesReuseTheInWardAnswerAndReopeningFetchesANewOne()
    {
        std::unique_ptr<OrderExecutionWindow> w(openWindow());
        // Opening fetches the ward once, later queries reuse the stored answer, and a new window
        // fetches it again.
        QCOMPARE(inWardRequests(), 1);
        runQuery(w.get());
        runQuery(w.get());
        QCOMPARE(inWardRequests(), 1);
        w.reset();
        std::unique_ptr<OrderExecutionWindow> again(openWindow());
        QCOMPARE(inWardRequests(), 2);
        QVERIFY(!again->inWardAnswer().empty());
    }

    // A second "查询" while the first runs replaces it: the list holds the second query only.
    void secondQueryReplacesTheRunningOne()
    {
        std::unique_ptr<OrderExecutionWindow> w(openWindow());
        auto* list = child<QTreeWidget>(w.get(), "超级列表框1");
        // With latency set, the first query is still waiting when the second starts; waiting for
        // two more requests makes sure the first one really went out.
        m_his->setLatency(30);
        w->query();
        QVERIFY(m_his->waitForRequests(m_his->requests().size() + 2, 10000));
        // The combo still shows its initial 已执行, so the second query lists only the three executed
        // patients.
        runQuery(w.get());
        QCOMPARE(states(list), QStringList({"0000020102 已执行", "0000020101 已执行", "0000020105 已执行"}));
        QCOMPARE(child<QLabel>(w.get(), "标签4")->text(), QString("共计：3人"));
        // Nothing of the first query arrives late.
        QCoreApplication::processEvents();
        QCOMPARE(list->topLevelItemCount(), 3);

        // Closing while a query runs ends it without waiting for the slow answers.
        w->query();
        QVERIFY(w->queryRunning());
        w.reset();
    }

    // A stopped worker sends nothing more; a stop during a slow answer ends it at once.
    void stoppedRequestsEnd()
    {
        // With a token that is already stopped, ordersExecuted returns false without sending any
        // request.
        std::stop_source stopped;
        stopped.request_stop();
        QVERIFY(!ordersExecuted(appState().his, "0000020101", kDay, stopped.get_token()));
        QVERIFY(m_his->requests().empty());

        // The answer is held back long enough that only the stop can end the worker within the
        // test.
        m_his->setLatency(60000);
        std::stop_source stop;
        std::string answer = "unset";
        // The in-ward request runs on its own thread with the token. After the simulator has
        // received it, the stop is requested, and the empty answer shows the transfer ended early.
        std::thread worker([&] { answer = requestInWardAnswer(appState().his, "0101", stop.get_token()); });
        QVERIFY(m_his->waitForRequests(1, 10000));
        stop.request_stop();
        worker.join();   // would hang for a minute without the stop reaching the transfer
        QCOMPARE(answer, std::string());
    }

    void singlePatient()
    {
        std::unique_ptr<OrderExecutionWindow> w(openWindow());
        auto* list = child<QTreeWidget>(w.get(), "超级列表框1");
        auto* number = child<QLineEdit>(w.get(), "编辑框1");
        child<QRadioButton>(w.get(), "单选框2")->setChecked(true);

        // Empty box.
        {
            // While this object lives, message boxes are recorded instead of shown, so an empty
            // number gives an error message and no request.
            ScriptedDialogs dialogs;
            w->query();
            QCOMPARE(dialogs.lastMessage().text, QString("住院号不能为空！"));
            QCOMPARE(dialogs.lastMessage().caption, QString("错误"));
            QCOMPARE(dialogs.lastMessage().icon, MsgIcon::Error);
        }

        // Full-width digits, padded in the box before the request.
        number->setText("２０１０４");
        // The full-width 20104 is made half-width and padded in the box itself, before the
        // request, as the check right after query() shows.
        QSignalSpy finished(w.get(), &OrderExecutionWindow::queryFinished);
        w->query();
        QCOMPARE(number->text(), QString("0000020104"));
        QVERIFY(finished.wait(10000));
        QCOMPARE(list->topLevelItemCount(), 1);
        QCOMPARE(rowOf(list, 0), QStringList({"郑小雨", "11", "0000020104", "无", "2026-3-10", "2026-3-10", "小儿支气管炎"}));
        QCOMPARE(child<QLabel>(w.get(), "标签3")->text(), QString("查询完成"));
        QCOMPARE(child<QLabel>(w.get(), "标签4")->text(), QString());
        // The single-patient request is recognised by MENUID 1 and the padded number in quotes in
        // its body.
        bool sentPadded = false;
        for (const auto& r : m_his->requests())
            if (r.query("MENUID") == "1" && r.body.find("\"0000020104\"") != std::string::npos) sentPadded = true;
        QVERIFY(sentPadded);

        // A patient who is not found still gives a row, with the number as sent.
        number->setText("123");
        // An unknown number still gives one row: the number as sent, state 无 and the chosen day,
        // with the other cells empty.
        m_his->clearLog();
        runQuery(w.get());
        QCOMPARE(number->text(), QString("0000000123"));
        QCOMPARE(rowOf(list, 0), QStringList({"", "", "0000000123", "无", "2026-3-10", "", ""}));
        // Without an admission id, no bill details request is sent.
        for (const auto& r : m_his->requests())
            QVERIFY2(r.query("BUSINESS_REQUEST_ID") != "REQ-ZB-Q-0011-01", "no bills asked without an admission id");

        // Executed that day.
        number->setText("20101");
        // Patient 20101, once padded, had orders executed on that day.
        runQuery(w.get());
        QCOMPARE(rowOf(list, 0)[3], QString("已执行"));
    }

    void contextMenuAndCopy()
    {
        std::unique_ptr<OrderExecutionWindow> w(openWindow());
        auto* list = child<QTreeWidget>(w.get(), "超级列表框1");
        runQuery(w.get());
        QVERIFY(list->topLevelItemCount() >= 2);
        // The second row is made current so that the copied texts differ from what the first row
        // would give.
        list->setCurrentItem(list->topLevelItem(1));
        auto* menu = child<QMenu>(w.get(), "右键菜单");
        // Actions are found by object name under the menu named 右键菜单.
        const auto action = [menu](const char* name) { return menu->findChild<QAction*>(QString::fromUtf8(name)); };
        QVERIFY(action("复制患者姓名") && action("复制住院号") && action("查此人医嘱"));

        action("复制住院号")->trigger();
        QCOMPARE(QApplication::clipboard()->text(), list->topLevelItem(1)->text(2));
        action("复制患者姓名")->trigger();
        QCOMPARE(QApplication::clipboard()->text(), list->topLevelItem(1)->text(0));
        QApplication::clipboard()->clear();
        list->setFocus();
        // Ctrl+C on the list copies the current patient's name, the same as 复制患者姓名.
        QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), list->topLevelItem(1)->text(0));

        const std::size_t before = m_his->requests().size();
        // 查此人医嘱 switches to single-patient mode with the row's number filled in, but it sends no
        // request and starts no query.
        action("查此人医嘱")->trigger();
        QVERIFY(child<QRadioButton>(w.get(), "单选框2")->isChecked());
        QVERIFY(child<QLineEdit>(w.get(), "编辑框1")->isVisible());
        QCOMPARE(child<QLineEdit>(w.get(), "编辑框1")->text(), list->topLevelItem(1)->text(2));
        QCOMPARE(m_his->requests().size(), before);   // switched, not queried
        QVERIFY(!w->queryRunning());
    }

    // "医嘱情况" from the record writer: the writer hides, and comes back when the query closes.
    void openedFromTheRecordWriter()
    {
        // The writer uses the program's services, so its menu items go through the shell and the
        // registry counts any main window shown.
        auto* writer = new RecordWriterWindow(programServices());
        writer->setAttribute(Qt::WA_DeleteOnClose);
        writer->show();
        QAction* item = writer->findChild<QAction*>("菜单_医嘱执行情况");
        QVERIFY(item);
        item->trigger();
        // The query window is opened by the menu item, so it is found among the top-level windows
        // rather than through a pointer.
        auto* query = QApplication::topLevelWidgets().isEmpty() ? nullptr : [] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* q = qobject_cast<OrderExecutionWindow*>(w)) return q;
            return static_cast<OrderExecutionWindow*>(nullptr);
        }();
        QVERIFY(query);
        QVERIFY(query->isVisible());
        QVERIFY(!writer->isVisible());
        QSignalSpy opened(query, &OrderExecutionWindow::opened);
        QVERIFY(!query->opening() || opened.wait(10000));
        // The QPointer becomes null once the window deletes itself on close, which QTRY_VERIFY
        // polls for.
        QPointer<OrderExecutionWindow> alive(query);
        query->close();
        QTRY_VERIFY(alive.isNull());
        // Closing the query brings the writer back, and the business main window is not shown.
        QVERIFY(writer->isVisible());
        QCOMPARE(m_bench->windows.mainWindowShown, 0);

        // Local edition: refused, nothing opens.
        appState().login.networkEdition = false;
        {
            // In the local edition the menu item only warns, and the flag is restored afterwards
            // for the tests that follow.
            ScriptedDialogs dialogs;
            item->trigger();
            QCOMPARE(dialogs.lastMessage().text, QString("非农卫网络版，无法执行本操作！"));
            QCOMPARE(dialogs.lastMessage().caption, QString("提示"));
            QCOMPARE(dialogs.lastMessage().icon, MsgIcon::Warning);
        }
        appState().login.networkEdition = true;
        for (QWidget* w : QApplication::topLevelWidgets()) QVERIFY(!qobject_cast<OrderExecutionWindow*>(w));
        QVERIFY(writer->isVisible());

        // "编号查询" cancelled: no window, no request.
        {
            // No input answer is scripted, so the number prompt counts as cancelled.
            ScriptedDialogs dialogs;
            m_his->clearLog();
            writer->findChild<QAction*>("菜单_编号查询")->trigger();
            QCOMPARE(dialogs.inputs().size(), std::size_t(1));
            QCOMPARE(dialogs.inputs()[0].prompt, QString("请输入新农合编号查询！"));
            QCOMPARE(dialogs.inputs()[0].caption, QString("查询"));
            QVERIFY(m_his->requests().empty());
        }
        // "编号查询" with a card: the members' window is modal over the writer, which stays.
        {
            ScriptedDialogs dialogs;
            // The card is scripted as the input answer. The members' window runs modal and blocks
            // trigger() until it closes, so a timer inspects it from inside that modal loop.
            dialogs.answerInput(QString("420101002001"));
            QStringList seen;
            QTimer poll;
            connect(&poll, &QTimer::timeout, this, [&] {
                auto* members = qobject_cast<MemberLookupWindow*>(QApplication::activeModalWidget());
                // Rows are read only after the window has finished filling; until then the timer
                // simply fires again.
                if (!members || members->filling()) return;
                auto* list = child<QTreeWidget>(members, "超级列表框1");
                for (int i = 0; i < list->topLevelItemCount(); ++i) seen << list->topLevelItem(i)->text(1);
                QVERIFY(members->isModal());
                QCOMPARE(members->parentWidget(), static_cast<QWidget*>(writer));
                // Rejecting closes the modal window so that trigger() returns.
                members->reject();
            });
            poll.start(10);
            writer->findChild<QAction*>("菜单_编号查询")->trigger();
            QCOMPARE(seen, QStringList({"本人", "配偶", "子", "女"}));
            QVERIFY(writer->isVisible());
        }

        QPointer<RecordWriterWindow> writerAlive(writer);
        ScriptedDialogs dialogs;
        // The Yes answer covers any question the writer asks on close, so the close goes through.
        dialogs.answer(MsgAnswer::Yes);
        writer->close();
        QTRY_VERIFY(writerAlive.isNull());
    }

    // From the main window: closing shows the business main window.
    void openedFromTheMainWindow()
    {
        auto opener = shell::windowOpener("医嘱情况");
        QVERIFY(opener);
        QPointer<QWidget> w = opener(nullptr, programServices());
        QVERIFY(w);
        // Windows from the main-window opener delete themselves on close, and closing one shows
        // the main window exactly once.
        QVERIFY(w->testAttribute(Qt::WA_DeleteOnClose));
        w->close();
        QTRY_VERIFY(w.isNull());
        QCOMPARE(m_bench->windows.mainWindowShown, 1);
    }

    void memberWindows_data()
    {
        // Each row gives a card with the relation and sex names expected in list order; a card
        // without members and an unknown card both give an empty list.
        QTest::addColumn<QString>("card");
        QTest::addColumn<QStringList>("relations");
        QTest::addColumn<QStringList>("sexes");
        QTest::newRow("children") << "420101002001" << QStringList{"本人", "配偶", "子", "女"}
                                  << QStringList{"男", "女", "男", "女"};
        QTest::newRow("elders") << "420101002002" << QStringList{"孙子", "父母", "祖、外祖父母", "兄弟姐妹"}
                                << QStringList{"男", "男", "女", "男"};
        QTest::newRow("others") << "420101002003" << QStringList{"其他", "其他", "08"} << QStringList{"女", "男", "其他"};
        QTest::newRow("no members") << "420101002004" << QStringList{} << QStringList{};
        QTest::newRow("unknown card") << "999" << QStringList{} << QStringList{};
    }

    void memberWindows()
    {
        QFETCH(QString, card);
        QFETCH(QStringList, relations);
        QFETCH(QStringList, sexes);
        // The window starts the lookup on construction, and filled marks its end.
        MemberLookupWindow w(m_bench->services(), card.toStdString());
        QSignalSpy filled(&w, &MemberLookupWindow::filled);
        QVERIFY(filled.wait(10000));
        QCOMPARE(w.windowTitle(), QString("农合信息"));
        auto* list = child<QTreeWidget>(&w, "超级列表框1");
        QStringList gotRelations, gotSexes;
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            gotRelations << list->topLevelItem(i)->text(1);
            gotSexes << list->topLevelItem(i)->text(3);
        }
        QCOMPARE(gotRelations, relations);
        QCOMPARE(gotSexes, sexes);
        // For the first card the whole first row is compared, across all eight columns.
        if (card == "420101002001")
            QCOMPARE(rowOf(list, 0), QStringList({"42010100200101", "本人", "陈光明", "男", "55", "1965-1-1",
                                                  "420101196501010017", "420101002001"}));
    }
};

QTEST_MAIN(WardWindowsTest)
#include "WardWindowsTest.moc"
