// The patient panel's HIS lookup against the simulator on a loopback address.
#include "TestWorkbench.h"
#include "WardSimulator.h"
#include "record/RecordWriterWindow.h"
#include "ui/MessageBox.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <memory>

using namespace ostrel;
using testing::chinaMs;

namespace {

QString g_org;

QJsonObject patient(const char* number, const char* name, const char* sex, const char* age, QJsonValue in,
                    QJsonValue out)
{
    return QJsonObject{{"PATIENTNO", number}, {"PATIENTNAME", name}, {"SEXCODE", sex},   {"AGE", age},
                       {"BEDNO", "12"},       {"INDATE", in},        {"OUT_DATE", out}, {"CLINICDIAGNOSE", "肺炎"},
                       {"ORGCODE", g_org}};
}

} // namespace

class PatientLookupTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_run;
    QTemporaryDir m_data;
    std::unique_ptr<test::TestWorkbench> m_bench;
    std::unique_ptr<sim::HisSimulator> m_his;
    QPointer<RecordWriterWindow> m_window;

    RecordWriterWindow* w() { return m_window; }
    QString box(const char* name) { return w()->boxText(name); }

    // Types a hospital number and Enter, as the doctor does.
    void typeNumber(const char* number)
    {
        auto* numberBox = w()->findChild<QLineEdit*>("编辑框45");
        numberBox->setText(number);
        numberBox->setFocus();
        QTest::keyClick(numberBox, Qt::Key_Return);
    }

    void lookUp(const char* number)
    {
        typeNumber(number);
        QTRY_VERIFY_WITH_TIMEOUT(!w()->lookupRunning(), 30000);   // the answer reaches the panel
    }

    // Starts a lookup whose answer the server holds back; true once the request reached it.
    bool startHeldLookup(const char* number)
    {
        m_his->setFault(sim::Fault::Stall, "/chss/", 1);
        typeNumber(number);
        return m_his->waitForRequests(1, 5000);
    }

private slots:
    void initTestCase()
    {
        // The simulator's own fixture, with the patients of these tests in place of its ward.
        setRunFolder(m_run.path().toStdString());
        m_bench = std::make_unique<test::TestWorkbench>();
        m_bench->login = LoginRecord{true, "县人民医院", "陈志远"};
        m_his = testing::startWardSimulator(m_bench->his, m_data.path(), [](const QString& org) {
            g_org = org;
            return QJsonArray{
                patient("0000001234", "王芳", "2", "35岁", chinaMs(12, 8), chinaMs(15, 8)),
                patient("0000001235", "小宝", "1", "8个月", chinaMs(12, 8), chinaMs(13, 8)),
                patient("0000001236", "李四", "1", "19岁", chinaMs(12, 8), QJsonValue()),
            };
        });
        QVERIFY(m_his);
        QVERIFY(!m_bench->his.cookieJar().empty());
        QCOMPARE(QString::fromStdString(m_bench->his.organisationCode()), g_org);
    }

    void init()
    {
        m_window = new RecordWriterWindow(m_bench->services());
        QSignalSpy restored(w(), &RecordWriterWindow::restoreFinished);
        QVERIFY(w()->restoreDone() || restored.wait(5000));
        w()->show();
        QVERIFY(QTest::qWaitForWindowActive(w()));
        m_his->clearLog();
    }

    void cleanup()
    {
        ScriptedDialogs dialogs;
        dialogs.answer(MsgAnswer::Yes);
        w()->close();
        QTRY_VERIFY(m_window.isNull());
    }

    void cleanupTestCase() { m_his->stop(); }

    void enterFetchesAndFillsThePanel()
    {
        ScriptedDialogs dialogs;
        lookUp("1234");
        QCOMPARE(box("编辑框45"), QString("0000001234"));
        QVERIFY(dialogs.messages().empty());

        const auto requests = m_his->requests();
        QCOMPARE(requests.size(), std::size_t(1));
        const auto& r = requests.front();
        QCOMPARE(QString::fromStdString(r.query("BUSINESS_REQUEST_ID")), QString("REQ-ZA-M-001-00"));
        QCOMPARE(QString::fromStdString(r.query("MENUID")), QString("1"));
        QCOMPARE(QString::fromStdString(r.query("browserUser")), QString("doctor01"));
        QCOMPARE(QString::fromStdString(r.header("Referer")),
                 QString::fromStdString(m_his->base() + "/chss/si/pages/ips/patientinfo/patientinfo.jsp"));
        const std::string condition = "conditionValues:[[\"" + g_org.toStdString() + "\",12],[\"0000001234\",12]]";
        QVERIFY(r.body.find(condition) != std::string::npos);

        const std::pair<const char*, const char*> filled[] = {
            {"编辑框37", "王芳"},           {"编辑框39", "35岁"},           {"编辑框40", "农民"},
            {"编辑框41", "已婚"},           {"编辑框43", "患者本人"},       {"编辑框44", "12"},
            {"编辑框46", "2015/12/12 8:0"}, {"编辑框51", "2015/12/12 19:00"}, {"编辑框47", "2015/12/15 8:0"},
            {"编辑框48", "3"}};
        for (const auto& [name, text] : filled) QCOMPARE(box(name), QString(text));
        QCOMPARE(w()->findChild<QComboBox*>("组合框4")->currentText(), QString("女"));
        auto* keyword = w()->findChild<QLineEdit*>("编辑框32");
        QCOMPARE(keyword->text(), QString("肺炎"));
        QCOMPARE(QApplication::focusWidget(), keyword);
        QCOMPARE(w()->patientInfo().ageYears, 35);
        QCOMPARE(w()->patientInfo().admissionMoment, (DateTime{2015, 12, 12, 8, 0, 0}));
        QCOMPARE(QString::fromStdString(w()->lastAdmissionStamp()), QString::number(chinaMs(12, 8)));

        lookUp("1235");
        QCOMPARE(box("编辑框40"), QString("婴儿"));
        QCOMPARE(box("编辑框43"), QString("患儿家属"));
        QCOMPARE(w()->patientInfo().ageYears, 8);
        QCOMPARE(box("编辑框48"), QString("1"));
    }

    void patientStillInTheWard()
    {
        ScriptedDialogs dialogs;
        w()->setBoxText("编辑框37", "旧病人");
        dialogs.answer(MsgAnswer::No);
        lookUp("1236");
        QCOMPARE(dialogs.lastMessage().text, QString("患者李四尚未出院，要继续吗？"));
        QCOMPARE(dialogs.lastMessage().buttons, MsgButtons::YesNo);
        QCOMPARE(box("编辑框37"), QString("旧病人"));
        QVERIFY(w()->lastAdmissionStamp().empty());

        dialogs.answer(MsgAnswer::Yes);
        lookUp("1236");
        QCOMPARE(box("编辑框37"), QString("李四"));
        QCOMPARE(box("编辑框41"), QString("未婚"));
        QCOMPARE(box("编辑框46"), QString("2015/12/12 8:0"));
        QCOMPARE(box("编辑框47"), QString());   // left for the doctor, not a date in 1970
        QCOMPARE(box("编辑框48"), QString());
    }

    void unknownNumber()
    {
        ScriptedDialogs dialogs;
        lookUp("999");
        QCOMPARE(box("编辑框45"), QString("0000000999"));
        QCOMPARE(dialogs.lastMessage().text, QString("无此住院号信息，请确认住院号！"));
        QCOMPARE(dialogs.lastMessage().caption, QString("错误"));
        QCOMPARE(dialogs.lastMessage().icon, MsgIcon::Error);
        QCOMPARE(QApplication::focusWidget()->objectName(), QString("编辑框45"));
    }

    // Faults of the server: each lookup ends with the clear message, leaves the panel as it was
    // and the next lookup works.
    void faultsOfTheServer()
    {
        using sim::Fault;
        const std::pair<const char*, Fault> faults[] = {
            {"connection dropped", Fault::DropConnection}, {"dropped mid-answer", Fault::DropMidAnswer},
            {"error status", Fault::ErrorStatus},          {"garbage", Fault::Garbage},
            {"truncated GBK", Fault::TruncatedGbk},
        };
        for (const auto& [what, fault] : faults) {
            ScriptedDialogs dialogs;
            w()->setBoxText("编辑框37", "旧病人");
            m_his->setFault(fault, "/chss/", 1);
            lookUp("1234");
            QVERIFY2(!dialogs.messages().empty(), what);
            QCOMPARE(dialogs.lastMessage().text, QString("无此住院号信息，请确认住院号！"));
            QCOMPARE(box("编辑框37"), QString("旧病人"));
            QCOMPARE(box("编辑框44"), QString());
            QCOMPARE(QApplication::focusWidget()->objectName(), QString("编辑框45"));
            lookUp("1234");
            QCOMPARE(box("编辑框37"), QString("王芳"));
            w()->setBoxText("编辑框44", QString());
        }
    }

    // A server that stalls for 10 s: the window keeps working meanwhile, and a second Enter
    // abandons the stalled request and fills the panel once, from its own answer.
    void aStalledServerLeavesTheWindowWorking()
    {
        ScriptedDialogs dialogs;
        QVERIFY(startHeldLookup("1235"));
        QVERIFY(w()->lookupRunning());
        auto* bed = w()->findChild<QLineEdit*>("编辑框44");
        QTest::keyClicks(bed, "7");   // typed and shown while the server stalls
        QCOMPARE(bed->text(), QString("7"));
        QVERIFY(w()->lookupRunning());

        lookUp("1234");
        QCOMPARE(box("编辑框37"), QString("王芳"));
        QCOMPARE(box("编辑框45"), QString("0000001234"));
        QVERIFY(dialogs.messages().empty());
        QCoreApplication::processEvents();
        QCOMPARE(box("编辑框37"), QString("王芳"));   // nothing of the abandoned lookup arrives later
    }

    // The answer held back for 10 s: meanwhile timers fire, buttons and the template tree answer
    // and the window shows it waits; then the answer fills the panel.
    void theWindowAnswersWhileTheLookupWaits()
    {
        ScriptedDialogs dialogs;
        m_his->setStallTime(10000);
        QVERIFY(startHeldLookup("1234"));
        QCOMPARE(w()->cursor().shape(), Qt::BusyCursor);

        bool fired = false;
        QTimer::singleShot(50, w(), [&fired] { fired = true; });
        QTRY_VERIFY(fired);
        auto* tabs = w()->findChild<QTabWidget*>("选择夹1");
        w()->findChild<QPushButton*>("按钮_切换到出院记录")->click();
        QCOMPARE(tabs->currentIndex(), 1);
        dialogs.answerInput(QString("呼吸"));
        w()->findChild<QPushButton*>("按钮_添加分类")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!w()->templateWorkRunning(), 30000);   // the store answers on a worker
        QCOMPARE(dialogs.lastMessage().text, QString("新分类添加成功"));
        dialogs.clear();
        auto* tree = w()->findChild<QTreeWidget*>("树型框1");
        QCOMPARE(tree->topLevelItemCount(), 1);
        tree->setCurrentItem(tree->topLevelItem(0));
        QCOMPARE(tree->currentItem()->text(0), QString("呼吸"));
        QVERIFY(w()->lookupRunning());
        QCOMPARE(box("编辑框37"), QString());

        QTRY_VERIFY_WITH_TIMEOUT(!w()->lookupRunning(), 30000);
        QCOMPARE(box("编辑框37"), QString("王芳"));
        QCOMPARE(box("编辑框44"), QString("12"));
        QVERIFY(dialogs.messages().empty());
        QCOMPARE(w()->cursor().shape(), Qt::ArrowCursor);
        tree->setCurrentItem(tree->topLevelItem(0));
        w()->deleteTemplateItem();   // the next cases start without the category
        QTRY_VERIFY_WITH_TIMEOUT(!w()->templateWorkRunning(), 30000);
        QCOMPARE(tree->topLevelItemCount(), 0);
    }

    // Closing the window while the answer is held back returns at once; nothing reaches the
    // window afterwards, and the server sees the request abandoned.
    void closingDuringTheWaitReturnsAtOnce()
    {
        ScriptedDialogs dialogs;
        m_his->setStallTime(60000);
        QVERIFY(startHeldLookup("1234"));
        QVERIFY(w()->lookupRunning());

        dialogs.answer(MsgAnswer::Yes);
        w()->close();
        QTRY_VERIFY(m_window.isNull());   // gone long before the held answer comes
        QCOMPARE(dialogs.messages().size(), std::size_t(1));
        QCOMPARE(dialogs.lastMessage().text, QString("病历书写即将关闭，是否关闭？"));

        // A new window looks up normally; the stall of the first is still running on the server.
        m_his->setStallTime(10000);
        init();
        lookUp("1235");
        QCOMPARE(box("编辑框37"), QString("小宝"));
        QCOMPARE(dialogs.messages().size(), std::size_t(1));
    }
};

QTEST_MAIN(PatientLookupTest)
#include "PatientLookupTest.moc"
