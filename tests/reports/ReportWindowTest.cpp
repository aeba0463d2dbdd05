// The two report windows driven through their controls against the HIS simulator and the real
// office: fetching a month, the skip question, closing mid-fetch, the edits and totals, the
// imports of real workbooks and the export read back through the office layer.
#include "reports/InpatientReportWindow.h"
#include "reports/OutpatientReportWindow.h"

#include "core/Decimal.h"
#include "core/Settings.h"
#include "core/SettingsFile.h"
#include "office/CompensationImport.h"
#include "ui/CheckResultWindow.h"
#include "ui/ControlNames.h"
#include "ui/MessageBox.h"
#include "ui/charts/ChartView.h"

#include "HeldOffice.h"
#include "TestWorkbench.h"

#include "InvoiceMonth.h"
#include "ReportSimulator.h"
#include "Workbooks.h"

#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

#include <filesystem>
#include <memory>

using namespace ostrel;

namespace {

// Every control name and text in these tests is a Chinese literal, read as UTF-8 into a QString.
QString U(const char* text) { return QString::fromUtf8(text); }
// Looks a child up by object name; it is null when absent, and most callers use it directly, so a
// renamed control crashes the test rather than failing a check.
template <class T> T* find(QWidget* w, const char* name) { return w->findChild<T*>(U(name)); }

// Fires the context-menu item whose text is `item`; a QVERIFY or QFAIL in here records the failure
// but only returns from this helper, so the calling slot runs on.
void trigger(QWidget* w, const char* item)
{
    auto* menu = find<QMenu>(w, "右键菜单");
    QVERIFY(menu);
    for (QAction* a : menu->actions())
        if (a->text() == U(item)) {
            // A disabled action ignores trigger, so a disabled item is made a failure instead of a
            // silent no-op.
            QVERIFY(a->isEnabled());
            a->trigger();
            return;
        }
    QFAIL(item);
}

// The text of a PDF as pdftotext reads it, and its page count as pdfinfo gives it.
QString pdfTool(const char* tool, const QStringList& arguments)
{
    // A tool that runs past 60 seconds or exits nonzero gives an empty string, which then fails
    // the callers' contains checks.
    QProcess process;
    process.start(U(tool), arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0) return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}
// "-layout" keeps the table's columns on their lines; "-" sends the text to standard output.
QString pdfText(const std::string& pdf) { return pdfTool("pdftotext", {"-layout", QString::fromStdString(pdf), "-"}); }
int pdfPages(const std::string& pdf)
{
    const QString info = pdfTool("pdfinfo", {QString::fromStdString(pdf)});
    // Reads the number after "Pages:" in pdfinfo's output; without it the result is −1, which the
    // callers' page checks reject.
    const QRegularExpressionMatch m = QRegularExpression(U("Pages:\\s+(\\d+)")).match(info);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

} // namespace

// Every slot gets a fresh temporary run folder, workbench and logged-in simulator from init, torn
// down in reverse order by cleanup; the office session is shared by the whole case.
class ReportWindowTest : public QObject {
    Q_OBJECT

private:
    // Owns the temporary run folder whose files the settings and workbooks of a slot use.
    std::unique_ptr<test::TempRunFolder> m_run;
    // The workbench whose stubs record the windows and settings pages the report windows ask for.
    std::unique_ptr<test::TestWorkbench> m_bench;
    // The simulator, logged in through the workbench's HIS session.
    std::unique_ptr<sim::HisSimulator> m_his;

    // Each report window is built from these services, so it talks to this slot's simulator and
    // stubs.
    Workbench services() { return m_bench->services(); }

    // The spy is made before the click so a fetchEnded sent at once is not missed; it waits up to
    // two minutes for exactly one end.
    void fetch(InvoiceReportWindow* w, const char* first, const char* last)
    {
        find<QLineEdit>(w, "发票起始_编辑框")->setText(U(first));
        find<QLineEdit>(w, "发票结束_编辑框")->setText(U(last));
        QSignalSpy ended(w, &InvoiceReportWindow::fetchEnded);
        find<QPushButton>(w, "获取数据按钮")->click();
        QTRY_VERIFY_WITH_TIMEOUT(ended.count() == 1, 120000);
    }
    // "导出数据": the office writes on a worker, so the button returns at once; waits for the end.
    static void exportData(InvoiceReportWindow* w)
    {
        find<QPushButton>(w, "导出数据_按钮")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!w->exporting(), 120000);
    }
    // An import button: the office reads on a worker; waits until the outcome is shown.
    static void importWith(InvoiceReportWindow* w, const char* button)
    {
        find<QPushButton>(w, button)->click();
        QTRY_VERIFY_WITH_TIMEOUT(!w->importing(), 120000);
    }
    // The selection is cleared first so the menu actions act on the one given row only.
    static void select(InvoiceReportWindow* w, int row)
    {
        auto* list = find<QTreeWidget>(w, "报表_超级列表框");
        list->clearSelection();
        list->topLevelItem(row)->setSelected(true);
    }
    // Column numbers 2, 3 and 4 point, counted from 1, at the name, total and amount columns that
    // list() writes after its serial column.
    void setColumns(const setting::CompensationSheet& keys, const char* sheet)
    {
        writeSetting(keys.sheet, sheet);
        writeSetting(keys.name, "2");
        writeSetting(keys.total, "3");
        writeSetting(keys.amount, "4");
    }
    // A list as the insurance publishes it: field names, column titles, patients, totals.
    std::string list(const char* file, const char* sheet, const std::vector<std::pair<std::string, std::string>>& people,
                     const std::vector<double>& amounts)
    {
        // Two heading rows (field names, then column titles), one row per person numbered from 1
        // with the total parsed from the report's text, then a totals row holding placeholder
        // numbers.
        test::SheetRows rows{{std::string("序号"), std::string("姓名"), std::string("总费用"), std::string("补偿费用")},
                             {std::string("序号"), std::string("患者姓名"), std::string("住院总费用"), std::string("本次补偿")}};
        for (std::size_t i = 0; i < people.size(); ++i)
            rows.push_back({double(i + 1), people[i].first, std::stod(people[i].second), amounts[i]});
        rows.push_back({std::string("合计"), std::string(" "), 1.0, 1.0});
        const std::string path = m_run->file(file);
        // An empty path means the workbook could not be written; callers check for it.
        if (!test::writeWorkbook(officeSession(), path, sheet, rows)) return {};
        return path;
    }

private slots:
    // One office session for the whole case, shared by every slot and by the windows.
    void initTestCase() { resetOfficeSession(test::installedOffice()); }

    void init()
    {
        m_run = std::make_unique<test::TempRunFolder>();
        m_bench = std::make_unique<test::TestWorkbench>();
        // The simulator logs in through the bench's HIS session, so the windows made from
        // services() use that login; null fails the slot before it starts.
        m_his = test::startReportSimulator(m_bench->his);
        QVERIFY(m_his);
    }

    void cleanup()
    {
        // Torn down in the reverse of the order made in init.
        m_his.reset();
        m_bench.reset();
        m_run.reset();
    }

    void controlsCarryTheirNamesAndTips()
    {
        // The windows read these settings when built: the inpatient serial fields show 30001 and
        // 30300, category "2" shows as 城乡, and the outpatient start shows 60001.
        writeSetting(setting::InpatientFirstSerial, "30001");
        writeSetting(setting::InpatientLastSerial, "30300");
        writeSetting(setting::MedicalCategory, "2");
        writeSetting(setting::OutpatientFirstSerial, "60001");
        InpatientReportWindow in(services());
        OutpatientReportWindow out(services());
        QCOMPARE(in.windowTitle(), U("医院住院发票报表"));
        QCOMPARE(out.windowTitle(), U("医院门诊发票报表"));
        QCOMPARE(find<QLineEdit>(&in, "发票起始_编辑框")->text(), U("30001"));
        QCOMPARE(find<QLineEdit>(&in, "发票结束_编辑框")->text(), U("30300"));
        QCOMPARE(find<QComboBox>(&in, "医疗类别_组合框")->currentText(), U("城乡"));
        QCOMPARE(find<QLineEdit>(&out, "发票起始_编辑框")->text(), U("60001"));
        QCOMPARE(find<QLineEdit>(&in, "发票起始_编辑框")->toolTip(), U("请在此输入本月第一张发票上面的业务流水号"));
        QCOMPARE(find<QPushButton>(&out, "导入补偿数据_按钮")->toolTip(), U("请导入本月的一般门诊补偿公示表"));
        QCOMPARE(find<QComboBox>(&in, "医疗类别_组合框")->toolTip(), U("这里选择选择医疗类别，如医保、农合等"));
        // For both windows each shared control must exist with its object name as accessible
        // description, and every control but a label needs a non-empty accessible name.
        for (QWidget* w : {static_cast<QWidget*>(&in), static_cast<QWidget*>(&out)}) {
            for (const char* name : {"报表_超级列表框", "进度条", "发票起始_编辑框", "发票结束_编辑框", "获取数据按钮",
                                     "导入补偿数据_按钮", "导出数据_按钮", "取数据_透明标签"}) {
                auto* c = find<QWidget>(w, name);
                QVERIFY2(c, name);
                QCOMPARE(c->accessibleDescription(), U(name));
                // A label speaks its text; every other control carries its words.
                if (!qobject_cast<QLabel*>(c)) QVERIFY2(!c->accessibleName().isEmpty(), name);
            }
            QCOMPARE(labelsNotSpeakingTheirText(w), QStringList());
            // Before any fetch the import is disabled while the export is enabled, and the status
            // label is hidden.
            QVERIFY(!find<QPushButton>(w, "导入补偿数据_按钮")->isEnabled());
            QVERIFY(find<QPushButton>(w, "导出数据_按钮")->isEnabled());
            QVERIFY(find<QLabel>(w, "取数据_透明标签")->isHidden());
        }
        QCOMPARE(find<QLineEdit>(&in, "发票起始_编辑框")->accessibleName(), U("起始发票业务流水号"));
        // Only the inpatient window has the assistance import, also disabled at first.
        QVERIFY(!find<QPushButton>(&in, "导入医疗帮扶数据_按钮")->isEnabled());
        QStringList items;
        for (QAction* a : find<QMenu>(&in, "右键菜单")->actions()) items << (a->isSeparator() ? U("-") : a->text());
        // The inpatient menu holds the two amount edits the outpatient menu lacks; separators are
        // written as "-".
        QCOMPARE(items.join(U(",")), U("删除当前数据,-,清空所有数据,-,修改补偿费用,修改帮扶费用,修改患者姓名,-,统计合计,-,核对结果"));
        items.clear();
        for (QAction* a : find<QMenu>(&out, "右键菜单")->actions()) items << (a->isSeparator() ? U("-") : a->text());
        QCOMPARE(items.join(U(",")), U("删除当前数据,-,清空所有数据,-,修改患者姓名,-,统计合计,-,核对结果"));
    }

    // A start of 1005 after an end of 1003 gives one plain message, no request reaches the
    // simulator, and the window is left ready to fetch again.
    void startAfterEndSendsNothing()
    {
        ScriptedDialogs dialogs;
        InpatientReportWindow w(services());
        find<QLineEdit>(&w, "发票起始_编辑框")->setText(U("1005"));
        find<QLineEdit>(&w, "发票结束_编辑框")->setText(U("1003"));
        find<QPushButton>(&w, "获取数据按钮")->click();
        QCOMPARE(dialogs.messages().size(), size_t(1));
        QCOMPARE(dialogs.lastMessage().text, U("错误，发票起始号大于发票结束号，请确认！"));
        QCOMPARE(dialogs.lastMessage().caption, U("提示"));
        QCOMPARE(dialogs.lastMessage().icon, MsgIcon::None);
        QVERIFY(find<QPushButton>(&w, "获取数据按钮")->isEnabled());
        QVERIFY(!w.fetching());
        QVERIFY(m_his->requests().empty());
    }

    void fetchAMonthAndAppendASecondRun()
    {
        ScriptedDialogs dialogs;
        InpatientReportWindow w(services());
        auto* button = find<QPushButton>(&w, "获取数据按钮");
        // The leading zeros are accepted: the first row's serial reads 30001.
        find<QLineEdit>(&w, "发票起始_编辑框")->setText(U("00030001"));
        find<QLineEdit>(&w, "发票结束_编辑框")->setText(U("30030"));
        QSignalSpy ended(&w, &InvoiceReportWindow::fetchEnded);
        button->click();
        // While the fetch runs the list actions wait.
        QVERIFY(w.fetching());
        QVERIFY(!button->isEnabled());
        QVERIFY(!find<QPushButton>(&w, "导出数据_按钮")->isEnabled());
        for (QAction* a : find<QMenu>(&w, "右键菜单")->actions()) QVERIFY(!a->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(ended.count() == 1, 120000);
        // The first argument of fetchEnded is true for a run that reached its end.
        QCOMPARE(ended.at(0).at(0).toBool(), true);

        const auto messages = dialogs.messages();
        QCOMPARE(messages.size(), size_t(2));
        // The simulator fails serial 30018; with no answer scripted the run skips it and goes on,
        // so the 30 serials 30001 to 30030 give 29 rows.
        QCOMPARE(messages[0].text, U("当前发票流水号30018信息返回错误，请检查！\r\n是否跳过当前错误，继续导入相关信息？"));
        QCOMPARE(messages[0].buttons, MsgButtons::YesNo);
        QCOMPARE(messages[1].text, U("恭喜您，获取数据成功，请核对！\r\n如需填写补偿和自付金额，请导入本月补偿公示数据（住院补偿公示表）！"));
        QCOMPARE(messages[1].caption, U("信息："));
        QCOMPARE(messages[1].icon, MsgIcon::Information);
        QCOMPARE(w.rows().size(), size_t(29));
        QCOMPARE(w.rows().front()[0], std::string("1"));
        QCOMPARE(w.rows().front()[22], std::string("30001"));
        QCOMPARE(find<QTreeWidget>(&w, "报表_超级列表框")->topLevelItemCount(), 29);
        QCOMPARE(find<QTreeWidget>(&w, "报表_超级列表框")->topLevelItem(28)->text(22), U("30030"));
        QVERIFY(button->isEnabled());
        QVERIFY(find<QPushButton>(&w, "导入补偿数据_按钮")->isEnabled());
        QVERIFY(!find<QPushButton>(&w, "导入医疗帮扶数据_按钮")->isEnabled());
        QVERIFY(find<QLabel>(&w, "取数据_透明标签")->isHidden());
        QCOMPARE(find<QProgressBar>(&w, "进度条")->value(), 0);
        QCOMPARE(readSetting(setting::MedicalCategory), std::string("0"));

        dialogs.clear();
        // The second run appends: 29 + 5 = 34 rows, numbered on from 30.
        fetch(&w, "30031", "30035");
        QCOMPARE(w.rows().size(), size_t(34));
        QCOMPARE(w.rows()[29][0], std::string("30"));
        QCOMPARE(w.rows()[29][22], std::string("30031"));
    }

    void noAtAFailedSerialKeepsLaterRowsOut()
    {
        // Each answer is delayed 20 ms, so later requests can still be pending when No is given;
        // the final check shows none of them lands.
        m_his->setLatency(20);
        ScriptedDialogs dialogs;
        dialogs.answer(MsgAnswer::No);
        InpatientReportWindow w(services());
        fetch(&w, "30001", "30100");
        // No closing message after a stop.
        QCOMPARE(dialogs.messages().size(), size_t(1));
        // No at 30018 stops the run: only 30001 to 30017 arrive, 17 rows.
        QCOMPARE(w.rows().size(), size_t(17));
        QCOMPARE(w.rows().back()[22], std::string("30017"));
        auto* status = find<QLabel>(&w, "取数据_透明标签");
        QCOMPARE(status->text(), U("数据获取中断"));
        QCOMPARE(labelsNotSpeakingTheirText(&w), QStringList());
        QVERIFY(!status->isHidden());
        QVERIFY(find<QPushButton>(&w, "获取数据按钮")->isEnabled());
        // Only a complete run enables the import.
        QVERIFY(!find<QPushButton>(&w, "导入补偿数据_按钮")->isEnabled());
        QVERIFY(find<QPushButton>(&w, "导出数据_按钮")->isEnabled());
        // Nothing arrives later.
        QCoreApplication::processEvents();
        QCOMPARE(find<QTreeWidget>(&w, "报表_超级列表框")->topLevelItemCount(), 17);
    }

    void closingMidFetchEndsItAtOnce()
    {
        // Answers that never come in any test's time: only the abort lets the window go.
        m_his->setLatency(600000);
        ScriptedDialogs dialogs;
        QPointer<OutpatientReportWindow> w = new OutpatientReportWindow(services());
        // With WA_DeleteOnClose the close deletes the window, which the QPointer observes by
        // turning null.
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->show();
        find<QLineEdit>(w, "发票起始_编辑框")->setText(U("60001"));
        find<QLineEdit>(w, "发票结束_编辑框")->setText(U("60400"));
        find<QPushButton>(w, "获取数据按钮")->click();
        // The close happens while eight requests are pending; afterwards no further request is
        // sent, the main window is shown once and no message appears.
        QVERIFY(m_his->waitForRequests(8, 60000));
        w->close();
        QTRY_VERIFY(w.isNull());
        QCOMPARE(m_bench->windows.mainWindowShown, 1);
        QCOMPARE(m_his->requests().size(), size_t(8));
        QVERIFY(dialogs.messages().empty());
    }

    void closingMidImportDoesNotWaitForTheOffice()
    {
        ScriptedDialogs dialogs;
        QPointer<OutpatientReportWindow> w = new OutpatientReportWindow(services());
        w->setAttribute(Qt::WA_DeleteOnClose);
        fetch(w, "60001", "60002");
        setColumns(setting::OutpatientCompensation, "门诊补偿");
        const std::string workbook = list("门诊补偿公示表.xls", "门诊补偿", {{w->rows()[0][3], w->rows()[0][4]}}, {10});
        QVERIFY(!workbook.empty());
        {
            // The office is busy with another job: the import's read has to wait for it.
            test::HeldOffice held(officeSession());
            QVERIFY(held.locked());
            dialogs.clear();
            dialogs.answerFile(QString::fromStdString(workbook));
            find<QPushButton>(w, "导入补偿数据_按钮")->click();
            // Waiting for the file dialog ensures the import has taken its file and is now waiting
            // on the office when the window closes.
            QTRY_COMPARE(dialogs.fileDialogs().size(), size_t(1));
            w->close();
            QTRY_VERIFY(w.isNull());
            QVERIFY2(!held.letGoByItself(), "closing waited for the office read");
        }
        // After the hold ends at the closing brace, the queued jobs are drained so the discarded
        // import has run before the check that it showed no message.
        QVERIFY(test::HeldOffice::waitForJobs(officeSession()));
        QCoreApplication::processEvents();
        QVERIFY(dialogs.messages().empty());
    }

    void closingMidExportStillTellsTheOutcome()
    {
        ScriptedDialogs dialogs;
        QPointer<OutpatientReportWindow> w = new OutpatientReportWindow(services());
        w->setAttribute(Qt::WA_DeleteOnClose);
        fetch(w, "60001", "60003");
        // The folder name holds a semicolon, the separator of the connection text.
        std::filesystem::create_directories(m_run->file("a;b"));
        const std::string out = m_run->file("a;b/门诊.xls");
        dialogs.clear();
        dialogs.answerFile(QString::fromStdString(out));
        find<QPushButton>(w, "导出数据_按钮")->click();
        // The window closes while the worker still writes; the outcome is still shown, with no
        // owner since the window is gone.
        QVERIFY(w->exporting());
        w->close();
        QTRY_VERIFY(w.isNull());
        QTRY_VERIFY_WITH_TIMEOUT(!dialogs.messages().empty(), 120000);
        QCOMPARE(dialogs.lastMessage().text, U("恭喜您，导出成功！"));
        QVERIFY(!dialogs.lastMessage().hadOwner);
        ExcelTable table;
        QVERIFY(table.openWorkbook(excelConnectionText(kAceProvider, out, false)));
        QVERIFY(table.openSheet("select * from [Sheet1$]"));
        // Five rows for three patients, the same count the three-row outpatient export gives
        // below.
        QCOMPARE(table.rowCount(), 5);
        table.closeWorkbook();
    }

    void editsTotalsDeleteAndClear()
    {
        ScriptedDialogs dialogs;
        InpatientReportWindow w(services());
        fetch(&w, "30001", "30005");
        QCOMPARE(w.rows().size(), size_t(5));
        // Name and total are kept before the edits so the expected prompt and self-pay can be
        // built from them.
        const std::string name = w.rows()[0][2], total = w.rows()[0][18];
        select(&w, 0);

        dialogs.clear();
        // A blank answer of three spaces clears compensation and self-pay instead of keeping the
        // old amount.
        dialogs.answerInput(U("   "));
        trigger(&w, "修改补偿费用");
        QCOMPARE(dialogs.inputs().at(0).caption, U("修改补偿费用"));
        QCOMPARE(dialogs.inputs().at(0).prompt, U("请重新输入") + QString::fromStdString(name) + U("补偿费用"));
        QCOMPARE(w.rows()[0][19], std::string());
        QCOMPARE(w.rows()[0][21], std::string());
        dialogs.answerInput(U("50"));
        trigger(&w, "修改帮扶费用");
        dialogs.answerInput(U("300"));
        trigger(&w, "修改补偿费用");
        QCOMPARE(w.rows()[0][19], std::string("300"));
        QCOMPARE(w.rows()[0][20], std::string("50"));
        // Self-pay follows both amounts: total − (300 + 50), in the row and in the list item
        // alike.
        QCOMPARE(w.rows()[0][21], (Decimal::parse(total) - Decimal(350)).text());
        QCOMPARE(find<QTreeWidget>(&w, "报表_超级列表框")->topLevelItem(0)->text(21),
                 QString::fromStdString((Decimal::parse(total) - Decimal(350)).text()));

        // A blank name is refused and the old name stays, while a name with a space inside is kept
        // as entered.
        dialogs.answerInput(U(" "));
        trigger(&w, "修改患者姓名");
        QCOMPARE(w.rows()[0][2], name);
        dialogs.answerInput(U("李 四"));
        trigger(&w, "修改患者姓名");
        QCOMPARE(dialogs.inputs().back().caption, U("修改姓名"));
        QCOMPARE(dialogs.inputs().back().prompt, U("请重新输入患者正确姓名"));
        QCOMPARE(w.rows()[0][2], std::string("李 四"));

        // Made twice, the totals still leave one totals row, six rows in all, whose column 18
        // equals the Decimal sum of the five totals.
        trigger(&w, "统计合计");
        trigger(&w, "统计合计");
        // Totals made again replace the totals row.
        QCOMPARE(w.rows().size(), size_t(6));
        QCOMPARE(w.rows()[5][0], std::string("合计"));
        QCOMPARE(w.rows()[5][2], std::string("5人"));
        Decimal sum;
        for (int r = 0; r < 5; ++r) sum += Decimal::parse(w.rows()[r][18]);
        QCOMPARE(w.rows()[5][18], sum.text());

        // Deleting row 1 renumbers the rest: 1 to 4, then 合计 last.
        select(&w, 1);
        trigger(&w, "删除当前数据");
        QCOMPARE(w.rows().size(), size_t(5));
        QCOMPARE(w.rows()[1][0], std::string("2"));
        QCOMPARE(w.rows()[3][0], std::string("4"));
        QCOMPARE(w.rows()[4][0], std::string("合计"));

        // A second fetch appends behind the totals row and numbers on; totals again leave no gap.
        fetch(&w, "30006", "30007");
        // Four patients and the totals row plus two new rows make seven; the first new row is
        // numbered 5 and the totals row is moved back to the end.
        QCOMPARE(w.rows().size(), size_t(7));
        QCOMPARE(w.rows()[5][0], std::string("5"));
        trigger(&w, "统计合计");
        QStringList numbers;
        for (int r = 0; r < find<QTreeWidget>(&w, "报表_超级列表框")->topLevelItemCount(); ++r)
            numbers << find<QTreeWidget>(&w, "报表_超级列表框")->topLevelItem(r)->text(0);
        QCOMPARE(numbers.join(U(",")), U("1,2,3,4,5,6,合计"));

        trigger(&w, "清空所有数据");
        QVERIFY(w.rows().empty());
        QCOMPARE(find<QTreeWidget>(&w, "报表_超级列表框")->topLevelItemCount(), 0);
        dialogs.clear();
        // With the list empty the totals are refused with a message.
        trigger(&w, "统计合计");
        QCOMPARE(dialogs.lastMessage().text, U("当前无任何数据，无需统计！"));
        QCOMPARE(dialogs.lastMessage().caption, U("提示"));
    }

    void importBothListsMakeTotalsAndExport()
    {
        ScriptedDialogs dialogs;
        // The settings stub fills in the assistance columns, as a user would after answering Yes
        // to the settings question.
        m_bench->windows.onOpenSettings = [&](SettingsPage) {
            setColumns(setting::AssistanceCompensation, "医疗帮扶");
        };
        InpatientReportWindow w(services());
        fetch(&w, "30001", "30012");
        QCOMPARE(w.rows().size(), size_t(12));
        const ReportList fetched = w.rows();

        // Cancel: the message, nothing else.
        dialogs.clear();
        // No file is scripted, so the file dialog gives nothing and only the message follows.
        importWith(&w, "导入补偿数据_按钮");
        QCOMPARE(dialogs.fileDialogs().at(0).title, U("导入住院补偿数据"));
        QCOMPARE(dialogs.fileDialogs().at(0).filter, U("Excel文件（*.xls）|*.xls|所有文件（*.*）|*.*"));
        QCOMPARE(dialogs.lastMessage().text, U("您未导入任何住院补偿数据，请确认！"));
        QCOMPARE(dialogs.lastMessage().caption, U("错误"));
        QCOMPARE(dialogs.lastMessage().icon, MsgIcon::Information);

        // The compensation list pays rows 0, 2 and 5; row 2's sheet total is written differently.
        const std::string compensation = list("住院补偿公示表.xls", "住院补偿",
                                              {{fetched[0][2], fetched[0][18]}, {fetched[2][2], fetched[2][18]},
                                               {fetched[5][2], fetched[5][18]}},
                                              {1000, 833.3, 100.25});
        QVERIFY(!compensation.empty());
        setColumns(setting::InpatientCompensation, "住院补偿");
        dialogs.clear();
        dialogs.answerFile(QString::fromStdString(compensation));
        // The office reads on a worker: the click returns at once and the list waits meanwhile.
        find<QPushButton>(&w, "导入补偿数据_按钮")->click();
        QVERIFY(w.importing());
        QVERIFY(!find<QPushButton>(&w, "导出数据_按钮")->isEnabled());
        for (QAction* a : find<QMenu>(&w, "右键菜单")->actions()) QVERIFY(!a->isEnabled());
        QCOMPARE(w.cursor().shape(), Qt::BusyCursor);
        QTRY_VERIFY_WITH_TIMEOUT(!w.importing(), 120000);
        QCOMPARE(w.cursor().shape(), Qt::ArrowCursor);
        QVERIFY(find<QPushButton>(&w, "导出数据_按钮")->isEnabled());
        QVERIFY(dialogs.messages().empty());
        QCOMPARE(w.rows()[0][19], std::string("1000"));
        // Self-pay is recomputed from the imported amount: total − 1000; row 1, not on the list,
        // stays empty.
        QCOMPARE(w.rows()[0][21], (Decimal::parse(fetched[0][18]) - Decimal(1000)).text());
        QCOMPARE(w.rows()[2][19], std::string("833.3"));
        QCOMPARE(w.rows()[5][19], std::string("100.25"));
        QCOMPARE(w.rows()[1][19], std::string());
        // The assistance import becomes available only after a compensation import.
        QVERIFY(find<QPushButton>(&w, "导入医疗帮扶数据_按钮")->isEnabled());

        // The assistance settings are missing: Yes opens the settings window, then the chosen
        // workbook cannot be read: a clear message and no merge (no compensation amounts land in
        // the assistance column).
        const std::string broken = m_run->file("坏表.xls");
        {
            // Text that is not a workbook, so the office cannot read it.
            std::ofstream(broken, std::ios::binary) << "not a workbook";
        }
        dialogs.clear();
        dialogs.answerFile(QString::fromStdString(broken));
        dialogs.answer(MsgAnswer::Yes);
        importWith(&w, "导入医疗帮扶数据_按钮");
        QCOMPARE(dialogs.messages().size(), size_t(2));
        QCOMPARE(dialogs.messages()[0].text, U("医疗帮扶表名未设置，请到 程序设置 里面设置相关信息！\r\n是否现在立即设置？"));
        QCOMPARE(dialogs.messages()[0].caption, U("错误"));
        QCOMPARE(dialogs.messages()[0].buttons, MsgButtons::YesNo);
        // Yes opened the compensation settings page once; the stub then stored the columns, so the
        // import went on to the unreadable file.
        QCOMPARE(m_bench->windows.settingsPages, std::vector{SettingsPage::Compensation});
        QCOMPARE(dialogs.messages()[1].caption, U("错误"));
        QCOMPARE(dialogs.messages()[1].icon, MsgIcon::Error);
        // The failed read merges nothing: the assistance column stays empty.
        QCOMPARE(w.rows()[0][20], std::string());
        QCOMPARE(w.rows()[2][20], std::string());

        // The assistance list: column 20 and the self-pay again.
        const std::string assistance =
            list("医疗帮扶表.xls", "医疗帮扶", {{fetched[0][2], fetched[0][18]}}, {50});
        QVERIFY(!assistance.empty());
        dialogs.clear();
        dialogs.answerFile(QString::fromStdString(assistance));
        importWith(&w, "导入医疗帮扶数据_按钮");
        QVERIFY(dialogs.messages().empty());
        QCOMPARE(dialogs.fileDialogs().at(0).title, U("导入医疗帮扶数据"));
        QCOMPARE(w.rows()[0][20], std::string("50"));
        // Self-pay takes both amounts off: total − (1000 + 50).
        QCOMPARE(w.rows()[0][21], (Decimal::parse(fetched[0][18]) - Decimal(1050)).text());
        QCOMPARE(w.rows()[2][20], std::string());

        trigger(&w, "统计合计");
        // Twelve patients plus the totals row.
        QCOMPARE(w.rows().size(), size_t(13));

        // Export: cancelled first (the serials are stored all the same), then to a file.
        writeSetting(setting::InpatientFirstSerial, "");
        dialogs.clear();
        exportData(&w);
        QCOMPARE(dialogs.fileDialogs().at(0).title, U("保存住院发票数据"));
        QCOMPARE(dialogs.fileDialogs().at(0).defaultExtension, U("xls"));
        QVERIFY(dialogs.messages().empty());
        QCOMPARE(readSetting(setting::InpatientFirstSerial), std::string("30001"));
        QCOMPARE(readSetting(setting::InpatientLastSerial), std::string("30012"));

        const std::string out = m_run->file("住院发票.xls");
        dialogs.answerFile(QString::fromStdString(out));
        // The office writes on a worker: the click returns at once, the list and its actions wait.
        find<QPushButton>(&w, "导出数据_按钮")->click();
        QVERIFY(w.exporting());
        QVERIFY(!find<QPushButton>(&w, "导出数据_按钮")->isEnabled());
        QVERIFY(!find<QPushButton>(&w, "获取数据按钮")->isEnabled());
        for (QAction* a : find<QMenu>(&w, "右键菜单")->actions()) QVERIFY(!a->isEnabled());
        QCOMPARE(w.cursor().shape(), Qt::BusyCursor);
        QTRY_VERIFY_WITH_TIMEOUT(!w.exporting(), 120000);
        QVERIFY(find<QPushButton>(&w, "导出数据_按钮")->isEnabled());
        QCOMPARE(w.cursor().shape(), Qt::ArrowCursor);
        QCOMPARE(dialogs.lastMessage().text, U("恭喜您，导出成功！"));
        QCOMPARE(dialogs.lastMessage().icon, MsgIcon::Information);

        ExcelTable table;
        QVERIFY(table.openWorkbook(excelConnectionText(kAceProvider, out, false)));
        QVERIFY(table.openSheet("select * from [Sheet1$]"));
        // Two heading rows plus the thirteen rows of the list.
        QCOMPARE(table.rowCount(), 2 + 13);
        table.nextRow();
        QCOMPARE(table.readText(0), U("序号").toStdString());
        for (const ReportRow& row : w.rows()) {
            table.nextRow();
            // All 23 cells of every row, the totals row included, read back as the list's text.
            for (int c = 0; c < 23; ++c) QCOMPARE(table.readText(c), row[c]);
        }
        table.closeWorkbook();

        // An existing file and No: untouched.
        const std::string before = test::readBytes(out);
        dialogs.clear();
        dialogs.answerFile(QString::fromStdString(out));
        dialogs.answer(MsgAnswer::No);
        exportData(&w);
        QCOMPARE(dialogs.lastMessage().text, U("当前文件已经存在，是否需要替换？"));
        QCOMPARE(dialogs.lastMessage().icon, MsgIcon::Question);
        QCOMPARE(test::readBytes(out), before);
    }

    // After an import the check opens: a sheet without a totals row (its last patient is not
    // read), an exact match, a name with a trailing space, a patient not in the report.  The
    // near miss is accepted, the marks follow a deletion, and the lists go to a workbook.
    void checkAfterAnImportAcceptAndExport()
    {
        ScriptedDialogs dialogs;
        InpatientReportWindow w(services());
        fetch(&w, "30001", "30012");
        const ReportList fetched = w.rows();
        // No totals row: the last sheet row, fetched[4], goes unread and its patient counts among
        // the ten uncompensated (1 matched + 1 suggested + 10 = 12).
        test::SheetRows rows{{std::string("序号"), std::string("姓名"), std::string("总费用"), std::string("补偿费用")},
                             {std::string("序号"), std::string("患者姓名"), std::string("住院总费用"), std::string("本次补偿")},
                             {1.0, fetched[0][2], std::stod(fetched[0][18]), 100.0},
                             {2.0, fetched[1][2] + " ", std::stod(fetched[1][18]), 200.5},
                             {3.0, std::string("不在报表"), 10.0, 5.0},
                             {4.0, fetched[4][2], std::stod(fetched[4][18]), 300.0}};
        const std::string path = m_run->file("无合计补偿表.xls");
        QVERIFY(test::writeWorkbook(officeSession(), path, "住院补偿", rows));
        setColumns(setting::InpatientCompensation, "住院补偿");
        dialogs.answerFile(QString::fromStdString(path));
        importWith(&w, "导入补偿数据_按钮");
        QCOMPARE(w.rows()[0][19], std::string("100"));
        QCOMPARE(w.rows()[1][19], std::string());   // the merge itself is unchanged

        CheckResultWindow* check = w.checkWindow();
        QVERIFY(check);
        QVERIFY(check->isVisible());
        QCOMPARE(check->windowTitle(), U("核对结果"));
        auto* counts = find<QLabel>(check, "计数_标签");
        QCOMPARE(counts->text(), U("匹配 1 行，建议 1 行，表中未匹配 1 行，报表未补偿 10 行，未读取 1 行"));
        auto* unread = find<QTreeWidget>(check, "未读取_列表框");
        // 6 is the unread patient's row in the sheet counted from 1 with the two heading rows; the
        // suggestion's 4 below is counted the same way.
        QCOMPARE(unread->topLevelItem(0)->text(0), U("6"));
        QCOMPARE(unread->topLevelItem(0)->text(1), QString::fromStdString(fetched[4][2]));
        auto* suggested = find<QTreeWidget>(check, "建议_列表框");
        QCOMPARE(suggested->topLevelItem(0)->text(0), U("2"));   // the report's 序号
        QCOMPARE(suggested->topLevelItem(0)->text(3), U("4"));   // the sheet row
        using Mark = InvoiceReportWindow::RowMark;
        // The exact match is marked compensated, the trailing-space name is suggested, the rest
        // uncompensated.
        QCOMPARE(w.marks()[0], Mark::Compensated);
        QCOMPARE(w.marks()[1], Mark::Suggested);
        QCOMPARE(w.marks()[2], Mark::Uncompensated);
        QVERIFY(!find<QLabel>(&w, "标记说明_标签")->isHidden());

        find<QPushButton>(check, "接受建议_按钮")->click();
        // Accepting writes the sheet amount and recomputes self-pay; the row's mark turns Accepted
        // and one suggestion moves to matched.
        QCOMPARE(w.rows()[1][19], std::string("200.5"));
        QCOMPARE(w.rows()[1][21], (Decimal::parse(fetched[1][18]) - Decimal::parse("200.5")).text());
        QCOMPARE(w.rows()[0][19], std::string("100"));   // a matched row is never changed
        QCOMPARE(w.marks()[1], Mark::Accepted);
        QCOMPARE(counts->text(), U("匹配 2 行，建议 0 行，表中未匹配 1 行，报表未补偿 10 行，未读取 1 行"));

        // The first row goes: the marks and the check follow the list.
        select(&w, 0);
        trigger(&w, "删除当前数据");
        QCOMPARE(w.marks().size(), size_t(11));
        QCOMPARE(w.marks()[0], Mark::Accepted);
        QCOMPARE(w.marks()[1], Mark::Uncompensated);
        // The deleted row's sheet row becomes unmatched (2), matched drops to 1, and the marks
        // move up one, eleven left.
        QCOMPARE(counts->text(), U("匹配 1 行，建议 0 行，表中未匹配 2 行，报表未补偿 10 行，未读取 1 行"));

        const std::string out = m_run->file("核对结果.xls");
        dialogs.clear();
        dialogs.answerFile(QString::fromStdString(out));
        find<QPushButton>(check, "导出_按钮")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!check->exporting(), 120000);
        QCOMPARE(dialogs.lastMessage().text, U("恭喜您，导出成功！"));
        ExcelTable table;
        QVERIFY(table.openWorkbook(excelConnectionText(kAceProvider, out, false)));
        // One sheet per group, each with as many rows as the counts label shows.
        const std::pair<const char*, int> sheets[] = {{"匹配", 1}, {"建议", 0}, {"表中未匹配", 2}, {"报表未补偿", 10}, {"未读取", 1}};
        for (const auto& [sheet, count] : sheets) {
            QVERIFY(table.openSheet(std::string("select * from [") + sheet + "$]"));
            QCOMPARE(table.rowCount(), count);
        }
        QVERIFY(table.openSheet("select * from [表中未匹配$]"));
        // The first unmatched sheet row is the deleted patient's: sheet row 3, holding his name.
        QCOMPARE(table.readText(0), std::string("3"));
        QCOMPARE(table.readText(1), fetched[0][2]);
        table.closeWorkbook();

        // Again from the context menu, with the same counts.
        check->close();
        // The check window pointer turns null only once the close has been processed, hence the
        // retry.
        QTRY_VERIFY(!w.checkWindow());
        trigger(&w, "核对结果");
        QVERIFY(w.checkWindow());
        QCOMPARE(find<QLabel>(w.checkWindow(), "计数_标签")->text(),
                 U("匹配 1 行，建议 0 行，表中未匹配 2 行，报表未补偿 10 行，未读取 1 行"));

        // The assistance import after the accepted near miss builds on its amount, and its own
        // check takes the window's place.
        const std::string assistance = list("帮扶.xls", "医疗帮扶", {{fetched[1][2], fetched[1][18]}}, {50});
        QVERIFY(!assistance.empty());
        setColumns(setting::AssistanceCompensation, "医疗帮扶");
        dialogs.clear();
        dialogs.answerFile(QString::fromStdString(assistance));
        importWith(&w, "导入医疗帮扶数据_按钮");
        QCOMPARE(w.rows()[0][19], std::string("200.5"));
        QCOMPARE(w.rows()[0][20], std::string("50"));
        QCOMPARE(w.rows()[0][21], (Decimal::parse(fetched[1][18]) - Decimal::parse("250.5")).text());
        QTRY_VERIFY(w.checkWindow());
        QCOMPARE(find<QLabel>(w.checkWindow(), "计数_标签")->text(),
                 U("匹配 1 行，建议 0 行，表中未匹配 0 行，报表未补偿 10 行，未读取 0 行"));
        QCOMPARE(w.marks()[0], Mark::Compensated);
    }

    // One patient billed twice, both totals within the tolerance of his one sheet row: the first
    // acceptance takes the sheet row and the other row's suggestion is withdrawn, greyed with its
    // reason; nothing writes the amount into the second row, and the list changed, the window
    // opened again and the tolerance changed meanwhile by another check keep it so.
    void oneSheetRowPaysOneReportRow()
    {
        ScriptedDialogs dialogs;
        InpatientReportWindow w(services());
        fetch(&w, "30001", "30003");
        // Row 1 is renamed to row 0's name, so one patient appears twice.
        const std::string name = w.rows()[0][2];
        select(&w, 1);
        dialogs.answerInput(QString::fromStdString(name));
        trigger(&w, "修改患者姓名");
        const Decimal first = Decimal::parse(w.rows()[0][18]);
        Decimal gap = first - Decimal::parse(w.rows()[1][18]);
        if (gap.isNegative()) gap = Decimal() - gap;
        // The tolerance is the gap between the two totals plus 1; e.g. totals 500 and 480 give a
        // gap of 20 and a tolerance of 21, so a sheet total of 500.01 is within reach of both.
        writeSetting(setting::CheckTolerance, (gap + Decimal(1)).text());
        const std::string path = list("两次收费.xls", "住院补偿", {{name, (first + Decimal::parse("0.01")).text()}}, {100});
        QVERIFY(!path.empty());
        setColumns(setting::InpatientCompensation, "住院补偿");
        dialogs.answerFile(QString::fromStdString(path));
        importWith(&w, "导入补偿数据_按钮");
        CheckResultWindow* check = w.checkWindow();
        QVERIFY(check);
        // Both report rows are suggested for the one sheet row.
        QCOMPARE(check->result().suggested.size(), size_t(2));

        find<QPushButton>(check, "接受建议_按钮")->click();
        QCOMPARE(w.rows()[0][19], std::string("100"));
        QTreeWidgetItem* withdrawn = find<QTreeWidget>(check, "建议_列表框")->topLevelItem(0);
        QCOMPARE(withdrawn->text(0), U("2"));
        // After the first acceptance the other suggestion (report row 2) is greyed with its reason
        // in column 7, and even a direct acceptSuggestion writes nothing into row 1.
        QCOMPARE(withdrawn->text(7), U("总费用相差在容差内；该表行已被其他报表行采纳"));
        QVERIFY(withdrawn->isDisabled());
        QVERIFY(!find<QPushButton>(check, "接受建议_按钮")->isEnabled());
        check->acceptSuggestion();
        QCOMPARE(w.rows()[1][19], std::string());
        using Mark = InvoiceReportWindow::RowMark;
        QCOMPARE(w.marks()[1], Mark::Uncompensated);

        select(&w, 2);
        trigger(&w, "删除当前数据");
        check->close();
        QTRY_VERIFY(!w.checkWindow());
        trigger(&w, "核对结果");
        check = w.checkWindow();
        QVERIFY(check);
        QVERIFY(find<QTreeWidget>(check, "建议_列表框")->topLevelItem(0)->isDisabled());
        QVERIFY(!find<QPushButton>(check, "接受建议_按钮")->isEnabled());
        QVERIFY2(!find<QPushButton>(check, "重新核对_按钮")->isEnabled(), "an acceptance was made before it opened");

        // With the tolerance 0 the check is made again from the menu; the accepted row 0 stays
        // matched and row 1 stays without an amount.
        writeSetting(setting::CheckTolerance, "0");
        trigger(&w, "核对结果");
        QCOMPARE(check->result().matched.size(), size_t(1));
        QVERIFY(check->result().matched[0].accepted);
        QCOMPARE(check->result().matched[0].reportRow, 0);
        QCOMPARE(w.marks()[0], Mark::Accepted);
        QCOMPARE(w.rows()[1][19], std::string());
    }

    // The chart beside the list shows the month after an import and follows the list: a deleted
    // row, a totals row made again and a cleared list.
    void theChartFollowsTheList()
    {
        ScriptedDialogs dialogs;
        InpatientReportWindow w(services());
        fetch(&w, "30001", "30006");
        const ChartView* chart = w.chart();
        QVERIFY(chart);
        // The chart stays hidden until an import has happened.
        QVERIFY(chart->isHidden());   // nothing imported yet
        const ReportList fetched = w.rows();
        QCOMPARE(fetched.size(), size_t(6));
        // Exported as PDF before an import: the table's pages only, holding the table's numbers.
        const std::string before = m_run->file("导入前.pdf");
        dialogs.answerFile(QString::fromStdString(before));
        exportData(&w);
        QCOMPARE(dialogs.lastMessage().text, U("恭喜您，导出成功！"));
        // The PDF made before any import must hold each row's name, total and serial.
        const QString tableText = pdfText(before);
        for (const ReportRow& row : fetched)
            for (std::size_t column : {std::size_t(2), std::size_t(18), std::size_t(22)})
                QVERIFY2(tableText.contains(QString::fromStdString(row[column])), row[column].c_str());
        const int tablePages = pdfPages(before);
        QVERIFY(tablePages >= 1);
        const std::string path =
            list("图表补偿表.xls", "住院补偿", {{fetched[0][2], fetched[0][18]}, {fetched[1][2], fetched[1][18]}}, {100, 200.5});
        QVERIFY(!path.empty());
        setColumns(setting::InpatientCompensation, "住院补偿");
        dialogs.answerFile(QString::fromStdString(path));
        importWith(&w, "导入补偿数据_按钮");
        QVERIFY(!chart->isHidden());
        // Sums the totals of the fetched rows from a given index; rows 0 and 1 are compensated,
        // 100 + 200.5 = 300.5.
        const auto uncompensated = [&fetched](std::size_t from) {
            Decimal sum;
            for (std::size_t i = from; i < fetched.size(); ++i) sum += Decimal::parse(fetched[i][18]);
            return sum.toDouble();
        };
        const auto amounts = [chart] { return chart->data().series.at(0).values; };
        QCOMPARE(chart->data().categories, (std::vector<std::string>{"已补偿", "建议核对", "未补偿"}));
        QCOMPARE(amounts(), (std::vector<double>{300.5, 0, uncompensated(2)}));
        QVERIFY(chart->figures().startsWith(U("补偿情况：已补偿：300.5；建议核对：0；未补偿：")));

        // After it, the PDF takes the chart on a page of its own after the table.
        const std::string after = m_run->file("导入后.pdf");
        dialogs.answerFile(QString::fromStdString(after));
        exportData(&w);
        // The chart adds exactly one page after the table's pages.
        QCOMPARE(pdfPages(after), tablePages + 1);
        QVERIFY(pdfText(after).contains(U("100")));   // the amount merged into the list

        // The first (compensated) row goes: its amount leaves the chart.
        QSignalSpy redrawn(chart, &ChartView::redrawn);
        select(&w, 0);
        trigger(&w, "删除当前数据");
        // One deletion causes exactly one redraw.
        QCOMPARE(redrawn.count(), 1);
        QCOMPARE(amounts(), (std::vector<double>{200.5, 0, uncompensated(2)}));
        // A totals row made (and made again) is no patient left uncompensated.
        trigger(&w, "统计合计");
        trigger(&w, "统计合计");
        QVERIFY(isTotalsRow(w.rows().back()));
        QCOMPARE(amounts(), (std::vector<double>{200.5, 0, uncompensated(2)}));
        // An uncompensated row goes too.
        select(&w, 4);
        trigger(&w, "删除当前数据");
        QCOMPARE(amounts(), (std::vector<double>{200.5, 0, uncompensated(2) - Decimal::parse(fetched[5][18]).toDouble()}));
        // Cleared: nothing to draw, and the words say so.
        trigger(&w, "清空所有数据");
        QVERIFY(chart->data().empty());
        QCOMPARE(chart->figures(), U("补偿情况：无数据"));
        // The chart's words serve as its accessible help text, beside a fixed name and
        // description.
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(const_cast<ChartView*>(chart));
        QVERIFY(face);
        QCOMPARE(face->text(QAccessible::Help), U("补偿情况：无数据"));
        QCOMPARE(face->text(QAccessible::Name), U("补偿情况图"));
        QCOMPARE(face->text(QAccessible::Description), U("补偿图表"));
    }

    // The simulator's month as a clerk checks it: its county list has missing patients, names
    // with a space or a full-width space, totals 0.5 off, patients of other hospitals and no
    // totals row.  Every group shows, the tolerance brings the near totals in (not the two rows
    // whose name and total both differ), and after every near miss is accepted exactly the rows
    // marked compensated hold an amount.
    void theSimulatorsMonthThroughTheCheck()
    {
        ScriptedDialogs dialogs;   // the serials without an invoice are skipped
        InpatientReportWindow w(services());
        // Index 2 is 城乡, the category the settings test shows for the value "2".
        find<QComboBox>(&w, "医疗类别_组合框")->setCurrentIndex(2);   // 城乡
        fetch(&w, "30001", "30500");
        // The simulator writes its month's lists into the run folder; the .fods list is then
        // stored as .xls for the import.
        QVERIFY(sim::writeInvoiceMonthLists(m_run->path()));
        const std::string path = m_run->file("住院补偿核对表.xls");
        QVERIFY(test::storeAsExcel(officeSession(), m_run->file("住院补偿核对表.fods"), path));
        setColumns(setting::InpatientCompensation, "住院补偿");
        dialogs.clear();
        dialogs.answerFile(QString::fromStdString(path));
        importWith(&w, "导入补偿数据_按钮");
        CheckResultWindow* check = w.checkWindow();
        QVERIFY(check);
        auto* counts = find<QLabel>(check, "计数_标签");
        // Before the tolerance every suggestion is a name form, and the one unread row is because
        // the last row is not a totals row.
        QCOMPARE(counts->text(), U("匹配 289 行，建议 15 行，表中未匹配 11 行，报表未补偿 38 行，未读取 1 行"));
        for (const CheckSuggestion& s : check->result().suggested) QCOMPARE(s.reason, SuggestReason::NameForm);
        QCOMPARE(check->result().unread.at(0).reason, UnreadReason::LastRowNotTotals);

        // Tolerance 0.5 is stored and seven more near totals come in: suggested 15 → 22, unmatched
        // 11 → 4, uncompensated 38 → 31.
        find<QDoubleSpinBox>(check, "容差_数字框")->setValue(0.5);
        find<QPushButton>(check, "重新核对_按钮")->click();
        QCOMPARE(readSetting(setting::CheckTolerance), std::string("0.5"));
        QCOMPARE(counts->text(), U("匹配 289 行，建议 22 行，表中未匹配 4 行，报表未补偿 31 行，未读取 1 行"));
        auto* accept = find<QPushButton>(check, "接受建议_按钮");
        // At most 22 clicks, stopping early once the button turns disabled.
        for (int i = 0; i < 22 && accept->isEnabled(); ++i) accept->click();
        QVERIFY(check->result().suggested.empty());
        // Every suggestion accepted: 289 + 22 = 311 matched, and a new check is no longer offered.
        QCOMPARE(counts->text(), U("匹配 311 行，建议 0 行，表中未匹配 4 行，报表未补偿 31 行，未读取 1 行"));
        QVERIFY(!find<QPushButton>(check, "重新核对_按钮")->isEnabled());
        int paid = 0;
        // Each row holds a compensation amount exactly when it is marked compensated or accepted.
        for (std::size_t i = 0; i < w.rows().size(); ++i) {
            const bool marked = w.marks()[i] == InvoiceReportWindow::RowMark::Compensated ||
                                w.marks()[i] == InvoiceReportWindow::RowMark::Accepted;
            QCOMPARE(!w.rows()[i][19].empty(), marked);
            paid += marked;
        }
        QCOMPARE(paid, 311);
    }

    void outpatientExportOfThreeRows()
    {
        ScriptedDialogs dialogs;
        OutpatientReportWindow w(services());
        // An empty list: no dialog, no message, nothing stored.
        exportData(&w);
        QVERIFY(dialogs.fileDialogs().empty());
        QCOMPARE(readSetting(setting::OutpatientFirstSerial), std::string());

        fetch(&w, "60001", "60003");
        QCOMPARE(w.rows().size(), size_t(3));
        dialogs.clear();
        // The path has no extension, and the workbook is read back at exactly that path.
        const std::string out = m_run->file("门诊发票");
        dialogs.answerFile(QString::fromStdString(out));
        exportData(&w);
        QCOMPARE(dialogs.fileDialogs().at(0).title, U("保存门诊发票数据"));
        QCOMPARE(dialogs.lastMessage().text, U("恭喜您，导出成功！"));
        QCOMPARE(readSetting(setting::OutpatientFirstSerial), std::string("60001"));
        ExcelTable table;
        QVERIFY(table.openWorkbook(excelConnectionText(kAceProvider, out, false)));
        QVERIFY(table.openSheet("select * from [Sheet1$]"));
        // Title, headings and rows 4 to 6, nothing below.
        QCOMPARE(table.rowCount(), 5);
        table.nextRow();
        for (int r = 0; r < 3; ++r) {
            table.nextRow();
            for (int c = 0; c < 8; ++c) QCOMPARE(table.readText(c), w.rows()[r][c]);
            // The blank compensation cell comes back as a single space, not an empty cell.
            QCOMPARE(table.readText(5), std::string(" "));
        }
        table.closeWorkbook();
    }

    void anExportThatCannotBeWrittenSaysSo()
    {
        ScriptedDialogs dialogs;
        OutpatientReportWindow w(services());
        fetch(&w, "60001", "60001");
        dialogs.clear();
        // A folder that does not exist: the export reports an error, never the success message.
        dialogs.answerFile(QString::fromStdString(m_run->file("没有这个文件夹/门诊.xls")));
        exportData(&w);
        QCOMPARE(dialogs.lastMessage().caption, U("错误"));
        QCOMPARE(dialogs.lastMessage().icon, MsgIcon::Error);
        QVERIFY(dialogs.lastMessage().text != U("恭喜您，导出成功！"));
    }
};

QTEST_MAIN(ReportWindowTest)
#include "ReportWindowTest.moc"
