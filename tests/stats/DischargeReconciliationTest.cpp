// The discharge statistics reconciled with the county's compensation list: a statistics run
// against the HIS simulator, then workbooks made by the real office imported through the window.
#include "StatsTestSupport.h"
#include "../reports/ReportsTestSupport.h"
#include "../reports/Workbooks.h"
#include "HeldOffice.h"
#include "office/CompensationImport.h"
#include "office/ExcelTable.h"
#include "office/OfficeSession.h"
#include "office/WorkbookPdf.h"
#include "stats/DischargeStatisticsWindow.h"
#include "ui/CheckResultWindow.h"
#include "ui/ControlNames.h"
#include "ui/MessageBox.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace ostrel;
using namespace ostrel::testing;
using test::Cell;
using test::Empty;
using test::SheetRows;

namespace {

// Runs an external tool for up to 60 seconds. On a timeout or a nonzero exit code the result is an
// empty string, so callers only have to check for empty text.
QString pdfTool(const char* tool, const QStringList& arguments)
{
    QProcess process;
    process.start(QString::fromUtf8(tool), arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0) return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

int pdfPages(const QString& pdf)
{
    // Reads the number after "Pages:" in the pdfinfo output; gives −1 when the tool fails or
    // prints no such line.
    const QRegularExpressionMatch m = QRegularExpression("Pages:\\s+(\\d+)").match(pdfTool("pdfinfo", {pdf}));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

} // namespace

// The simulator and the office session are started once for all tests. Before each test the column
// settings are rewritten, a new statistics window is made and the May run fills it with three
// patients. The window is destroyed after each test.
class DischargeReconciliationTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_run;
    // Serves the HIS data the statistics window reads; it is stopped in cleanupTestCase.
    sim::HisSimulator m_his;
    std::unique_ptr<test::TestWorkbench> m_bench;
    std::unique_ptr<DischargeStatisticsWindow> m_window;

    DischargeStatisticsWindow* w() { return m_window.get(); }
    QTreeWidget* list() { return child<QTreeWidget>(w(), "超级列表框1"); }

    // The columns are counted from 1 and match the layout workbook() writes: name in column 2
    // (姓名), total in 4 (总费用), amount in 5 (补偿金额).
    void setColumns(const char* sheet)
    {
        const setting::CompensationSheet& keys = compensationKeys(CompensationKind::DischargeStatistics);
        writeSetting(keys.sheet, sheet);
        writeSetting(keys.name, "2");
        writeSetting(keys.total, "4");
        writeSetting(keys.amount, "5");
    }

    // Field names, the column titles, the patients, a totals row: as the insurance publishes it.
    QString workbook(const char* file, const std::vector<std::pair<std::string, double>>& patients)
    {
        SheetRows rows;
        rows.push_back({std::string("序号"), std::string("姓名"), std::string("证件号"), std::string("总费用"),
                        std::string("补偿金额")});
        rows.push_back({std::string("序号"), std::string("患者姓名"), std::string("身份证"), std::string("住院总费用"),
                        std::string("本次补偿")});
        double sum = 0;
        for (std::size_t i = 0; i < patients.size(); ++i) {
            // One row per patient: a serial number from 1, the name, a fixed ID text, the total
            // and 70% of it as the amount; e.g. 2890 gives 2023.
            rows.push_back({double(i + 1), patients[i].first, std::string("420101"), patients[i].second,
                            patients[i].second * 0.7});
            sum += patients[i].second;
        }
        // The totals row at the end holds the sum of the totals and 70% of that sum.
        rows.push_back({std::string("合计"), Empty{}, Empty{}, sum, sum * 0.7});
        const std::string path = m_run.filePath(file).toStdString();
        // On a failed write the result is an empty string, which each caller checks with isEmpty.
        if (!test::writeWorkbook(officeSession(), path, "住院补偿", rows)) return {};
        return QString::fromStdString(path);
    }

    // The May list of 吴海涛: 赵桂兰 2890, 孙丽华 1860.4, 周小宝 980.
    void runMay()
    {
        // The spy is set up before the click, so the finish signal cannot be missed.
        QSignalSpy finished(w(), &DischargeStatisticsWindow::statisticsFinished);
        child<QDateEdit>(w(), "日期框2")->setDate(QDate(2018, 5, 1));
        child<QDateEdit>(w(), "日期框3")->setDate(QDate(2018, 5, 31));
        child<QComboBox>(w(), "组合框1")->setCurrentIndex(1);
        QTest::mouseClick(child<QPushButton>(w(), "按钮17"), Qt::LeftButton);
        QVERIFY(finished.wait(10000));
        QCOMPARE(list()->topLevelItemCount(), 3);
        // The import button is enabled only once the statistics have listed the patients, which is
        // why every test runs May first.
        QVERIFY(child<QPushButton>(w(), "按钮1")->isEnabled());
    }

    // The office reads on a worker: waits until the outcome is shown.
    void import()
    {
        QTest::mouseClick(child<QPushButton>(w(), "按钮1"), Qt::LeftButton);
        // Allows up to two minutes for the office to read the workbook.
        QTRY_VERIFY_WITH_TIMEOUT(!w()->importing(), 120000);
    }

    QStringList names()
    {
        QStringList out;
        // Column 0 holds the patient's name.
        for (int i = 0; i < list()->topLevelItemCount(); ++i) out << list()->topLevelItem(i)->text(0);
        return out;
    }

private slots:
    void initTestCase()
    {
        // Returns null when the simulator cannot be started, hence the check.
        m_bench = startStatisticsSimulator(m_run, m_his);
        QVERIFY(m_bench);
        // Stands in for the settings window: opening it puts the test's column settings back,
        // which missingSettingsAreAskedFor relies on.
        m_bench->windows.onOpenSettings = [this](SettingsPage) { setColumns("住院补偿"); };
        resetOfficeSession(test::installedOffice());
    }

    void init()
    {
        setColumns("住院补偿");
        m_bench->windows.settingsPages.clear();
        m_window = std::make_unique<DischargeStatisticsWindow>(m_bench->services());
        m_window->show();
        // Waits up to 10 seconds for the combo box to be filled with its two entries before the
        // May run selects the second one.
        QTRY_COMPARE_WITH_TIMEOUT(child<QComboBox>(w(), "组合框1")->count(), 2, 10000);
        runMay();
    }

    void cleanup() { m_window.reset(); }

    void cleanupTestCase()
    {
        // The office session is shut down before the simulator is stopped.
        officeSession().shutdown();
        m_his.stop();
    }

    // "导出" as a workbook and as a PDF: the PDF read back holds the list's names and totals, and
    // after the table's pages one page a chart.
    void exportsTheListAsWorkbookAndPdf()
    {
        ScriptedDialogs dialogs;
        // Answers the save dialog with the path, clicks export and waits up to two minutes for
        // exportFinished. The signal must report success and the success message must be shown.
        auto exportTo = [this, &dialogs](const QString& path) {
            QSignalSpy finished(w(), &DischargeStatisticsWindow::exportFinished);
            dialogs.answerFile(path);
            child<QPushButton>(w(), "按钮_导出")->click();
            QVERIFY(finished.wait(120000));
            QCOMPARE(finished.first().first().toBool(), true);
            QCOMPARE(dialogs.lastMessage().text, QString("恭喜您，导出成功！"));
        };
        const QString book = m_run.filePath("出院统计.xls");
        exportTo(book);
        ExcelTable table;
        // Reads the exported workbook back through the ACE provider. Row 0 holds the time range,
        // row 1 the column titles and row 2 the first patient.
        QVERIFY(table.openWorkbook(excelConnectionText(kAceProvider, book.toStdString(), false)));
        QVERIFY(table.openSheet("select * from [Sheet1$]"));
        QCOMPARE(table.readText(0), std::string("统计时间：2018-5-1至2018-5-31"));
        table.nextRow();
        QCOMPARE(table.readText(0), std::string("姓名"));
        table.nextRow();
        QCOMPARE(table.readText(0), list()->topLevelItem(0)->text(0).toStdString());
        QCOMPARE(table.readText(5), list()->topLevelItem(0)->text(5).toStdString());
        table.closeWorkbook();
        // The same workbook printed without charts: the table's pages.
        const std::string plain = m_run.filePath("表格.pdf").toStdString();
        // The same workbook printed without charts gives the number of pages the table alone
        // takes.
        QVERIFY(workbookToPdf(officeSession(), book.toStdString(), plain));

        const QString pdf = m_run.filePath("出院统计.pdf");
        exportTo(pdf);
        const QString text = pdfTool("pdftotext", {"-layout", pdf, "-"});
        for (int row = 0; row < list()->topLevelItemCount(); ++row) {
            QVERIFY2(text.contains(list()->topLevelItem(row)->text(0)), qPrintable(list()->topLevelItem(row)->text(0)));
            QVERIFY2(text.contains(list()->topLevelItem(row)->text(5)), qPrintable(list()->topLevelItem(row)->text(5)));
        }
        QVERIFY(text.contains("出院病人统计"));
        // The exported PDF has exactly two pages more than the table alone.
        QCOMPARE(pdfPages(pdf), pdfPages(QString::fromStdString(plain)) + 2);
    }

    void keepsThePatientsOfTheList()
    {
        // 周小宝's total differs (981), 钱德福 is not on the statistics list.
        const QString path = workbook("may.xls", {{"赵桂兰", 2890}, {"钱德福", 2890}, {"周小宝", 981}, {"孙丽华", 1860.4}});
        QVERIFY(!path.isEmpty());
        ScriptedDialogs dialogs;
        dialogs.answerFile(path);
        import();
        QVERIFY(dialogs.messages().empty());
        QCOMPARE(dialogs.fileDialogs().size(), std::size_t(1));
        QCOMPARE(dialogs.fileDialogs()[0].title, QString("导入住院补偿数据"));
        QCOMPARE(dialogs.fileDialogs()[0].filter, QString("Excel文件（*.xls）|*.xls|所有文件（*.*）|*.*"));
        QCOMPARE(names(), (QStringList{"赵桂兰", "孙丽华"}));
        // Column 9 marks a matched patient with "是".
        QCOMPARE(list()->topLevelItem(0)->text(9), QString("是"));
        QCOMPARE(list()->topLevelItem(1)->text(9), QString("是"));
        // 标签2 counts the matched patients, while 标签1 still counts the three from the statistics
        // run.
        QCOMPARE(child<QLabel>(w(), "标签2")->text(), QString("2人"));
        QCOMPARE(child<QLabel>(w(), "标签1")->text(), QString("3人"));
        // One pair for each of the four patient rows; the two heading rows and the totals row are
        // not counted.
        QCOMPARE(w()->compensationPairs().size(), std::size_t(4));
    }

    void noMatchLeavesAnEmptyList()
    {
        // 赵桂兰's total 2890.5 differs from the listed 2890, so no name and total match and the list
        // is emptied.
        const QString path = workbook("june.xls", {{"张建国", 3560.8}, {"赵桂兰", 2890.5}});
        QVERIFY(!path.isEmpty());
        ScriptedDialogs dialogs;
        dialogs.answerFile(path);
        import();
        QVERIFY(dialogs.messages().empty());
        QCOMPARE(list()->topLevelItemCount(), 0);
        QCOMPARE(child<QLabel>(w(), "标签2")->text(), QString("0人"));
    }

    void cancelledOrUnreadableChangesNothing()
    {
        {
            ScriptedDialogs dialogs;
            // An empty path stands for a cancelled file dialog. The message comes with caption
            // "错误" but an information icon, and the list keeps its three patients.
            dialogs.answerFile(QString());
            import();
            QCOMPARE(dialogs.messages().size(), std::size_t(1));
            QCOMPARE(dialogs.lastMessage().text, QString("您未导入任何住院补偿数据，请确认！"));
            QCOMPARE(dialogs.lastMessage().caption, QString("错误"));
            QCOMPARE(dialogs.lastMessage().icon, MsgIcon::Information);
        }
        QCOMPARE(list()->topLevelItemCount(), 3);
        {
            // A text file with an .xls name cannot be read. The list stays and 标签2 remains empty,
            // because no import finished.
            const QString notAWorkbook = m_run.filePath("notes.xls");
            QFile file(notAWorkbook);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("not a workbook\n");
            file.close();
            ScriptedDialogs dialogs;
            dialogs.answerFile(notAWorkbook);
            import();
            QCOMPARE(dialogs.messages().size(), std::size_t(1));
            QCOMPARE(dialogs.lastMessage().caption, QString("错误"));
            QCOMPARE(dialogs.lastMessage().text,
                     QString::fromUtf8(compensationTexts(CompensationKind::DischargeStatistics).unreadable));
        }
        QCOMPARE(list()->topLevelItemCount(), 3);
        QCOMPARE(child<QLabel>(w(), "标签2")->text(), QString());
    }

    void shippedSampleReconcilesTheMayDischarges()
    {
        // The settings the simulator's network configuration hands out, and its sample list.
        const setting::CompensationSheet& keys = compensationKeys(CompensationKind::DischargeStatistics);
        // The sample puts the name in column 2, the total in 6 and the amount in 9.
        writeSetting(keys.sheet, "住院补偿公示表");
        writeSetting(keys.name, "2");
        writeSetting(keys.total, "6");
        writeSetting(keys.amount, "9");
        ScriptedDialogs dialogs;
        dialogs.answerFile(QString::fromUtf8(OSTREL_SIM_SAMPLE));
        import();
        QVERIFY(dialogs.messages().empty());
        // 周小宝's total was corrected by the county (985), so he drops out.
        QCOMPARE(names(), (QStringList{"赵桂兰", "孙丽华"}));
        QCOMPARE(w()->compensationPairs().size(), std::size_t(6));
    }

    // The check opens after the import; a name with a trailing space is a near miss the clerk
    // accepts, and the patient comes back into the list in his place.
    void theCheckShowsNearMissesAndAcceptingKeepsThePatient()
    {
        // The sheet rows are counted from 1: two heading rows, then 赵桂兰 in row 3, "孙丽华 " in row 4
        // and 钱德福 in row 5. That is why sheetOnly reports row 5.
        const QString path = workbook("may-check.xls", {{"赵桂兰", 2890}, {"孙丽华 ", 1860.4}, {"钱德福", 2890}});
        QVERIFY(!path.isEmpty());
        ScriptedDialogs dialogs;
        dialogs.answerFile(path);
        import();
        QCOMPARE(names(), (QStringList{"赵桂兰"}));   // the reconciliation itself is unchanged
        CheckResultWindow* check = w()->checkWindow();
        QVERIFY(check);
        QCOMPARE(child<QLabel>(check, "计数_标签")->text(),
                 QString("匹配 1 行，建议 1 行，表中未匹配 1 行，报表未补偿 1 行，未读取 0 行"));
        QCOMPARE(check->result().reportOnly.at(0).name, std::string("周小宝"));
        QCOMPARE(check->result().sheetOnly.at(0).sheetRow, 5);
        // Accepting the suggestion puts 孙丽华 back with "是". The match count becomes 2 and no
        // suggestions are left.
        child<QPushButton>(check, "接受建议_按钮")->click();
        QCOMPARE(names(), (QStringList{"赵桂兰", "孙丽华"}));
        QCOMPARE(list()->topLevelItem(1)->text(9), QString("是"));
        QCOMPARE(child<QLabel>(w(), "标签2")->text(), QString("2人"));
        QCOMPARE(child<QLabel>(check, "计数_标签")->text(),
                 QString("匹配 2 行，建议 0 行，表中未匹配 1 行，报表未补偿 1 行，未读取 0 行"));
    }

    void missingSettingsAreAskedFor()
    {
        const QString path = workbook("may2.xls", {{"周小宝", 980}});
        QVERIFY(!path.isEmpty());
        // An empty sheet name makes the import ask before it reads anything.
        writeSetting(compensationKeys(CompensationKind::DischargeStatistics).sheet, "");
        {
            // No: nothing is read.
            ScriptedDialogs dialogs;
            dialogs.answerFile(path);
            // With No, no settings page is opened and the three listed patients stay.
            dialogs.answer(MsgAnswer::No);
            import();
            QCOMPARE(dialogs.messages().size(), std::size_t(1));
            QCOMPARE(dialogs.lastMessage().text,
                     QString("补偿信息表名未设置，请到 程序设置 里面设置相关信息！\r\n是否现在立即设置？"));
            QCOMPARE(dialogs.lastMessage().buttons, MsgButtons::YesNo);
            QVERIFY(m_bench->windows.settingsPages.empty());
            QCOMPARE(list()->topLevelItemCount(), 3);
        }
        {
            // Yes: the settings window (here: the test's stand-in) fills them in and the import goes on.
            ScriptedDialogs dialogs;
            dialogs.answerFile(path);
            dialogs.answer(MsgAnswer::Yes);
            import();
            QCOMPARE(m_bench->windows.settingsPages, std::vector{SettingsPage::Compensation});
            QCOMPARE(names(), (QStringList{"周小宝"}));
            QCOMPARE(child<QLabel>(w(), "标签2")->text(), QString("1人"));
            QCOMPARE(labelsNotSpeakingTheirText(w()), QStringList());
        }
    }

    void closingMidReadDoesNotWaitForTheOffice()
    {
        const QString path = workbook("held.xls", {{"赵桂兰", 2890}});
        QVERIFY(!path.isEmpty());
        ScriptedDialogs dialogs;
        {
            // The office is busy with another job: the import's read has to wait for it.
            test::HeldOffice held(officeSession());
            QVERIFY(held.locked());
            dialogs.answerFile(path);
            QTest::mouseClick(child<QPushButton>(w(), "按钮1"), Qt::LeftButton);
            // Waiting for the file dialog to be answered makes sure the import has started before
            // the window is destroyed.
            QTRY_COMPARE(dialogs.fileDialogs().size(), std::size_t(1));
            // The window is destroyed while its read still waits for the office; the text given to
            // QVERIFY2 names the failure case, that closing waited for the read.
            m_window.reset();
            QVERIFY2(!held.letGoByItself(), "closing waited for the office read");
        }
        // Waits for the queued office jobs to finish so later tests find the session free; the
        // late read raises no message box.
        QVERIFY(test::HeldOffice::waitForJobs(officeSession()));
        QCoreApplication::processEvents();
        QVERIFY(dialogs.messages().empty());
    }
};

QTEST_MAIN(DischargeReconciliationTest)
#include "DischargeReconciliationTest.moc"
#include "core/Settings.h"
