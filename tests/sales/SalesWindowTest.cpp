// The sales windows driven through their controls, posting into real table files.
#include "sales/SalesConfirmWindow.h"
#include "sales/SalesFiles.h"
#include "sales/SalesStatisticsWindow.h"
#include "sales/SalesTable.h"
#include "sales/SalesWindow.h"

#include "TestWorkbench.h"
#include "core/Settings.h"
#include "core/SettingsFile.h"
#include "ui/ControlNames.h"
#include "ui/Dates.h"
#include "ui/MessageBox.h"

#include <QComboBox>
#include <QDateEdit>
#include <QPointer>
#include <QDeadlineTimer>
#include <QThread>
#include <QLabel>
#include <QMenu>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <fstream>
#include <memory>

using namespace ostrel;

// Each test function gets its own run folder under m_dir and a new workbench. The account is
// "doctor1", the user is named 张三, the edition is not networked and the clock is fixed on m_day.
class SalesWindowTest : public QObject {
    Q_OBJECT

private:
    // Holds the run folders of all the tests and removes them when the test object is destroyed.
    QTemporaryDir m_dir;
    // Replaced in every init, so no counters or dialog answers carry over from an earlier test.
    std::unique_ptr<test::TestWorkbench> m_bench;
    // The day the window's clock shows: the sales of the tests fall on it.
    const QDate m_day{2026, 3, 5};

    // A label is looked up before a line edit of the same name. A missing control yields a
    // "<missing …>" text, so a comparison fails and shows the name instead of dereferencing null.
    static QString text(QWidget* window, const char* name)
    {
        if (auto* label = window->findChild<QLabel*>(QString::fromUtf8(name))) return label->text();
        if (auto* box = window->findChild<QLineEdit*>(QString::fromUtf8(name))) return box->text();
        return QStringLiteral("<missing %1>").arg(QString::fromUtf8(name));
    }
    static QStringList gridRow(QTableWidget* grid, int row)
    {
        QStringList cells;
        // Reads every column of the row and dereferences each item, so the row must have an item
        // in each column.
        for (int column = 0; column < grid->columnCount(); ++column) cells << grid->item(row, column)->text();
        return cells;
    }
    // Typing the amount and pressing Return is how one sale line is entered into the grid.
    static void typeLine(QLineEdit* entry, const QString& amount)
    {
        QTest::keyClicks(entry, amount);
        QTest::keyClick(entry, Qt::Key_Return);
    }
    // Waits for the fill's worker without delivering its rows to the list.
    static bool workerDone(const SalesStatisticsWindow& window)
    {
        // Waits at most 60 seconds and reports false instead of hanging the run.
        QDeadlineTimer deadline(60000);
        while (!window.fillWorkerDone()) {
            if (deadline.hasExpired()) return false;
            // Only yields the thread and does not process events, so the rows the finished worker
            // queued stay undelivered. The test needs that to start a second fill while they are
            // still on their way.
            QThread::yieldCurrentThread();
        }
        return true;
    }
    Workbench services() { return m_bench->services(); }
    // Today's file for the logged-in account in the non-network edition; the dereference relies on
    // the account giving a path.
    std::string todayPath() const { return *salesFilePath(m_bench->his.account(), false, toDay(m_day)); }
    // receiptNumber counts from 0, so todayReceipt(1) is the first receipt of the day, built as 0.
    QString todayReceipt(int n) const { return QString::fromStdString(receiptNumber(toDay(m_day), n - 1)); }

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        // A subfolder per test function, so tables written by earlier tests never show up in later
        // ones.
        const QString run = m_dir.path() + "/" + QTest::currentTestFunction();
        QDir().mkpath(run + "/mydata");
        setRunFolder(run.toStdString());
        // The password is stored before any window opens a table.
        writeSetting(setting::SalesTablePassword, "sales-test-key");
        m_bench = std::make_unique<test::TestWorkbench>();
        m_bench->his.setAccount("doctor1");
        m_bench->login.displayName = "张三";
        m_bench->login.networkEdition = false;
        // Fixing the day makes the receipt numbers and today's file path predictable.
        m_bench->clock.setDay(m_day);
    }

    void entryKeysBuildTheSale()
    {
        // Collects the message boxes the window raises, so they can be checked without blocking
        // the test.
        ScriptedDialogs dialogs;
        SalesWindow window(services());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* grid = window.findChild<QTableWidget*>("高级表格");
        auto* entry = window.findChild<QLineEdit*>("编辑框3");
        auto* payment = window.findChild<QLineEdit*>("编辑框2");
        QVERIFY(grid && entry && payment);
        // Row 0 is the heading row; sale lines start at row 1.
        QCOMPARE(gridRow(grid, 0), (QStringList{"序号", "价格", "合计"}));
        QCOMPARE(text(&window, "标签3"), todayReceipt(1));

        typeLine(entry, "12.50");
        // The price cell keeps the text as typed ("12.50") while the line total shows 12.5. The
        // entry box is emptied and the new line becomes the current row.
        QCOMPARE(gridRow(grid, 1), (QStringList{"1", "12.50", "12.5"}));
        QVERIFY(entry->text().isEmpty());
        QCOMPARE(grid->currentRow(), 1);
        typeLine(entry, "3");
        typeLine(entry, "abc");
        // A price that is not a number still adds a line, with a total of 0.
        QCOMPARE(gridRow(grid, 3), (QStringList{"3", "abc", "0"}));
        // 12.5 + 3 + 0 = 15.5 is shown in both total labels and put, selected, into the payment
        // box, so typing a payment replaces it. The change is 15.5 − 15.5 = 0.
        QCOMPARE(text(&window, "标签24"), QString("15.5"));
        QCOMPARE(text(&window, "标签10"), QString("15.5"));
        QCOMPARE(payment->text(), QString("15.5"));
        QCOMPARE(payment->selectedText(), QString("15.5"));
        QCOMPARE(text(&window, "标签18"), QString("0"));

        // Up twice to the first line and remove it: the next line takes its place and number.
        QTest::keyClick(entry, Qt::Key_Up);
        QTest::keyClick(entry, Qt::Key_Up);
        QTest::keyClick(entry, Qt::Key_Up);   // stays below the heading row
        QCOMPARE(grid->currentRow(), 1);
        // Deleting row 1 leaves the heading and two lines (3 rows); the lines below are renumbered
        // and the total drops to 3 + 0 = 3.
        QTest::keyClick(entry, Qt::Key_Delete);
        QCOMPARE(grid->rowCount(), 3);
        QCOMPARE(grid->currentRow(), 1);
        QCOMPARE(gridRow(grid, 1), (QStringList{"1", "3", "3"}));
        QCOMPARE(gridRow(grid, 2), (QStringList{"2", "abc", "0"}));
        QCOMPARE(text(&window, "标签24"), QString("3"));
        QTest::keyClick(entry, Qt::Key_Down);
        // The first Down moves to row 2, the last line; the second stays there.
        QTest::keyClick(entry, Qt::Key_Down);
        QCOMPARE(grid->currentRow(), 2);
        QTest::keyClick(entry, Qt::Key_Delete);
        QTest::keyClick(entry, Qt::Key_Delete);
        // With only the heading row left, a further Delete removes nothing.
        QTest::keyClick(entry, Qt::Key_Delete);   // nothing left but the heading row
        QCOMPARE(grid->rowCount(), 1);
        QCOMPARE(gridRow(grid, 0), (QStringList{"序号", "价格", "合计"}));
        QCOMPARE(text(&window, "标签24"), QString("0"));

        // Enter on an empty entry box moves to the payment box and empties it.
        typeLine(entry, "4.2");
        // The first Return added the 4.2 line; this Return on the now empty entry box is what
        // moves the focus.
        QTest::keyClick(entry, Qt::Key_Return);
        QVERIFY(payment->hasFocus());
        QVERIFY(payment->text().isEmpty());
        // With the payment box emptied, the change reads 0 − 4.2 = −4.2; typing 10 makes it 10 −
        // 4.2 = 5.8.
        QCOMPARE(text(&window, "标签18"), QString("-4.2"));
        QTest::keyClicks(payment, "10");
        QCOMPARE(text(&window, "标签18"), QString("5.8"));
        QVERIFY(dialogs.messages().empty());
        // The totals, the change and the receipt number speak what they show now.
        QCOMPARE(labelsNotSpeakingTheirText(&window), QStringList());
    }

    void postingStoresTheSaleAndClearsTheWindow()
    {
        ScriptedDialogs dialogs;
        SalesWindow window(services());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* entry = window.findChild<QLineEdit*>("编辑框3");
        auto* payment = window.findChild<QLineEdit*>("编辑框2");
        typeLine(entry, "12.50");
        payment->setFocus();
        // Everything is selected, so the typed 20 replaces the prefilled 12.5 instead of adding to
        // it; the change becomes 20 − 12.5 = 7.5.
        payment->selectAll();
        QTest::keyClicks(payment, "20");
        QCOMPARE(text(&window, "标签18"), QString("7.5"));
        // Return in the payment box opens the confirmation as a child of the sales window, which
        // is why findChild finds it.
        QTest::keyClick(payment, Qt::Key_Return);

        auto* confirm = window.findChild<SalesConfirmWindow*>();
        QVERIFY(confirm);
        QTRY_VERIFY(confirm->isVisible());
        QCOMPARE(text(confirm, "标签6"), todayReceipt(1));
        QCOMPARE(text(confirm, "标签1"), QString("20"));
        QCOMPARE(text(confirm, "标签2"), QString("7.5"));
        QCOMPARE(labelsNotSpeakingTheirText(confirm), QStringList());
        auto* ok = confirm->findChild<QPushButton*>("按钮_确认入账");
        // The confirm button gets the focus on its own, so Return on it posts the sale.
        QTRY_VERIFY(ok->hasFocus());
        QTest::keyClick(ok, Qt::Key_Return);
        // The confirmation is gone from the window's children once the sale is posted.
        QTRY_VERIFY(!window.findChild<SalesConfirmWindow*>());

        QVERIFY(dialogs.messages().empty());
        const auto rows = SalesTable::readAll(todayPath());
        QVERIFY(rows && rows->size() == 1);
        const auto& r = rows->front();
        QCOMPARE(r[0], std::string("1"));
        QCOMPARE(QString::fromStdString(r[1]), todayReceipt(1));
        // The stored content keeps the price text as typed, "12.50", next to the computed total
        // 12.5.
        QCOMPARE(r[2], std::string("序号&价格&合计&/n1&12.50&12.5&/n"));
        QCOMPARE(r[3], std::string("12.5"));
        QCOMPARE(r[4], std::string("20"));
        QCOMPARE(r[5], std::string("7.5"));
        QCOMPARE(r[6], std::string("12.5"));
        QCOMPARE(r[7], formatDate("yy-mm-dd hh:tt:ss", DateTime{2026, 3, 5, 12, 0, 0}));   // the window's clock
        QCOMPARE(r[8], std::string("张三"));

        // After posting the grid is back to its heading row, the payment box reads "0", the extra
        // box is emptied and the next receipt number is shown.
        QCOMPARE(window.findChild<QTableWidget*>("高级表格")->rowCount(), 1);
        QCOMPARE(text(&window, "标签24"), QString("0"));
        QCOMPARE(text(&window, "标签18"), QString("0"));
        QCOMPARE(payment->text(), QString("0"));
        QVERIFY(text(&window, "编辑框4").isEmpty());
        QCOMPARE(text(&window, "标签3"), todayReceipt(2));
        QCOMPARE(labelsNotSpeakingTheirText(&window), QStringList());
    }

    void closingShowsTheMainWindow()
    {
        ScriptedDialogs dialogs;
        // Allocated on the heap and deleted on close; the QPointer turns null once that deletion
        // has happened.
        auto* window = new SalesWindow(services());
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QPointer<SalesWindow> alive(window);
        QCOMPARE(m_bench->windows.mainWindowShown, 0);
        window->close();
        QTRY_VERIFY(!alive);
        // Closing the sales window shows the main window exactly once.
        QCOMPARE(m_bench->windows.mainWindowShown, 1);
    }

    void refusedAndFailedPostingsKeepTheSale()
    {
        ScriptedDialogs dialogs;
        // The window is never shown here: post() is called directly and reports through its return
        // value.
        SalesWindow window(services());
        auto* entry = window.findChild<QLineEdit*>("编辑框3");
        auto* payment = window.findChild<QLineEdit*>("编辑框2");

        // Nothing on the grid: the total reads "0".
        QVERIFY(!window.post());
        QCOMPARE(dialogs.lastMessage().text, QString("总金额或者付款金额有误，请核对正确后入账！"));
        QCOMPARE(dialogs.lastMessage().caption, QString("错误"));
        QCOMPARE(dialogs.lastMessage().icon, MsgIcon::Warning);
        QCOMPARE(SalesTable::recordCount(todayPath()), std::optional<int>(0));

        // Today's file is not a table any more: the sale stays on the screen.
        typeLine(entry, "8");
        payment->setText("10");
        // Today's file is replaced by plain text, so the append inside post fails.
        std::filesystem::remove(todayPath());
        std::ofstream(todayPath()) << "damaged";
        const QString receipt = text(&window, "标签3");
        QVERIFY(!window.post());
        QCOMPARE(dialogs.lastMessage().text, QString("入账失败"));
        QCOMPARE(dialogs.lastMessage().caption, QString("错误"));
        // Nothing is cleared: the heading and the one line stay, the change stays 10 − 8 = 2, and
        // the receipt number does not advance.
        QCOMPARE(window.findChild<QTableWidget*>("高级表格")->rowCount(), 2);
        QCOMPARE(text(&window, "标签24"), QString("8"));
        QCOMPARE(payment->text(), QString("10"));
        QCOMPARE(text(&window, "标签18"), QString("2"));
        QCOMPARE(text(&window, "标签3"), receipt);

        // Once the file is gone the same sale posts into a new table.
        std::filesystem::remove(todayPath());
        QVERIFY(window.post());
        QCOMPARE(SalesTable::recordCount(todayPath()), std::optional<int>(1));
    }

    void accountThatIsNoFolderIsRefused()
    {
        ScriptedDialogs dialogs;
        // An account naming a parent folder is refused as soon as the window is built. After that
        // post fails too, the line stays on the grid, and no "escape" folder appears beside the
        // run folder.
        m_bench->his.setAccount("../escape");
        SalesWindow window(services());
        QCOMPARE(dialogs.lastMessage().text, QString::fromUtf8(kBadAccountMessage));
        typeLine(window.findChild<QLineEdit*>("编辑框3"), "5");
        QVERIFY(!window.post());
        QCOMPARE(window.findChild<QTableWidget*>("高级表格")->rowCount(), 2);
        QVERIFY(!QFileInfo::exists(QString::fromStdString(runFolder()) + "/escape"));
    }

    void confirmationKeys()
    {
        int posts = 0;
        {
            // Built from the receipt, payment and change texts and a callback that does the
            // posting; here the callback only counts its calls.
            SalesConfirmWindow confirm("YS1-1", "20", "7.5", [&posts] { ++posts; });
            confirm.show();
            QVERIFY(QTest::qWaitForWindowActive(&confirm));
            auto* ok = confirm.findChild<QPushButton*>("按钮_确认入账");
            auto* cancel = confirm.findChild<QPushButton*>("按钮2");
            QTRY_VERIFY(ok->hasFocus());
            QTest::keyClick(ok, Qt::Key_Right);
            QVERIFY(cancel->hasFocus());
            QTest::keyClick(cancel, Qt::Key_Left);
            QVERIFY(ok->hasFocus());
            // Left on the confirm button wraps round to cancel, as Right does.
            QTest::keyClick(ok, Qt::Key_Left);
            QVERIFY(cancel->hasFocus());
            // Return on cancel rejects the dialog without calling the callback.
            QTest::keyClick(cancel, Qt::Key_Return);
            QVERIFY(!confirm.isVisible());
            QCOMPARE(confirm.result(), int(QDialog::Rejected));
            QCOMPARE(posts, 0);
        }
        {
            SalesConfirmWindow confirm("YS1-1", "20", "7.5", [&posts] { ++posts; });
            confirm.show();
            QVERIFY(QTest::qWaitForWindowActive(&confirm));
            // Enter while neither button has the focus closes without posting.
            confirm.setFocus();
            QVERIFY(!confirm.findChild<QPushButton*>("按钮_确认入账")->hasFocus());
            QTest::keyClick(&confirm, Qt::Key_Return);
            QVERIFY(!confirm.isVisible());
            QCOMPARE(posts, 0);
        }
        {
            SalesConfirmWindow confirm("YS1-1", "20", "7.5", [&posts] { ++posts; });
            confirm.show();
            QVERIFY(QTest::qWaitForWindowActive(&confirm));
            // A click on the confirm button accepts the dialog and calls the callback exactly
            // once.
            QTest::mouseClick(confirm.findChild<QPushButton*>("按钮_确认入账"), Qt::LeftButton);
            QVERIFY(!confirm.isVisible());
            QCOMPARE(confirm.result(), int(QDialog::Accepted));
            QCOMPARE(posts, 1);
        }
    }

    void statisticsListsAndTotals()
    {
        ScriptedDialogs dialogs;
        const DateTime today = toDay(m_day);
        const DateTime yesterday = addDays(today, -1);
        // One sale per day, each the first receipt of its day: 12.5 yesterday, 3 today.
        for (const DateTime& day : {yesterday, today}) {
            SaleRecord sale;
            sale.receipt = receiptNumber(day, 0);
            sale.total = day == today ? 3.0f : 12.5f;
            sale.payment = sale.total;
            sale.received = sale.total;
            sale.seller = "张三";
            QVERIFY(SalesTable::append(*salesFilePath("doctor1", false, day), sale));
        }

        SalesStatisticsWindow window(services());
        auto* list = window.findChild<QTreeWidget*>("超级列表框1");
        auto* first = window.findChild<QDateEdit*>("日期框1");
        auto* last = window.findChild<QDateEdit*>("日期框2");
        // Twelve columns, one per cell of a stored sale row.
        QCOMPARE(list->columnCount(), 12);
        // Both days start on the clock's day; the seller is the logged-in user.
        QCOMPARE(first->date(), m_day);
        QCOMPARE(last->date(), m_day);
        QCOMPARE(window.findChild<QComboBox*>("组合框1")->currentText(), QString("张三"));

        // Tomorrow as the last day is refused and lists nothing.
        last->setDate(m_day.addDays(1));
        // A last day after the clock's day is refused with an error icon, and no fill is started.
        window.startFill();
        QCOMPARE(dialogs.lastMessage().text, QString("结束时间不能超过今天，请核对！"));
        QCOMPARE(dialogs.lastMessage().icon, MsgIcon::Error);
        QVERIFY(!window.fillRunning());
        QCOMPARE(list->topLevelItemCount(), 0);

        // A second "统计" replaces the first, even when the first has read everything and its rows
        // are still on their way to the list: no sale is listed twice.
        first->setDate(m_day.addDays(-3));
        last->setDate(m_day);
        window.startFill();
        QVERIFY(workerDone(window));
        // This start comes while the first worker has finished but its rows are still queued.
        window.startFill();
        QTRY_VERIFY(!window.fillRunning());
        // Delivers any rows still queued; two items, not four, shows the replaced fill's rows were
        // dropped.
        QCoreApplication::processEvents();
        QCOMPARE(list->topLevelItemCount(), 2);
        // Both days number their only sale 1, and yesterday's 12.5 sale is listed first.
        QCOMPARE(list->topLevelItem(0)->text(0), QString("1"));
        QCOMPARE(list->topLevelItem(1)->text(0), QString("1"));
        QCOMPARE(list->topLevelItem(0)->text(3), QString("12.5"));

        auto* menu = window.findChild<QMenu*>("菜单");
        QVERIFY(menu);
        const auto actions = menu->actions();
        QCOMPARE(actions.size(), 2);
        // The first menu action appends a totals row: 2 receipts and 12.5 + 3 = 15.5, with the
        // logged-in user as the one who made the count.
        actions[0]->trigger();
        QCOMPARE(list->topLevelItemCount(), 3);
        const QTreeWidgetItem* totals = list->topLevelItem(2);
        QCOMPARE(totals->text(0), QString("合计"));
        QCOMPARE(totals->text(1), QString("2单"));
        QCOMPARE(totals->text(3), QString("15.5"));
        QCOMPARE(totals->text(10), QString("统计人员"));
        QCOMPARE(totals->text(11), QString("张三"));

        // The second action only shows a message; the list keeps its three items.
        actions[1]->trigger();
        QCOMPARE(dialogs.lastMessage().text, QString("超级管理员方可清除，超级管理员功能开发中。"));
        QCOMPARE(list->topLevelItemCount(), 3);

        // A new fill replaces the list, totals row included; starting from today leaves only
        // today's sale.
        window.startFill();
        QTRY_VERIFY(!window.fillRunning());
        first->setDate(m_day);
        window.startFill();
        QTRY_VERIFY(!window.fillRunning());
        QCoreApplication::processEvents();
        QCOMPARE(list->topLevelItemCount(), 1);
        list->clear();
        actions[0]->trigger();
        // With the list empty, the totals action refuses with a hint instead of adding a row.
        QCOMPARE(dialogs.lastMessage().text, QString("当前无任何数据，无需统计！"));
        QCOMPARE(dialogs.lastMessage().caption, QString("提示"));
    }
};

QTEST_MAIN(SalesWindowTest)
#include "SalesWindowTest.moc"
