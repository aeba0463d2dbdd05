// Every window of the work-bench as a screen reader meets it: each is opened with test services
// against the HIS simulator, then its accessibility tree is walked.  A label speaks what it shows
// now (also after the window has changed it), a picture speaks the word it stands for, and every
// control a person uses carries its words as accessible name and its form name as description.
#include "app/LoginWindow.h"
#include "app/MainWindow.h"
#include "app/SettingsHost.h"
#include "app/SettingsWindow.h"
#include "app/Shell.h"
#include "app/ShellState.h"
#include "app/SponsorsWindow.h"
#include "app/StartupWindow.h"
#include "app/UserStore.h"
#include "app/WindowShadow.h"
#include "core/Settings.h"
#include "core/SettingsFile.h"
#include "his/HisLogin.h"
#include "record/PatientInfo.h"
#include "record/PdfWindow.h"
#include "record/PrintWindow.h"
#include "record/RecordArchiveWindow.h"
#include "record/RecordWriterWindow.h"
#include "reports/InpatientReportWindow.h"
#include "reports/OutpatientReportWindow.h"
#include "sales/SalesConfirmWindow.h"
#include "sales/SalesStatisticsWindow.h"
#include "sales/SalesWindow.h"
#include "stats/DischargeStatisticsWindow.h"
#include "stats/IncomeStatisticsWindow.h"
#include "stats/MemberLookupWindow.h"
#include "stats/OrderExecutionWindow.h"
#include "calculators/AmountCapitalsWindow.h"
#include "calculators/ChildDosageWindow.h"
#include "calculators/ChildDrugTable.h"
#include "ui/CheckResultWindow.h"
#include "ui/ControlNames.h"
#include "ui/MessageBox.h"

#include "FakePlatform.h"
#include "HisSimulator.h"
#include "AccessibilityWalk.h"
#include "TestWorkbench.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include <functional>
#include <future>
#include <memory>
#include <vector>

using namespace ostrel;
using test::accessibilityFaults;
using test::controlTree;
using test::faultsOnEveryTab;
using test::usableControls;

namespace {

// kDay and kDate name the same day in two types: kDay seeds the simulator's sample ward and kDate
// sets the bench clock, so the ward's data and the windows' own day agree.
const DateTime kDay{2026, 3, 10};
const QDate kDate(2026, 3, 10);

// Settings window's side of the running program: nothing to do here.
struct QuietHost : SettingsHost {
    // Reports that no one is logged in, and every other hook ignores its call, so nothing outside
    // the settings window reacts to the style, edition, name or login changes it asks for.
    bool loggedIn() const override { return false; }
    void applyStyle(int) override {}
    void setEdition(bool) override {}
    void setHospitalName(const std::string&) override {}
    void relabelLogin(bool) override {}
    void requireRelogin() override {}
    void settingsClosed() override {}
};

// A window as a test opens it, and what it then does to its labels the way the program does.
struct Step {
    // Appended to the window's name in each fault line, so a fault found after this step says
    // which step left it.
    QString what;
    // Runs on the test thread and may use QVERIFY or QCOMPARE; a failed check only returns from
    // act, so the caller has to test QTest::currentTestFailed afterwards.
    std::function<void()> act;
};
// The case owns the window once an opener returns it; the steps run in order, each after the
// previous walk.
struct Opened {
    QWidget* window = nullptr;
    std::vector<Step> steps;
};

// A missing control ends the whole test run through qFatal rather than failing only the running
// case, so a step never dereferences a null control.
template <class T> T* child(QWidget* w, const char* name)
{
    T* c = w->findChild<T*>(QString::fromUtf8(name));
    if (!c) qFatal("no control %s", name);
    return c;
}

// The spy is attached before `already` is asked, so a signal sent after that check is still
// counted. If `already` holds, it returns true at once; otherwise it waits up to 30 s for the
// old-style SIGNAL() string.
bool waitFor(QObject* sender, const char* signal, const std::function<bool()>& already = {})
{
    QSignalSpy spy(sender, signal);
    return (already && already()) || spy.wait(30000);
}

} // namespace

// Each window is opened through its opener, shown, and walked once as opened and once after each
// of its steps, and all the faults found are reported together.
class AccessibilityTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_run;
    // Started in initTestCase on a free port, with its address written as the HisHost setting so
    // that the services the windows use reach it.
    std::unique_ptr<sim::HisSimulator> m_his;
    std::unique_ptr<test::TestWorkbench> m_bench;
    // Not owning: setPlatform takes the unique_ptr, and this pointer is kept so that services()
    // can hand the same platform to each window.
    FakePlatform* m_platform = nullptr;
    QuietHost m_host;
    // Set only in cleanupTestCase, which runs once; until then every start-up fetch stays blocked.
    std::promise<void> m_releaseStartup;
    // A shared_future can be copied into the fetch lambda and waited on by each copy; a plain
    // future could be waited on only once.
    std::shared_future<void> m_startupReleased = m_releaseStartup.get_future().share();
    // Points at the ScriptedDialogs on the stack of the running case, so openers can queue answers
    // before the window raises its box; it is valid only during that case.
    ScriptedDialogs* m_dialogs = nullptr;   // the running case's boxes
    // The request handed to the print window; the text in it is what the window shows as its
    // prompt.
    PrintRequest m_print{1, "入院记录已写好，确认打印？", ""};

    // What the shell's windows take beside the services: no login steps, the shell's windows of
    // this test, and a record of its own for what the login window fills in (the windows here
    // read the services' login record).
    LoginRecord m_loginFilled;
    ShellWindows m_shellWindows;

    // Builds a Workbench from the bench on each call, bound to the fake platform, so each opener
    // gets its own.
    Workbench services() { return m_bench->services(*m_platform); }
    // The third member is left default-constructed.
    ShellServices shell() { return ShellServices{m_loginFilled, m_shellWindows, {}}; }

    using Opener = std::function<Opened(AccessibilityTest&)>;
    // Built once as a function-local static. _data numbers its rows by position, and the test uses
    // that number to pick the opener again, so both read this one list. Each name is also the row
    // name, the prefix of every fault line and the control-tree file name.
    static const std::vector<std::pair<const char*, Opener>>& windows()
    {
        static const std::vector<std::pair<const char*, Opener>> all = {
            {"start-up", &AccessibilityTest::startup},
            {"login", &AccessibilityTest::login},
            {"main", &AccessibilityTest::mainWindow},
            {"sponsors", &AccessibilityTest::sponsors},
            {"settings", &AccessibilityTest::settings},
            {"record writer", &AccessibilityTest::recordWriter},
            {"print window", &AccessibilityTest::printWindow},
            {"record archive", &AccessibilityTest::recordArchive},
            {"pdf window", &AccessibilityTest::pdfWindow},
            {"sales", &AccessibilityTest::sales},
            {"sales confirm", &AccessibilityTest::salesConfirm},
            {"sales statistics", &AccessibilityTest::salesStatistics},
            {"child dosage", &AccessibilityTest::childDosage},
            {"amount in capitals", &AccessibilityTest::amountCapitals},
            {"inpatient invoice report", &AccessibilityTest::inpatientReport},
            {"outpatient invoice report", &AccessibilityTest::outpatientReport},
            {"discharge statistics", &AccessibilityTest::dischargeStatistics},
            {"income statistics", &AccessibilityTest::incomeStatistics},
            {"order execution", &AccessibilityTest::orderExecution},
            {"member lookup", &AccessibilityTest::memberLookup},
            {"check result", &AccessibilityTest::checkResult},
        };
        return all;
    }

    // Held on its notices until the test releases them, so it stays up while it is walked.
    Opened startup()
    {
        // The shared shell state is changed before the window is built, and nothing in this file
        // resets it for the cases that follow.
        shellState().networkReachable = true;
        // Each call to the fetch blocks in wait() until cleanupTestCase sets the promise, then
        // returns an empty string. That keeps the window from moving past its notices while it is
        // walked.
        auto* w = new StartupWindow(services(), shell(), [released = m_startupReleased](const std::string&, const ProgressCallback&) {
            released.wait();
            return std::string();
        }, false);
        return {w, {}};
    }

    // No steps: the window is walked only as it opens.
    Opened login() { return {new LoginWindow(services(), shell()), {}}; }

    Opened mainWindow()
    {
        // Queued on this case's ScriptedDialogs, so the box is answered without a person.
        m_dialogs->answer(MsgAnswer::Yes);   // no network to check for updates: go on
        // The fetch returns an empty string at once.
        auto* w = new MainWindow(services(), shell(), [](const std::string&, const ProgressCallback&) { return std::string(); });
        Opened opened{w, {}};
        // QTRY polls while processing events, for up to 30 s, so the window's own work can let the
        // user in.
        opened.steps.push_back({"the user let in", [w] { QTRY_VERIFY_WITH_TIMEOUT(w->userLetIn(), 30000); }});
        return opened;
    }

    Opened sponsors()
    {
        // A fixed answer returned at once, so the list fills without a network.
        auto* w = openSponsors(services(), [](const std::string&, const ProgressCallback&) {
            return std::string("姓名=张三 赞助账号=zs 金额=10 赞助时间=2018-1-2 /换行");
        });
        Opened opened{w, {}};
        // QTRY_VERIFY uses QTest's default timeout here, shorter than the 30 s used elsewhere.
        opened.steps.push_back({"the list filled", [w] { QTRY_VERIFY(!w->waiting()); }});
        return opened;
    }

    Opened settings()
    {
        // The window opens on About; the steps then show every page by number.
        auto* w = new SettingsWindow(services(), m_host, SettingsPage::About);
        Opened opened{w, {}};
        // pages[page] only labels the step for SettingsPage(page), and the loop bound 6 equals the
        // array size, so adding a page means changing both.
        const char* pages[] = {"添加用户", "修改密码", "找回密码", "基本设置", "补偿信息", "关于"};
        for (int page = 0; page < 6; ++page)
            opened.steps.push_back({QString::fromUtf8(pages[page]), [w, page] { w->showPage(SettingsPage(page)); }});
        return opened;
    }

    Opened recordWriter()
    {
        auto* w = new RecordWriterWindow(services());
        // Restoring may already be done when the window is constructed, hence the check ahead of
        // waiting for the signal.
        if (!waitFor(w, SIGNAL(restoreFinished()), [w] { return w->restoreDone(); })) qFatal("restore did not finish");
        Opened opened{w, {}};
        opened.steps.push_back({"a template saved: the count changed", [w] {
                                    // The count label's text is taken before the template work, so
                                    // the last check can prove it changed.
                                    auto* count = child<QLabel>(w, "标签75");
                                    const QString before = count->text();
                                    // A second ScriptedDialogs that lives only for this step; its
                                    // queued input answers the box addCategory raises.
                                    ScriptedDialogs dialogs;
                                    const auto stored = [w] {
                                        // Returns at once when no template work is running;
                                        // otherwise it waits for templateWorkDone.
                                        return waitFor(w, SIGNAL(templateWorkDone()), [w] { return !w->templateWorkRunning(); });
                                    };
                                    dialogs.answerInput(QString("呼吸"));
                                    w->addCategory();
                                    QVERIFY(stored());
                                    // Each listed box gets its own form name plus "内容", so every
                                    // box holds distinct, non-empty text.
                                    for (const char* box : {"编辑框8", "编辑框19", "编辑框20", "编辑框21", "编辑框22",
                                                            "编辑框23", "编辑框24", "编辑框25", "编辑框26", "编辑框27",
                                                            "编辑框28", "编辑框29", "编辑框30", "编辑框60", "编辑框61",
                                                            "编辑框62", "编辑框63"})
                                        w->setBoxText(box, QString::fromUtf8(box) + "内容");
                                    child<QComboBox>(w, "组合框3")->setCurrentIndex(0);
                                    w->setBoxText("编辑框31", "发热");
                                    w->saveAsTemplate();
                                    QVERIFY(stored());
                                    QCOMPARE(dialogs.lastMessage().text, QString("数据成功保存"));
                                    // The walk after this step then checks that the label speaks
                                    // its new text.
                                    QVERIFY(count->text() != before);
                                }});
        return opened;
    }

    // Without a written record the prompt stays the form's; the filled prompt needs the office
    // to read the record back (the record end-to-end test checks it there).
    Opened printWindow() { return {new PrintWindow(services(), m_print), {}}; }

    Opened sales()
    {
        auto* w = new SalesWindow(services());
        Opened opened{w, {}};
        opened.steps.push_back({"a line and a payment typed: total and change shown", [w] {
                                    auto* entry = child<QLineEdit>(w, "编辑框3");
                                    // Return enters 12.50 as a line. The payment box's text is
                                    // selected first, so 20 replaces it, and the change label
                                    // reads 20 - 12.50 = 7.5.
                                    QTest::keyClicks(entry, "12.50");
                                    QTest::keyClick(entry, Qt::Key_Return);
                                    auto* payment = child<QLineEdit>(w, "编辑框2");
                                    payment->selectAll();
                                    QTest::keyClicks(payment, "20");
                                    QCOMPARE(child<QLabel>(w, "标签18")->text(), QString("7.5"));
                                }});
        return opened;
    }

    // The amounts match the sales step (paid 20, change 7.5), and the callback does nothing.
    Opened salesConfirm() { return {new SalesConfirmWindow("260310001", "20", "7.5", [] {}), {}}; }

    Opened salesStatistics()
    {
        auto* w = new SalesStatisticsWindow(services());
        // Polls every 10 ms for up to 30 s. fillRunning is asked again after the loop to tell a
        // finished fill from an expired deadline.
        QDeadlineTimer deadline(30000);
        while (w->fillRunning() && !deadline.hasExpired()) QTest::qWait(10);
        if (w->fillRunning()) qFatal("the sales list did not fill");
        return {w, {}};
    }

    Opened childDosage()
    {
        auto* w = new ChildDosageWindow(services());
        Opened opened{w, {}};
        opened.steps.push_back({"a drug searched and chosen", [w] {
                                    // The window's first fill has to end before the search text is
                                    // changed.
                                    QTRY_VERIFY(!w->fillRunning());
                                    // "BLF" is the code column of the second drug written in
                                    // initTestCase, and the first drug's code is AMXL, so the
                                    // search leaves exactly one row.
                                    child<QLineEdit>(w, "编辑框1")->setText("BLF");
                                    QTRY_VERIFY(!w->fillRunning());
                                    // Events posted as the fill ends reach the list before its
                                    // rows are counted.
                                    QCoreApplication::processEvents();
                                    auto* list = child<QTreeWidget>(w, "超级列表框1");
                                    QCOMPARE(list->topLevelItemCount(), 1);
                                    list->setCurrentItem(list->topLevelItem(0));
                                }});
        return opened;
    }

    Opened checkResult()
    {
        CheckResult result;
        // The two names differ only by a trailing space, with the reason NameForm.
        result.suggested.push_back({0, "1", "张三 ", "100", 0, 3, "张三", "100", "80", SuggestReason::NameForm});
        result.reportOnly.push_back({1, "2", "李四", "50"});
        CheckResultWindow::Hooks hooks;
        // The hook accepts every suggestion, so one click on accept moves the single suggestion
        // into matched.
        hooks.accept = [](const CheckSuggestion&) { return true; };
        auto* w = new CheckResultWindow(services(), result, hooks);
        Opened opened{w, {}};
        opened.steps.push_back({"a suggestion accepted: the counts changed", [w] {
                                    child<QPushButton>(w, "接受建议_按钮")->click();
                                    QCOMPARE(w->result().matched.size(), std::size_t(1));
                                }});
        return opened;
    }

    Opened amountCapitals()
    {
        // Built without services; the conversion runs in the window.
        auto* w = new AmountCapitalsWindow;
        Opened opened{w, {}};
        opened.steps.push_back({"an amount typed", [w] {
                                    QTest::keyClicks(child<QLineEdit>(w, "金额_编辑框"), "12.5");
                                    child<QPushButton>(w, "按钮_转换")->click();
                                    // Only that a result appears is checked, not its wording.
                                    QVERIFY(!child<QLineEdit>(w, "大写_编辑框")->text().isEmpty());
                                }});
        return opened;
    }

    // A fetch of three invoices from `first`: the list fills and the status line changes.
    static Opened invoiceReport(InvoiceReportWindow* w, const char* first, const char* last)
    {
        Opened opened{w, {}};
        opened.steps.push_back({"a fetch ended", [w, first, last] {
                                    // The two boxes set the first and last invoice number of the
                                    // range to fetch.
                                    child<QLineEdit>(w, "发票起始_编辑框")->setText(first);
                                    child<QLineEdit>(w, "发票结束_编辑框")->setText(last);
                                    // The spy is attached before the click, so a fetch that ends
                                    // quickly is still counted.
                                    QSignalSpy ended(w, &InvoiceReportWindow::fetchEnded);
                                    child<QPushButton>(w, "获取数据按钮")->click();
                                    // Waits up to 60 s for exactly one fetchEnded; the list must
                                    // then hold at least one row.
                                    QTRY_VERIFY_WITH_TIMEOUT(ended.count() == 1, 60000);
                                    QVERIFY(child<QTreeWidget>(w, "报表_超级列表框")->topLevelItemCount() > 0);
                                }});
        return opened;
    }
    // Range 30001 to 30003.
    Opened inpatientReport() { return invoiceReport(new InpatientReportWindow(services()), "30001", "30003"); }
    // Range 60001 to 60003.
    Opened outpatientReport() { return invoiceReport(new OutpatientReportWindow(services()), "60001", "60003"); }

    Opened dischargeStatistics()
    {
        auto* w = new DischargeStatisticsWindow(services());
        // The doctors must be loaded before the step can start statistics; if they never arrive,
        // the run ends.
        if (!waitFor(w, SIGNAL(doctorsLoaded()), [w] { return !w->doctorsLoading(); })) qFatal("no doctors");
        Opened opened{w, {}};
        opened.steps.push_back({"a statistics run ended: the count and the status shown", [w] {
                                    // Attached before startStatistics, so a run that ends quickly
                                    // is still counted.
                                    QSignalSpy finished(w, &DischargeStatisticsWindow::statisticsFinished);
                                    w->startStatistics();
                                    QTRY_VERIFY_WITH_TIMEOUT(finished.count() == 1, 60000);
                                    QVERIFY(!child<QLabel>(w, "标签5")->text().isEmpty());
                                }});
        return opened;
    }

    Opened incomeStatistics()
    {
        auto* w = new IncomeStatisticsWindow(services());
        Opened opened{w, {}};
        opened.steps.push_back({"a statistics run ended", [w] {
                                    QSignalSpy finished(w, &IncomeStatisticsWindow::statisticsFinished);
                                    w->startStatistics();
                                    QTRY_VERIFY_WITH_TIMEOUT(finished.count() == 1, 60000);
                                }});
        return opened;
    }

    Opened orderExecution()
    {
        auto* w = new OrderExecutionWindow(services());
        // The constructor's in-ward request has to answer before a query can be made.
        if (!waitFor(w, SIGNAL(opened()), [w] { return !w->opening(); })) qFatal("the in-ward answer did not arrive");
        Opened opened{w, {}};
        opened.steps.push_back({"a query ended: the status and the count shown", [w] {
                                    QSignalSpy finished(w, &OrderExecutionWindow::queryFinished);
                                    w->query();
                                    QTRY_VERIFY_WITH_TIMEOUT(finished.count() == 1, 60000);
                                    // Both the finished signal and queryRunning going false are
                                    // awaited before the status label is compared.
                                    QTRY_VERIFY(!w->queryRunning());
                                    QCOMPARE(child<QLabel>(w, "标签3")->text(), QString("查询完成"));
                                }});
        return opened;
    }

    Opened recordArchive()
    {
        // The second argument is left null.
        auto* w = new RecordArchiveWindow(services(), nullptr);
        if (!waitFor(w, SIGNAL(listed()), [w] { return !w->busy(); })) qFatal("the archive was not listed");
        Opened opened{w, {}};
        opened.steps.push_back({"searched by name: the count changed", [w] {
                                    // A new spy counts only the listing that this search causes,
                                    // not the first one.
                                    QSignalSpy listed(w, SIGNAL(listed()));
                                    // A name that matches no one, so the status label must read
                                    // "共0份".
                                    child<QLineEdit>(w, "编辑框_姓名")->setText("无此人");
                                    w->search();
                                    QVERIFY(listed.wait(10000));
                                    QCOMPARE(child<QLabel>(w, "标签_状态")->text(), QString("共0份"));
                                }});
        return opened;
    }

    // A PDF of two pages: the page and zoom labels change as the reader pages and zooms.
    Opened pdfWindow()
    {
        // Written into the run folder, which QTemporaryDir removes when the test ends.
        const QString path = m_run.filePath("walk.pdf");
        {
            // The inner block ends painter and then writer, painter first, and QPainter's
            // destructor ends painting, which completes the PDF file before PdfWindow opens it.
            QPdfWriter writer(path);
            QPainter painter(&writer);
            painter.drawText(100, 100, "1");
            // newPage gives the two pages that the step's page label counts.
            writer.newPage();
            painter.drawText(100, 100, "2");
        }
        auto* w = new PdfWindow(services(), path, "入院记录", [] { return true; });
        Opened opened{w, {}};
        opened.steps.push_back({"the next page, zoomed in", [w] {
                                    QVERIFY(w->loaded());
                                    // Next page, then zoom in: the page label must read "第2/2页".
                                    child<QPushButton>(w, "按钮_下一页")->click();
                                    child<QPushButton>(w, "按钮_放大")->click();
                                    QCOMPARE(child<QLabel>(w, "标签_页码")->text(), QString("第2/2页"));
                                }});
        return opened;
    }

    Opened memberLookup()
    {
        // Waits for filled() unless filling has already ended.
        auto* w = new MemberLookupWindow(services(), "420101002001");
        if (!waitFor(w, SIGNAL(filled()), [w] { return !w->filling(); })) qFatal("the members did not arrive");
        return {w, {}};
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_run.isValid());
        // Set first: runPath below, and the files written further down, resolve against this
        // folder.
        setRunFolder(m_run.path().toStdString());
        QDir(m_run.path()).mkpath("mydata");
        // The same key "k" is used for createEmpty below, so the stored setting and the user file
        // match.
        writeSetting(setting::UserTablePassword, "k");
        writeSetting(setting::SalesTablePassword, "sales-test-key");
        QVERIFY(UserStore::createEmpty(runPath("mydata/pass.dat"), "k"));
        // Two drugs, with codes AMXL and BLF; the child-dosage step searches for BLF.
        QVERIFY(ChildDrugTable::write(runPath("mydata/etyy.edb"),
                                      {{"1", "阿莫西林", "mg", "每日20-40mg/kg", "体重*10", "AMXL"},
                                       {"2", "布洛芬", "mg", "每次5-10mg/kg", "体重*5*2", "BLF"}}));

        shell::setEndProgramHandler([](int) {});   // a window that ends the program ends nothing here
        // Opening with WriteOnly creates each file empty; only their presence in the run folder is
        // needed.
        for (const char* f : {"入院模板.doc", "出院模板.doc", "update"}) {
            QFile file(m_run.path() + "/" + QString::fromUtf8(f));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        m_his = std::make_unique<sim::HisSimulator>();
        // The ward is built for kDay, the same day the bench clock is set to below.
        m_his->setWard(sim::sampleWard(kDay));
        QVERIFY(m_his->startOnFreeAddress());
        // Written after the simulator has bound, since only then is its address known.
        writeSetting(setting::HisHost, m_his->address());

        // Built and filled here, then handed over; m_platform keeps a non-owning pointer to it.
        auto platform = std::make_unique<FakePlatform>();
        platform->printerList = {"PDF", "Ward"};
        platform->defaultPrinterName = "PDF";
        m_platform = platform.get();
        setPlatform(std::move(platform));

        m_bench = std::make_unique<test::TestWorkbench>();
        m_bench->login.networkEdition = true;
        m_bench->login.hospitalName = "青石镇卫生院";
        m_bench->login.displayName = "陈志远";
        m_bench->clock.setDay(kDate);
        // Logs in to the simulator with the bench's HIS client, so the windows start with a
        // signed-in connection.
        QVERIFY(networkLogin(m_bench->his, "doctor01", "his-pass-01").ok);
        readOrganisationCode(m_bench->his);
        // Confirms that the organisation code the bench read is the simulator's own.
        QCOMPARE(m_bench->his.organisationCode(), m_his->organisationCode());
    }

    void cleanupTestCase()
    {
        // Releases any start-up fetch still blocked before the bench and the simulator are
        // destroyed.
        m_releaseStartup.set_value();
        // Restores the empty handler that initTestCase replaced.
        shell::setEndProgramHandler({});
        m_bench.reset();
        m_his.reset();
    }

    // A planted window with one fault of each kind, one of them on a tab not shown at first: the
    // walk names each, and nothing else.
    void theWalkNamesEachFault()
    {
        // Built on the stack and never given to Closer, so its children are destroyed with it at
        // the end of the case.
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        // Returns the widget that tagged returns, so a setter can be chained onto the call.
        auto add = [layout](auto* w, const char* form, const char* words) {
            layout->addWidget(w);
            return tagged(w, QString::fromUtf8(form), QString::fromUtf8(words));
        };
        add(new QPushButton("确定"), "按钮1", "确定");
        // The fixed accessible name "状态" differs from the shown "完成", which is the label fault.
        add(new QLabel("完成"), "状态_标签", "")->setAccessibleName("状态");   // a fixed name, other text
        add(new QPushButton("取消"), "按钮2", "");                             // no words
        add(new QLineEdit, "编辑框1", "姓名")->setAccessibleDescription("姓名框");
        QPixmap pixmap(8, 8);
        pixmap.fill(Qt::red);
        add(new QLabel, "图片框1", "")->setPixmap(pixmap);                   // a picture with no words
        auto* tabs = add(new QTabWidget, "选择夹1", "选择夹1");
        tabs->addTab(new QWidget, "一");
        auto* second = new QWidget;
        tabs->addTab(second, "二");
        // Placed on the second tab, which is not shown at first, so only a walk over every tab
        // finds it.
        auto* combo = tagged(new QComboBox(second), "组合框1", "");          // no words, on the hidden tab
        combo->addItem("男");
        new QVBoxLayout(second);
        second->layout()->addWidget(combo);
        // Named by hand, not through the naming helpers: its list never follows the item on screen.
        auto* category = new QComboBox;
        layout->addWidget(category);
        category->setObjectName("组合框2");
        category->setAccessibleName("医疗类别");
        category->setAccessibleDescription("组合框2");
        category->addItems({"全部", "自费"});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // Sorted, so the comparison does not depend on the order in which the walk meets the
        // controls.
        QStringList faults = faultsOnEveryTab(&window, "planted");
        std::sort(faults.begin(), faults.end());
        QCOMPARE(faults.join('\n'), (QStringList{"planted, tab \"二\": 组合框1: no accessible name",
                                      "planted: 图片框1: a picture with no words",
                                      "planted: 按钮2: no accessible name",
                                      "planted: 状态_标签: \"状态\" / \"完成\": a label not speaking what it shows",
                                      "planted: 组合框2: selected item \"\" while \"全部\" is on screen",
                                      "planted: 编辑框1: accessible description \"姓名框\" is not the form name"}).join('\n'));
        // Each line below clears one of the six faults, in turn, so the second walk must report
        // nothing.
        namePicture(window.findChild<QLabel*>("图片框1"), "标志");
        // With the fixed name cleared, the label speaks its shown text.
        window.findChild<QLabel*>("状态_标签")->setAccessibleName(QString());
        window.findChild<QPushButton*>("按钮2")->setAccessibleName("取消");
        window.findChild<QLineEdit*>("编辑框1")->setAccessibleDescription("编辑框1");
        combo->setAccessibleName("性别");
        followItemOnScreen(category);
        QCOMPARE(faultsOnEveryTab(&window, "planted"), QStringList());
    }

    void everyWindowSpeaksAsShown_data()
    {
        QTest::addColumn<int>("index");
        // Each row carries its position in windows() and is named by the window's name.
        for (std::size_t i = 0; i < windows().size(); ++i) QTest::newRow(windows()[i].first) << int(i);
    }
    void everyWindowSpeaksAsShown()
    {
        QFETCH(int, index);
        const auto& [title, open] = windows()[std::size_t(index)];
        const QString name = QString::fromUtf8(title);
        ScriptedDialogs dialogs;
        // Set before the opener runs, because some openers queue answers on it.
        m_dialogs = &dialogs;
        Opened opened = open(*this);
        QVERIFY(opened.window);
        // Closed however the case ends; the record writer asks first.
        struct Closer {
            // A QPointer becomes null if the window deletes itself, so the Closer does not delete
            // it twice.
            QPointer<QWidget> window;
            ScriptedDialogs& dialogs;
            ~Closer()
            {
                if (!window) return;
                // The answer is queued before close(), for a window that asks before it closes.
                dialogs.answer(MsgAnswer::Yes);
                window->close();
                // Runs pending deferred deletions. If one of them removed the window, data() then
                // yields null and the delete below does nothing.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                delete window.data();
            }
        } closer{opened.window, dialogs};
        QWidget* window = opened.window;
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));

        // Something to look at: a control, or the labels of a window that has none.
        QVERIFY2(!usableControls(window).isEmpty() || !window->findChildren<QLabel*>().isEmpty(), "the walk sees nothing");
        // The same set is handed to every walk of this window.
        QSet<QString> seen;
        QStringList faults = faultsOnEveryTab(window, name + QLatin1String(" as opened"), seen);
        for (const Step& step : opened.steps) {
            step.act();
            // A failed step ends the case at once; that failure is what gets reported, not the
            // faults gathered so far.
            if (QTest::currentTestFailed()) return;
            faults << faultsOnEveryTab(window, name + QLatin1String(", ") + step.what, seen);
        }
        // With OSTREL_CONTROL_TREE set to a folder, the window's control tree after its last step
        // (when its workers have answered) is written there, for comparing two builds of the windows.
        if (const QString folder = qEnvironmentVariable("OSTREL_CONTROL_TREE"); !folder.isEmpty()) {
            // Pending layout requests are processed, so geometry in the tree is final.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);   // layouts settled
            QDir().mkpath(folder);
            QFile file(folder + QLatin1Char('/') + name + QLatin1String(".txt"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(controlTree(window).toUtf8());
        }
        // All faults found, one per indented line, make up the failure message.
        QVERIFY2(faults.isEmpty(), qPrintable(QLatin1String("\n  ") + faults.join(QLatin1String("\n  "))));
    }
};

// QTEST_MAIN creates the application and runs the private slots: initTestCase first, then each
// test with its _data rows, then cleanupTestCase.
QTEST_MAIN(AccessibilityTest)
#include "AccessibilityTest.moc"
