// From template to paper: HIS login and lookup on the simulator, a template saved and applied,
// both records written through the real office, read back cell by cell, and one printed to the
// CUPS-PDF queue.
#include "PrintedJobs.h"
#include "record/RecordArchiveWindow.h"
#include "TestWorkbench.h"
#include "WardSimulator.h"
#include "office/OfficeSession.h"
#include "office/WordDocument.h"
#include "record/PrintWindow.h"
#include "record/RecordWriterWindow.h"
#include "ui/ControlNames.h"
#include "ui/MessageBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <functional>
#include <memory>

using namespace ostrel;
using testing::chinaMs;

namespace {

struct Cell {
    int row, column;
    QString text;
};

// Reads body table 1 and the page head of a written record back through the office layer.
struct ReadBack {
    std::map<std::pair<int, int>, QString> body, head;
};
ReadBack readRecord(const QString& path, const std::vector<Cell>& body, const std::vector<Cell>& head)
{
    ReadBack out;
    WordDocument word;
    word.connect();
    word.openDocument(path.toStdString());
    for (const Cell& c : body)
        out.body[{c.row, c.column}] = QString::fromStdString(word.getCellText(word.application(), 1, c.row, c.column));
    for (const Cell& c : head)
        out.head[{c.row, c.column}] = QString::fromStdString(word.getHeaderCellText(word.application(), c.row, c.column));
    word.closeDocument();
    word.quit();
    return out;
}

// Office cell texts may end with the cell's end mark; compare what the doctor wrote.
QString cellText(QString text)
{
    while (!text.isEmpty() && (text.back() == '\r' || text.back() == '\n' || text.back() == QChar(7))) text.chop(1);
    return text.replace("\r\n", "\n").replace('\r', '\n');
}

// The text of a PDF file as pdftotext reads it; empty when it cannot be read.
QString pdfText(const QString& path)
{
    return QString::fromStdString(ostrel::test::pdfTextOfFile(path.toStdString()));
}

} // namespace

class RecordEndToEndTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_run;
    QTemporaryDir m_data;
    std::unique_ptr<test::TestWorkbench> m_bench;
    std::unique_ptr<sim::HisSimulator> m_his;
    QPointer<RecordWriterWindow> m_window;
    // What each print window showed, in order: title and prompt.
    QStringList m_printWindows;
    // Labels of the print windows that did not speak what they showed (the prompt changes).
    QStringList m_mute;
    std::function<void(PrintWindow*)> m_onPrintWindow;

    RecordWriterWindow* w() { return m_window; }

    // "写病历", then the end of it (the office works on a worker, the print windows follow).
    void writeAndWait()
    {
        QSignalSpy done(w(), &RecordWriterWindow::recordsWritten);
        w()->writeRecords();
        QVERIFY(done.wait(300000));
    }

    // Every modal print window that opens is recorded and handed to m_onPrintWindow.
    void watchPrintWindows()
    {
        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this] {
            auto* window = qobject_cast<PrintWindow*>(QApplication::activeModalWidget());
            // Seen once the name read back from the record is in its prompt.
            if (!window || window->property("seen").toBool() || !window->nameReady()) return;
            window->setProperty("seen", true);
            m_printWindows << window->windowTitle() + "|" + window->findChild<QLabel*>("标签_打印提示信息")->text();
            m_mute << labelsNotSpeakingTheirText(window);
            m_onPrintWindow(window);
        });
        timer->start(50);
    }

private slots:
    void initTestCase()
    {
        const QString built = qEnvironmentVariable("OSTREL_BUILD_DIR") + "/run/";
        for (const char* name : {"入院模板.doc", "出院模板.doc"})
            QVERIFY2(QFile::copy(built + name, m_run.filePath(name)), name);

        setRunFolder(m_run.path().toStdString());
        m_bench = std::make_unique<test::TestWorkbench>();
        m_his = testing::startWardSimulator(m_bench->his, m_data.path(), [](const QString& org) {
            return QJsonArray{QJsonObject{
                {"PATIENTNO", "0000001234"}, {"PATIENTNAME", "王大山"}, {"SEXCODE", "1"}, {"AGE", "30岁"},
                {"BEDNO", "8"}, {"INDATE", chinaMs(12, 8)}, {"OUT_DATE", chinaMs(15, 8)},
                {"CLINICDIAGNOSE", "支气管炎"}, {"ORGCODE", org}}};
        });
        QVERIFY(m_his);
        QVERIFY(!m_bench->his.organisationCode().empty());
        m_bench->login = LoginRecord{true, "青石镇卫生院", "陈志远"};

        m_window = new RecordWriterWindow(m_bench->services());
        QSignalSpy restored(w(), &RecordWriterWindow::restoreFinished);
        QVERIFY(w()->restoreDone() || restored.wait(5000));
        w()->show();
        QVERIFY(QTest::qWaitForWindowActive(w()));
        watchPrintWindows();
    }

    void cleanupTestCase()
    {
        if (m_window) {
            ScriptedDialogs dialogs;
            dialogs.answer(MsgAnswer::Yes);
            w()->close();
            QTRY_VERIFY(m_window.isNull());
        }
        if (m_his) m_his->stop();   // not made when the start-up failed
        officeSession().shutdown();
    }

    void templateAndPatient()
    {
        ScriptedDialogs dialogs;
        dialogs.answerInput(QString("呼吸系统"));
        w()->addCategory();
        QTRY_VERIFY_WITH_TIMEOUT(!w()->templateWorkRunning(), 30000);   // the store answers on a worker
        const std::pair<const char*, const char*> texts[] = {
            {"编辑框8", "咳嗽、咳痰3天"}, {"编辑框19", "患者3天前受凉后出现咳嗽。"}, {"编辑框20", "既往体健。"},
            {"编辑框21", "生于原籍，无烟酒嗜好。"}, {"编辑框22", "模板中的婚育史"}, {"编辑框23", "家族中无类似病史。"},
            {"编辑框24", "37.8"}, {"编辑框25", "88"}, {"编辑框26", "20"}, {"编辑框27", ""},
            {"编辑框28", "神清，双肺呼吸音粗。"}, {"编辑框29", "血常规：白细胞偏高。"}, {"编辑框30", "急性支气管炎"},
            {"编辑框60", "入院后予抗感染治疗。"}, {"编辑框61", "咳嗽消失。"}, {"编辑框62", "急性支气管炎"},
            {"编辑框63", "注意保暖，不适随诊。"}, {"编辑框31", "急支"}};
        for (const auto& [box, text] : texts) w()->setBoxText(box, text);
        w()->findChild<QComboBox*>("组合框3")->setCurrentIndex(0);
        dialogs.answer(MsgAnswer::Yes);   // blood pressure stays empty
        w()->saveAsTemplate();
        QTRY_VERIFY_WITH_TIMEOUT(!w()->templateWorkRunning(), 30000);   // the store answers on a worker
        QCOMPARE(dialogs.lastMessage().text, QString("数据成功保存"));
        for (const auto& [box, text] : texts) w()->setBoxText(box, QString());

        auto* number = w()->findChild<QLineEdit*>("编辑框45");
        number->setText("1234");
        number->setFocus();
        QTest::keyClick(number, Qt::Key_Return);
        QTRY_COMPARE(w()->boxText("编辑框37"), QString("王大山"));   // the lookup answers on a worker
        w()->setBoxText("编辑框50", "湖北恩施");
        w()->setBoxText("编辑框42", "汉族");
        dialogs.answer(MsgAnswer::Yes);
        w()->fillPatientInfo();
        QCOMPARE(w()->boxText("编辑框9"), QString("王大山"));

        const auto items = w()->findChild<QTreeWidget*>("树型框1")->findItems("急支", Qt::MatchExactly | Qt::MatchRecursive);
        QCOMPARE(items.size(), 1);
        w()->applyTemplate(items.first());
        QTRY_VERIFY_WITH_TIMEOUT(!w()->templateWorkRunning(), 30000);   // the store answers on a worker
        QCOMPARE(w()->boxText("编辑框22"), QString("22岁结婚，生1子1女，爱人及子女均健。"));
        QCOMPARE(w()->boxText("编辑框59"),
                 QString("因咳嗽、咳痰3天入院，入院时体查：T37.8℃ P88次/分 R20次/分  神清，双肺呼吸音粗。"));
    }

    void writeBothRecordsInOrder()
    {
        ScriptedDialogs dialogs;
        w()->findChild<QCheckBox*>("选择框1")->setChecked(true);
        w()->findChild<QCheckBox*>("选择框2")->setChecked(true);
        QStringList existing;
        m_onPrintWindow = [&](PrintWindow* window) {
            existing << QString("%1%2").arg(QFile::exists(m_run.filePath("入院记录.doc"))).arg(QFile::exists(m_run.filePath("出院记录.doc")));
            window->findChild<QPushButton*>("按钮_打印取消")->click();
        };
        m_printWindows.clear();
        // The window answers while the office writes: a timer set now fires before the first
        // print window, a tab switches, and a second "写病历" is refused.
        QStringList order;
        QTimer::singleShot(0, this, [&] { order << "timer"; });
        const auto firstPrintWindow = m_onPrintWindow;
        m_onPrintWindow = [&](PrintWindow* window) {
            order << "print";
            firstPrintWindow(window);
        };
        QSignalSpy done(w(), &RecordWriterWindow::recordsWritten);
        w()->writeRecords();
        QVERIFY(w()->writing());
        QVERIFY(!w()->findChild<QPushButton*>("按钮_写病历")->isEnabled());
        auto* tabs = w()->findChild<QTabWidget*>();
        QVERIFY(tabs);
        tabs->setCurrentIndex(1);
        QCOMPARE(tabs->currentIndex(), 1);
        tabs->setCurrentIndex(0);
        w()->writeRecords();   // refused: one writing at a time
        QVERIFY(done.wait(300000));
        QCOMPARE(done.size(), 1);
        QCOMPARE(order, (QStringList{"timer", "print", "print"}));
        QVERIFY(w()->findChild<QPushButton*>("按钮_写病历")->isEnabled());
        QVERIFY(dialogs.messages().empty());
        QCOMPARE(m_printWindows, (QStringList{"入院记录 打印属性|王大山入院记录已写好，确认打印？",
                                              "出院记录 打印属性|王大山出院记录已写好，确认打印？"}));
        QCOMPARE(m_mute, QStringList());
        // The discharge record is written only after the first print window closed.
        QCOMPARE(existing, (QStringList{"10", "11"}));

        const FormTexts pages = w()->pageTexts();
        const auto t = [&](const char* name) { return QString::fromStdString(formText(pages, name)); };
        const std::vector<Cell> admissionBody = {
            {1, 2, t("编辑框9")},   {1, 4, t("编辑框14")}, {2, 2, t("编辑框10")},  {2, 4, t("编辑框15")},
            {3, 2, t("编辑框11")},  {3, 4, t("编辑框16")}, {4, 2, t("编辑框12")},  {4, 4, t("编辑框17")},
            {5, 2, t("编辑框13")},  {5, 4, t("编辑框18")}, {6, 2, t("编辑框8")},   {7, 2, t("编辑框19")},
            {8, 2, t("编辑框20")},  {9, 2, t("编辑框21")}, {10, 1, "婚育史："},    {10, 2, t("编辑框22")},
            {11, 2, t("编辑框23")}, {13, 1, "37.8℃"},      {13, 2, "88次/分"},     {13, 3, "20次/分"},
            {13, 4, "mmHg"},        {14, 1, t("编辑框28")}, {16, 2, t("编辑框29")}, {17, 3, t("编辑框30")},
            {18, 4, "陈志远"}};
        const std::vector<Cell> admissionHead = {{1, 2, "青石镇卫生院"}, {3, 2, "王大山"}, {3, 4, "男"},
                                                 {3, 6, "30岁"}, {3, 8, "8"}, {3, 10, "0000001234"}};
        ReadBack in = readRecord(m_run.filePath("入院记录.doc"), admissionBody, admissionHead);
        for (const Cell& c : admissionBody) QCOMPARE(cellText(in.body[{c.row, c.column}]), c.text);
        for (const Cell& c : admissionHead) QCOMPARE(cellText(in.head[{c.row, c.column}]), c.text);
        QCOMPARE(t("编辑框16"), QString("2015/12/12 8:0"));

        const std::vector<Cell> dischargeBody = {
            {1, 2, "王大山"},        {1, 4, "2015/12/12 8:0"}, {2, 2, "30岁"},         {2, 4, "2015/12/15 8:0"},
            {3, 2, "男"},            {3, 4, "3"},              {4, 2, "急性支气管炎"}, {5, 2, t("编辑框59")},
            {6, 2, t("编辑框60")},   {7, 2, t("编辑框61")},    {8, 2, t("编辑框62")},  {9, 2, t("编辑框63")},
            {10, 4, "陈志远"}};
        const std::vector<Cell> dischargeHead = {{1, 2, "青石镇卫生院"}, {3, 2, "王大山"}, {3, 4, "男"},
                                                 {3, 6, "30岁"}, {3, 8, "8"}, {3, 10, "0000001234"}};
        ReadBack out = readRecord(m_run.filePath("出院记录.doc"), dischargeBody, dischargeHead);
        for (const Cell& c : dischargeBody) QCOMPARE(cellText(out.body[{c.row, c.column}]), c.text);
        for (const Cell& c : dischargeHead) QCOMPARE(cellText(out.head[{c.row, c.column}]), c.text);

        // Each record has its PDF copy beside it, with this patient's pages in it.
        const QString admissionPdf = pdfText(m_run.filePath("入院记录.pdf"));
        QVERIFY2(admissionPdf.contains("王大山") && admissionPdf.contains("急性支气管炎"), qPrintable(admissionPdf));
        QVERIFY(admissionPdf.contains("婚育史"));
        const QString dischargePdf = pdfText(m_run.filePath("出院记录.pdf"));
        QVERIFY2(dischargePdf.contains("王大山") && dischargePdf.contains("注意保暖"), qPrintable(dischargePdf));
        QVERIFY(!dischargePdf.contains("婚育史"));
        // Readable like the record itself, not only by the writer.
        QCOMPARE(QFileInfo(m_run.filePath("入院记录.pdf")).permissions(), QFileInfo(m_run.filePath("入院记录.doc")).permissions());
    }

    void failedWritingOffersNoPrint()
    {
        // Without its template the discharge record cannot be written: the doctor is told, no print
        // window offers the older record, and the older PDF copy does not stay beside it.
        ScriptedDialogs dialogs;
        QVERIFY(QFile::exists(m_run.filePath("出院记录.pdf")));
        QVERIFY(QFile::rename(m_run.filePath("出院模板.doc"), m_run.filePath("出院模板.away")));
        w()->findChild<QCheckBox*>("选择框1")->setChecked(false);
        w()->findChild<QCheckBox*>("选择框2")->setChecked(true);
        m_onPrintWindow = [](PrintWindow* window) { window->findChild<QPushButton*>("按钮_打印取消")->click(); };
        m_printWindows.clear();
        writeAndWait();
        QVERIFY(QFile::rename(m_run.filePath("出院模板.away"), m_run.filePath("出院模板.doc")));
        QVERIFY(m_printWindows.isEmpty());
        QCOMPARE(dialogs.messages().size(), size_t(1));
        QCOMPARE(dialogs.lastMessage().text, QString("出院记录写入失败，请检查办公软件和病历模板后重试！"));
        QCOMPARE(dialogs.lastMessage().caption, QString("错误"));
        QVERIFY(!QFile::exists(m_run.filePath("出院记录.pdf")));
        QVERIFY(w()->findChild<QPushButton*>("按钮_写病历")->isEnabled());
    }

    void emptyHistoryRemovesRowTen()
    {
        ScriptedDialogs dialogs;
        w()->setBoxText("编辑框22", QString());
        w()->findChild<QCheckBox*>("选择框1")->setChecked(true);
        w()->findChild<QCheckBox*>("选择框2")->setChecked(false);
        m_onPrintWindow = [](PrintWindow* window) { window->findChild<QPushButton*>("按钮_打印取消")->click(); };
        writeAndWait();
        // Row 10 went away: the family history and the vital signs moved up one row.
        const std::vector<Cell> moved = {{10, 2, w()->boxText("编辑框23")}, {12, 4, "mmHg"}, {9, 2, w()->boxText("编辑框21")}};
        ReadBack in = readRecord(m_run.filePath("入院记录.doc"), moved, {});
        for (const Cell& c : moved) QCOMPARE(cellText(in.body[{c.row, c.column}]), c.text);
    }

    void printToThePdfQueue()
    {
        ScriptedDialogs dialogs;
        const int lastJob = ostrel::test::lastJobId("PDF");
        m_onPrintWindow = [](PrintWindow* window) {
            auto* list = window->findChild<QComboBox*>("组合框_打印机名称");
            const int pdf = list->findText("PDF");
            QVERIFY(pdf >= 0);
            window->choosePrinter(pdf);
            window->findChild<QPushButton*>("按钮_打印确认")->click();
        };
        w()->findChild<QCheckBox*>("选择框1")->setChecked(true);
        w()->findChild<QCheckBox*>("选择框2")->setChecked(false);
        m_printWindows.clear();
        w()->printRecords();
        QCOMPARE(m_printWindows, QStringList{"入院记录 打印属性|王大山打印已写好的入院记录，确认打印？"});
        QCOMPARE(w()->patientInfo().print.printMode, 0);

        // The queue received this patient's admission record and made a PDF of that job, page
        // for page as the copy beside the record.
        std::string why;
        const auto job = ostrel::test::waitForPrintedJob("PDF", lastJob, std::chrono::seconds(90), why);
        QVERIFY2(job, why.c_str());
        const QString sent = QString::fromStdString(ostrel::test::pdfTextOfBytes(job->document));
        QVERIFY2(sent.contains("王大山"), qPrintable(sent));
        QVERIFY(sent.contains("入院记录"));
        QCOMPARE(ostrel::test::pdfPageCount(job->output),
                 ostrel::test::pdfPageCount(m_run.filePath("入院记录.pdf").toStdString()));
    }

    // The next patient's record overwrites 入院记录.doc; the first patient's stays in the archive,
    // is found in "病历档案" and prints again to the PDF queue.
    void twoPatientsAreKeptAndPrintAgain()
    {
        ScriptedDialogs dialogs;
        m_onPrintWindow = [](PrintWindow* window) { window->findChild<QPushButton*>("按钮_打印取消")->click(); };
        w()->setBoxText("编辑框22", QString("月经史正常"));
        w()->findChild<QCheckBox*>("选择框1")->setChecked(true);
        w()->findChild<QCheckBox*>("选择框2")->setChecked(false);
        w()->setBoxText("编辑框_姓名", QString("李小红"));
        w()->setBoxText("编辑框_住院号", QString("0000005678"));
        writeAndWait();
        QVERIFY(dialogs.messages().empty());
        QVERIFY(pdfText(m_run.filePath("入院记录.pdf")).contains("李小红"));

        auto* archive = new RecordArchiveWindow(m_bench->services(), w());
        QSignalSpy listed(archive, &RecordArchiveWindow::listed);
        QVERIFY(listed.wait(60000));
        auto* list = archive->findChild<QTreeWidget*>("列表_档案");
        QStringList names;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            names << list->topLevelItem(i)->text(2) + list->topLevelItem(i)->text(3) + list->topLevelItem(i)->text(5);
        // Newest first: 李小红's admission, then 王大山's records (the admission written twice).
        QCOMPARE(names, (QStringList{"李小红入院记录完好", "王大山入院记录完好", "王大山出院记录完好", "王大山入院记录完好"}));

        const int lastJob = ostrel::test::lastJobId("PDF");
        list->setCurrentItem(list->topLevelItem(1));
        auto* printers = archive->findChild<QComboBox*>("组合框_打印机");
        QVERIFY(printers->findText("PDF") >= 0);
        printers->setCurrentIndex(printers->findText("PDF"));
        QSignalSpy printed(archive, &RecordArchiveWindow::printed);
        archive->printAgain();
        QVERIFY(printed.wait(120000));
        QCOMPARE(printed.first().first().toBool(), true);
        std::string why;
        const auto job = ostrel::test::waitForPrintedJob("PDF", lastJob, std::chrono::seconds(90), why);
        QVERIFY2(job, why.c_str());
        const QString sent = QString::fromStdString(ostrel::test::pdfTextOfBytes(job->document));
        QVERIFY2(sent.contains("王大山") && !sent.contains("李小红"), qPrintable(sent));
        delete archive;
    }
};

QTEST_MAIN(RecordEndToEndTest)
#include "RecordEndToEndTest.moc"
