// The shell's windows under the offscreen platform, with scripted message boxes, the recording
// platform and a served set of update-server files.
#include "app/LoginWindow.h"
#include "app/MainWindow.h"
#include "app/SettingsWindow.h"
#include "app/Services.h"
#include "app/Shell.h"
#include "app/ShellState.h"
#include "app/SponsorsWindow.h"
#include "app/StartupWindow.h"
#include "app/UpdateFlow.h"
#include "app/UserStore.h"
#include "app/WindowShadow.h"
#include "app/Wiring.h"
#include "HisSimulator.h"
#include "ShellTestSupport.h"
#include "core/AppState.h"
#include "core/Settings.h"
#include "core/SettingsFile.h"
#include "FakePlatform.h"
#include "core/platform/LinuxPlatform.h"
#include "TestWorkbench.h"
#include "ui/ControlNames.h"
#include "ui/MessageBox.h"

#include <QAction>
#include <QClipboard>
#include <QBuffer>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include <map>
#include <mutex>

using namespace ostrel;

namespace {

// Turns UTF-8 literals, which hold the Chinese control names and texts, into QString.
QString U(const char* s) { return QString::fromUtf8(s); }

// Update-server files by path; anything else fails.
struct Server {
    // The fetcher may run off the GUI thread while a case calls put or init clears the map, so
    // both sides lock this mutex.
    std::mutex mutex;
    // Keyed by the full address, prefix included, exactly as the shell asks for it.
    std::map<std::string, std::string> files;
    void put(const std::string& path, const std::string& body)
    {
        std::lock_guard lock(mutex);
        files["http://u.test" + path] = body;
    }
    // Reports 100 percent progress at once, then returns the body on an exact address match, or an
    // empty string for any other address. The lambda captures this, so it must not outlive the
    // Server; the Server is a member of the test object.
    Fetcher fetcher()
    {
        return [this](const std::string& address, const ProgressCallback& progress) {
            if (progress) progress(100);
            std::lock_guard lock(mutex);
            auto it = files.find(address);
            return it == files.end() ? std::string() : it->second;
        };
    }
};

// Looks a child control up by its object name. A missing name logs a warning that names the
// control and returns null.
template <class T> T* find(QWidget* w, const char* name)
{
    T* child = w->findChild<T*>(U(name));
    if (!child) qWarning("control %s not found", name);
    return child;
}

// A picture of more than `bytes` bytes (noise does not compress).
std::string pictureBytes(int side)
{
    // Each pixel takes the next value of a fixed integer recurrence seeded with 7. The PNG is
    // therefore the same on every run, and its size grows with side. adverts() relies on a side of
    // 40 giving more than 500 bytes and a side of 2 giving fewer.
    QImage img(side, side, QImage::Format_RGB32);
    quint32 seed = 7;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) img.setPixel(x, y, (seed = seed * 1103515245u + 12345u) >> 8);
    // The PNG is encoded into memory through a QBuffer, so no file is written.
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return png.toStdString();
}

} // namespace

// Each case gets a new temporary run folder, a FakePlatform that records its calls, an empty
// server and fresh program services. cleanup() deletes the windows before resetting the services
// that the windows were built with.
class WindowsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // Non-owning; setPlatform owns the object. The pointer is valid until the next init() installs
    // a new platform.
    FakePlatform* m_platform = nullptr;
    Server m_server;
    // Exit codes passed to the end-program handler that init() installs. The handler only records
    // the code, so a case reads this vector to learn whether the program would have ended.
    std::vector<int> m_ended;
    // The program's services for each case, with the program's login steps but no environment
    // check and no office warmed at the login window; a case may hand over its own steps instead.
    std::unique_ptr<ProgramServices> m_program;

    // Replaces the whole services object, so it must be called before the case builds its windows.
    void useLoginSteps(LoginSteps steps) { m_program = std::make_unique<ProgramServices>(std::move(steps)); }
    // The login window the shell has registered, or null until one is shown. Cases poll it to see
    // the startup window hand over.
    LoginWindow* shownLogin() const { return m_program->shell().windows.loginWindow(); }
    MainWindow* shownMain() const { return m_program->shell().windows.mainWindow(); }

    // Starts a login window on a prepared run folder with one local user.
    LoginWindow* loginWindow()
    {
        // Created without a parent. closeShellWindows deletes it in cleanup() unless the window
        // went away first.
        auto* w = new LoginWindow(m_program->workbench(), m_program->shell());
        w->show();
        return w;
    }

    MainWindow* mainWindow()
    {
        // The main window gets the server's fetcher, so its update check reads what the case put.
        auto* w = new MainWindow(m_program->workbench(), m_program->shell(), m_server.fetcher());
        w->show();
        return w;
    }

private slots:
    // Runs once for the whole test run, before the first init().
    void initTestCase() { wireModules(); }

    // Order matters here. The run folder must exist before settings are read. The end handler
    // replaces the real end of the program. The environment and login-shown steps are cleared
    // before the services are built from them. The server is emptied, and resetShellState runs
    // last so no flag from the previous case leaks in.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        QVERIFY(test::prepareShellRunFolder(m_dir->path()));
        auto fake = std::make_unique<FakePlatform>();
        m_platform = fake.get();
        setPlatform(std::move(fake));
        m_ended.clear();
        shell::setEndProgramHandler([this](int code) { m_ended.push_back(code); });
        LoginSteps steps = programLoginSteps();
        // Without the environment step, the login does not check the machine it runs on.
        steps.environment = {};
        steps.loginShown = {};   // the office at the login window: LoginOfficeTest
        useLoginSteps(steps);
        {
            std::lock_guard lock(m_server.mutex);
            m_server.files.clear();
        }
        test::resetShellState();
    }

    void cleanup()
    {
        // Windows go first: they hold the services that m_program owns.
        test::closeShellWindows();
        m_program.reset();
    }

    // Takes the single-instance lock with the real platform under the program's instance name. It
    // then starts the built program, which must find the lock taken and exit normally with code 0
    // within 20 s, printing no "ERROR".
    void secondInstanceEndsSilently()
    {
        LinuxPlatform real;
        QVERIFY(real.acquireSingleInstance("myOstrel系统，作者Varnoq"));
        QProcess second;
        second.start(OSTREL_PROGRAM, {});
        QVERIFY(second.waitForFinished(20000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QVERIFY(!second.readAllStandardError().contains("ERROR"));
    }

    // resetShellState left networkReachable false. The startup window therefore hands over to the
    // login window, which shows the local edition label and the default poem. Nothing ended the
    // program.
    void startupWithoutNetworkHandsOver()
    {
        ScriptedDialogs dialogs;
        auto* startup = new StartupWindow(m_program->workbench(), m_program->shell(), m_server.fetcher(), false);
        startup->show();
        QTRY_VERIFY(shownLogin() != nullptr);
        QVERIFY(!shellState().startupRunning);
        QCOMPARE(find<QLabel>(shownLogin(), "单机网络_标签")->text(), U("本地单机版"));
        QCOMPARE(find<QLabel>(shownLogin(), "诗歌_标签")->text(), LoginWindow::defaultPoem());
        QVERIFY(m_ended.empty());
        QVERIFY(dialogs.messages().empty());   // no 首次 key: no first-run handling
    }

    // The fetcher sleeps 300 ms, so the startup is still busy when Escape arrives. Escape records
    // end code 0 at once, checked without waiting. startupRunning drops only later, once the work
    // finishes.
    void escapeBeforeHandOverEndsTheProgram()
    {
        shellState().networkReachable = true;
        m_server.put("/tovk/ad.txt", "");
        auto* startup = new StartupWindow(m_program->workbench(), m_program->shell(), [](const std::string&, const ProgressCallback&) {
            QThread::msleep(300);
            return std::string();
        }, false);
        startup->show();
        QTest::keyClick(startup, Qt::Key_Escape);
        QCOMPARE(m_ended, std::vector<int>{0});
        QTRY_VERIFY(!shellState().startupRunning);
    }

    // The ad file is key=value pairs separated by the "#换行#" marker. The text row's poem holds a
    // literal backslash-n, which the login shows as CR LF. The picture rows point at /s, whose
    // def= entry points at /p.png. The 40-pixel picture is shown with an empty poem label; the
    // 2-pixel picture stays hidden and the poem appears instead.
    void adverts_data()
    {
        QTest::addColumn<QString>("adFile");
        QTest::addColumn<int>("pictureSide");
        QTest::addColumn<bool>("pictureShown");
        QTest::addColumn<QString>("poem");
        QTest::newRow("text advert") << U("ad词=真#换行#ad图=真#换行#ad_诗歌=一行\\n二行#换行#") << 0 << false << U("一行\r\n二行");
        QTest::newRow("picture advert") << U("ad词=假#换行#ad图=真#换行#ad图_地址=http://u.test/s#换行#ad_诗歌=诗#换行#") << 40 << true << QString();
        QTest::newRow("small picture") << U("ad词=假#换行#ad图=真#换行#ad图_地址=http://u.test/s#换行#ad_诗歌=诗#换行#") << 2 << false << U("诗");
    }
    void adverts()
    {
        QFETCH(QString, adFile);
        QFETCH(int, pictureSide);
        QFETCH(bool, pictureShown);
        QFETCH(QString, poem);
        m_server.put("/tovk/ad.txt", adFile.toStdString());
        m_server.put("/s", "def=http://u.test/p.png#换行#");
        // The text row serves an empty picture body.
        const std::string picture = pictureSide ? pictureBytes(pictureSide) : std::string();
        // Confirms that the picture falls on the side of 500 bytes the row expects, so the row
        // tests the size threshold rather than the encoder.
        QVERIFY(pictureSide == 0 || (picture.size() > 500) == pictureShown);
        m_server.put("/p.png", picture);
        shellState().networkReachable = true;
        ScriptedDialogs dialogs;
        auto* startup = new StartupWindow(m_program->workbench(), m_program->shell(), m_server.fetcher(), false);
        startup->show();
        QTRY_VERIFY(shownLogin() != nullptr);
        LoginWindow* login = shownLogin();
        QCOMPARE(find<QLabel>(login, "图片框5")->isVisible(), pictureShown);
        QCOMPARE(find<QLabel>(login, "诗歌_标签")->text(), poem);
        QCOMPARE(labelsNotSpeakingTheirText(login), QStringList());
    }

    // FirstRun "1" makes the new login window show the announcement from the notices, then the
    // first-run message, then the settings window. The settings window is modal, so a 20 ms timer
    // finds it as the active modal widget, records its page and rejects it to let the case go on.
    // Afterwards FirstRun reads "0" and the installed version reads "1.83".
    void firstRunShowsAnnouncementThenMessageThenBasicSettings()
    {
        writeSetting(setting::FirstRun, "1");
        shellState().notices.announceSwitch = "真";
        shellState().notices.announceTitle = "公告";
        shellState().notices.announceBody = "今日停电";
        ScriptedDialogs dialogs;
        int pageSeen = -1;
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            if (auto* s = qobject_cast<SettingsWindow*>(QApplication::activeModalWidget())) {
                pageSeen = int(s->currentPage());
                s->reject();
            }
        });
        poll.start(20);
        loginWindow();
        QTRY_COMPARE(pageSeen, int(SettingsPage::Basic));
        const auto shown = dialogs.messages();
        QCOMPARE(shown.size(), size_t(2));
        QCOMPARE(shown[0].caption, U("公告"));
        QCOMPARE(shown[0].icon, MsgIcon::Information);
        QCOMPARE(shown[1].text, U("你当前是首次运行本软件，需要先添加用户及设置好医院相关参数！"));
        QCOMPARE(readSetting(setting::FirstRun), std::string("0"));
        QCOMPARE(readSetting(setting::InstalledVersion), std::string("1.83"));
    }

    // The edits hold placeholder text shown with normal echo. Focusing the password empties it and
    // switches to password echo, and leaving it empty brings the placeholder back. Focus only
    // moves in an active window under the offscreen platform, hence the activation and the waits.
    void placeholdersAndEnter()
    {
        ScriptedDialogs dialogs;
        LoginWindow* w = loginWindow();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QApplication::setActiveWindow(w);
        QTRY_VERIFY(w->isActiveWindow());
        auto* account = find<QLineEdit>(w, "登录id_编辑框");
        auto* password = find<QLineEdit>(w, "密码_编辑框");
        QCOMPARE(account->text(), U("登录账号"));
        QCOMPARE(password->echoMode(), QLineEdit::Normal);
        password->setFocus();
        QTRY_VERIFY(password->hasFocus());
        QVERIFY(password->text().isEmpty());
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        QTest::keyClick(password, Qt::Key_Return);   // empty: nothing happens
        QVERIFY(dialogs.messages().empty());
        account->setFocus();
        QTRY_VERIFY(account->hasFocus());
        QCOMPARE(password->text(), U("登录密码"));    // placeholder back when left empty
        QTest::keyClicks(account, "doc");
        QTest::keyClick(account, Qt::Key_Return);
        QTRY_VERIFY(password->hasFocus());
        QTest::keyClicks(password, "pw");
        // With no users in the table, Return in the password runs the login and gets the
        // unknown-user box, and the button is enabled again afterwards.
        QTest::keyClick(password, Qt::Key_Return);   // acts as the login button
        QCOMPARE(dialogs.lastMessage().text, U("没有此用户！"));
        QVERIFY(w->loginButton()->isEnabled());
    }

    // Each row removes one of the files prepareShellRunFolder created. A missing admission
    // template only warns and keeps the window. A missing discharge template or updater warns and
    // ends the program, and the updater's warning has its own caption.
    void programFileChecks_data()
    {
        QTest::addColumn<QString>("missing");
        QTest::addColumn<bool>("ends");
        QTest::addColumn<QString>("caption");
        QTest::newRow("admission template") << U("入院模板.doc") << false << U("信息：");
        QTest::newRow("discharge template") << U("出院模板.doc") << true << U("信息：");
        QTest::newRow("updater") << U("update") << true << U("提示");
    }
    void programFileChecks()
    {
        QFETCH(QString, missing);
        QFETCH(bool, ends);
        QFETCH(QString, caption);
        QVERIFY(QFile::remove(m_dir->path() + "/" + missing));
        ScriptedDialogs dialogs;
        QPointer<LoginWindow> w = loginWindow();
        // The file checks run inside login(), before any account is looked at, since the fields
        // still hold their placeholders.
        w->login();
        QCOMPARE(dialogs.lastMessage().caption, caption);
        QCOMPARE(dialogs.lastMessage().icon, MsgIcon::Warning);
        QVERIFY(dialogs.lastMessage().text.startsWith(U("程序不完整")));
        QCOMPARE(m_ended.size(), size_t(ends ? 1 : 0));
        if (!ends) QVERIFY(w->loginButton()->isEnabled());
        // Flushes deferred deletes, so a window closed with deleteLater is gone before the
        // QPointer is checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(w.isNull(), ends);
    }

    void localLoginOpensTheMainWindow()
    {
        ScriptedDialogs dialogs;
        QVERIFY(UserStore().addUser("doc", "王医生", "pw", "pw", "h").ok);
        // Clearing here makes the count below cover only what the login brings.
        dialogs.clear();
        QPointer<LoginWindow> w = loginWindow();
        find<QLineEdit>(w, "登录id_编辑框")->setText("doc");
        find<QLineEdit>(w, "密码_编辑框")->setText("pw");
        w->login();
        QVERIFY(shownMain() != nullptr);
        // the only box is the update check's network question (the probe gets no answer)
        QTRY_VERIFY(shownMain()->userLetIn());
        QCOMPARE(dialogs.messages().size(), size_t(1));
        QCOMPARE(dialogs.lastMessage().caption, U("提示"));
        // The local login still records the account in the HIS state.
        QCOMPARE(appState().his.account(), std::string("doc"));
        QCOMPARE(find<QLabel>(shownMain(), "登录姓名_标签")->text(), U("王医生"));
        QCOMPARE(labelsNotSpeakingTheirText(shownMain()), QStringList());   // "王医生" is heard
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Opening the main window deleted the login window.
        QVERIFY(w.isNull());
    }

    // Edition "0" gives the network edition label. networkLogin is replaced by a step that records
    // its arguments and succeeds only for the account "his".
    void networkLoginUsesTheHisLogin()
    {
        writeSetting(setting::Edition, "0");
        std::vector<std::string> seen;
        LoginSteps steps = m_program->shell().steps;
        steps.networkLogin = [&](const std::string& a, const std::string& p) {
            seen = {a, p};
            LoginOutcome out;
            out.ok = a == "his";
            out.message = "登录账号或者登录密码错误！";
            out.caption = "登录失败";
            out.focus = LoginOutcome::Focus::Account;
            out.selectAll = true;
            return out;
        };
        // Must come before loginWindow(), because the window takes its steps from the services.
        useLoginSteps(steps);
        ScriptedDialogs dialogs;
        LoginWindow* w = loginWindow();
        QCOMPARE(find<QLabel>(w, "单机网络_标签")->text(), U("农卫网络版"));
        QCOMPARE(labelsNotSpeakingTheirText(w), QStringList());
        w->login();   // placeholders are real text
        // The network login runs asynchronously, so the case waits for loggingIn to drop before
        // reading what was sent.
        QTRY_VERIFY(!w->loggingIn());
        QCOMPARE(seen, (std::vector<std::string>{"登录账号", "登录密码"}));
        QCOMPARE(dialogs.lastMessage().caption, U("登录失败"));   // the window shows the outcome
        QVERIFY(!shownMain());
        QVERIFY(w->loginButton()->isEnabled());
        find<QLineEdit>(w, "登录id_编辑框")->setText("his");
        w->login();
        QTRY_VERIFY(shownMain() != nullptr);
        QTRY_VERIFY(shownMain()->userLetIn());   // the update check's box came while scripted
    }

    // The HIS holds its answers back for 10 s, first to the login, then to the main window's
    // read of the organisation code: both windows keep answering meanwhile, show that they wait,
    // and take the answer when it comes.
    void windowsKeepAnsweringWhileTheHisHoldsItsAnswer()
    {
        // The simulator stalls 10 s on the login check and on the patient-info read. The case runs
        // the real network login against it, because HisHost points at the simulator's address.
        sim::HisSimulator his;
        QVERIFY(his.startOnFreeAddress());
        his.setStallTime(10000);
        his.setFault(sim::Fault::Stall, "/chss/j_unieap_security_check.do", 1);
        his.setFault(sim::Fault::Stall, "/chss/si/pages/ips/patientinfo", 1);
        writeSetting(setting::HisHost, his.address());
        writeSetting(setting::Edition, "0");
        // True once the simulator has received a request whose path starts with the given prefix.
        // Waiting on it makes sure the stall has begun before the window's state is sampled.
        auto held = [&his](const char* path) {
            for (const auto& r : his.requests())
                if (r.path().rfind(path, 0) == 0) return true;
            return false;
        };
        // A zero-interval timer counts turns of the event loop. Resetting the count and waiting
        // for more than two turns proves that the loop runs while the answer is held.
        int timerTurns = 0;
        QTimer tick;
        connect(&tick, &QTimer::timeout, this, [&timerTurns] { ++timerTurns; });
        tick.start(0);
        ScriptedDialogs dialogs;
        LoginWindow* w = loginWindow();
        find<QLineEdit>(w, "登录id_编辑框")->setText("doctor01");
        find<QLineEdit>(w, "密码_编辑框")->setText("his-pass-01");
        w->login();
        QTRY_VERIFY(held("/chss/j_unieap_security_check.do"));
        timerTurns = 0;
        QTRY_VERIFY(timerTurns > 2);   // the event loop runs while the answer is held
        auto* account = find<QLineEdit>(w, "登录id_编辑框");
        QTest::keyClicks(account, "x");   // the window takes keys while the HIS is silent
        QCOMPARE(account->text(), U("doctor01x"));
        // While waiting, the window reports that it is logging in, disables the login button and
        // shows a busy cursor.
        QVERIFY(w->loggingIn());
        QVERIFY(!w->loginButton()->isEnabled());
        QCOMPARE(w->cursor().shape(), Qt::BusyCursor);
        QVERIFY(!shownMain());

        // The 30 s timeout leaves room for the 10 s stall plus the rest of the login.
        QTRY_VERIFY_WITH_TIMEOUT(shownMain() != nullptr, 30000);
        MainWindow* main = shownMain();
        QCOMPARE(appState().his.account(), std::string("doctor01"));
        QTRY_VERIFY(held("/chss/si/pages/ips/patientinfo"));
        timerTurns = 0;
        QTRY_VERIFY(timerTurns > 2);
        QVERIFY(main->hisReadRunning());
        QCOMPARE(main->cursor().shape(), Qt::BusyCursor);
        // The menu action takes effect at once, even while the organisation-code read is still
        // held.
        main->instantHelpAction()->trigger();   // a menu item answers
        QCOMPARE(find<QPushButton>(main, "超级按钮1")->toolTip(), U("这里医生站相关信息"));
        QVERIFY(appState().his.organisationCode().empty());
        // The code arrives only after the stall, and then the busy cursor goes back to an arrow.
        QTRY_COMPARE_WITH_TIMEOUT(appState().his.organisationCode(), his.organisationCode(), 30000);
        QTRY_VERIFY(!main->hisReadRunning());
        QCOMPARE(main->cursor().shape(), Qt::ArrowCursor);
        QTRY_VERIFY(main->userLetIn());
    }

    // Against a simulator that answers at once, a wrong password gives the failure box and keeps
    // the login window. The right password opens the main window with the display name the HIS
    // supplied.
    void networkLoginAgainstTheSimulator()
    {
        sim::HisSimulator his;
        QVERIFY(his.startOnFreeAddress());
        writeSetting(setting::HisHost, his.address());
        writeSetting(setting::Edition, "0");
        ScriptedDialogs dialogs;
        LoginWindow* w = loginWindow();
        find<QLineEdit>(w, "登录id_编辑框")->setText("doctor01");
        find<QLineEdit>(w, "密码_编辑框")->setText("wrong");
        w->login();
        QTRY_VERIFY(!w->loggingIn());
        QCOMPARE(dialogs.lastMessage().text, U("登录账号或者登录密码错误！"));
        QCOMPARE(dialogs.lastMessage().caption, U("登录失败"));
        QVERIFY(!shownMain());
        QVERIFY(w->loginButton()->isEnabled());
        find<QLineEdit>(w, "密码_编辑框")->setText("his-pass-01");
        w->login();
        QTRY_VERIFY(shownMain() != nullptr);
        QCOMPARE(appState().his.account(), std::string("doctor01"));
        QVERIFY(!appState().login.displayName.empty());
        QCOMPARE(find<QLabel>(shownMain(), "登录姓名_标签")->text(), QString::fromStdString(appState().login.displayName));
        // the main window of the health-network edition read the organisation code
        QTRY_COMPARE(appState().his.organisationCode(), his.organisationCode());
        QTRY_VERIFY(shownMain()->userLetIn());
        // the statistics items open their windows in this edition; closing one shows the main window again
        for (const char* item : {"出院病人统计", "收入统计"}) {
            MainWindow* main = shownMain();
            main->findChild<QAction*>(U(item))->trigger();
            QWidget* opened = nullptr;
            // The opened window is found as a visible top-level whose title equals the menu item's
            // text.
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->isVisible() && top->windowTitle() == U(item)) opened = top;
            QVERIFY2(opened, item);
            QVERIFY(!main->isVisible());
            opened->close();
            QTRY_VERIFY(main->isVisible());
        }
    }

    // No Edition is written, so this is the local edition. Each of the five HIS items refuses with
    // exactly one warning box. The calculator item shows nothing and asks the platform to start
    // "gnome-calculator".
    void hisOnlyItemsRefuseInTheLocalEdition()
    {
        ScriptedDialogs dialogs;
        MainWindow* w = mainWindow();
        for (const char* item : {"出院病人统计", "医嘱情况", "收入统计", "住院发票报表", "门诊发票报表"}) {
            dialogs.clear();
            w->findChild<QAction*>(U(item))->trigger();
            QCOMPARE(dialogs.messages().size(), size_t(1));
            QCOMPARE(dialogs.lastMessage().text, U("非农卫网络版，无法执行本操作！"));
            QCOMPARE(dialogs.lastMessage().caption, U("提示"));
            QCOMPARE(dialogs.lastMessage().icon, MsgIcon::Warning);
        }
        dialogs.clear();
        w->findChild<QAction*>(U("计算器"))->trigger();
        QVERIFY(dialogs.messages().empty());
        QCOMPARE(m_platform->callsTo("startProgram").size(), size_t(1));
        QCOMPARE(m_platform->callsTo("startProgram")[0].args[0], std::string("gnome-calculator"));
    }

    // Three triggers switch instant help on, off and on again. The shell flag, the button tooltip
    // and the action text follow each switch.
    void instantHelpTogglesTips()
    {
        MainWindow* w = mainWindow();
        auto* button = find<QPushButton>(w, "超级按钮1");
        for (bool on : {true, false, true}) {
            w->instantHelpAction()->trigger();
            QCOMPARE(shellState().instantHelp, on);
            QCOMPARE(button->toolTip(), on ? U("这里医生站相关信息") : QString());
            QCOMPARE(w->instantHelpAction()->text(), on ? U("&N.关闭即时帮助") : U("&N.即时帮助"));
        }
    }

    // probe sets the FakePlatform's probe answer: the rows with 0 get the network question
    // (caption "提示") instead of the manifest. The manifest fields are separated by a literal "/n"
    // and ended by "/end". Version 1.83 matches the installed one and shows no box. With 1.9,
    // 老版可用=真 lets a declining user in, while =否 adds a warning and ends the program.
    void updateOutcomes_data()
    {
        QTest::addColumn<int>("probe");
        QTest::addColumn<QString>("manifest");
        QTest::addColumn<int>("answer");       // MsgAnswer
        QTest::addColumn<bool>("letIn");
        QTest::addColumn<QStringList>("captions");
        const QString v183 = U("最新版=1.83/n本地版本=/n下载地址=x/n老版可用=假/n最新版介绍=a/end");
        const QString v19usable = U("最新版=1.9/n本地版本=/n下载地址=x/n老版可用=真/n最新版介绍=a/end");
        const QString v19forced = U("最新版=1.9/n本地版本=/n下载地址=x/n老版可用=否/n最新版介绍=a/end");
        QTest::newRow("same version") << 5 << v183 << int(MsgAnswer::No) << true << QStringList();
        QTest::newRow("newer, declined, usable") << 5 << v19usable << int(MsgAnswer::No) << true << QStringList{U("更新信息")};
        QTest::newRow("newer, declined, forced") << 5 << v19forced << int(MsgAnswer::No) << false << QStringList{U("更新信息"), U("警告")};
        QTest::newRow("newer, accepted") << 5 << v19forced << int(MsgAnswer::Yes) << false << QStringList{U("更新信息")};
        QTest::newRow("no network, go on") << 0 << v19forced << int(MsgAnswer::Yes) << true << QStringList{U("提示")};
        QTest::newRow("no network, stop") << 0 << v19forced << int(MsgAnswer::No) << false << QStringList{U("提示")};
    }
    void updateOutcomes()
    {
        QFETCH(int, probe);
        QFETCH(QString, manifest);
        QFETCH(int, answer);
        QFETCH(bool, letIn);
        QFETCH(QStringList, captions);
        // Each row's probe answer is set on the FakePlatform, which feeds the update check of the
        // main window built below.
        m_platform->probeAnswer = probe;
        m_server.put("/tovk/updata.txt", manifest.toStdString());
        // The main window takes this flag while being constructed, as the check right after its
        // creation shows.
        shellState().updateCheckDue = true;
        ScriptedDialogs dialogs;
        dialogs.answer(MsgAnswer(answer));
        MainWindow* w = mainWindow();
        QVERIFY(!shellState().updateCheckDue);
        // The doctor menu stays hidden while the update check decides whether the user is let in.
        QVERIFY(!w->doctorMenu()->menuAction()->isVisible());
        if (letIn) {
            QTRY_VERIFY(w->userLetIn());
            QVERIFY(!find<QLabel>(w, "更新标签")->isVisible());
            QVERIFY(m_ended.empty());
        } else {
            QTRY_COMPARE(m_ended, std::vector<int>{0});
            QVERIFY(!w->userLetIn());
        }
        QStringList shown;
        for (const auto& m : dialogs.messages()) shown << m.caption;
        QCOMPARE(shown, captions);
        // The updater starts only when the update box came first and the answer was Yes. In "no
        // network, go on", Yes answers the network question instead and starts nothing.
        const bool accepted = captions.value(0) == U("更新信息") && answer == int(MsgAnswer::Yes);
        QCOMPARE(m_platform->callsTo("startProgram").size(), size_t(accepted ? 1 : 0));
        if (accepted) {
            // The updater file in the run folder is what the platform is asked to start, and the
            // recorded version stays "1.83".
            QCOMPARE(m_platform->callsTo("startProgram")[0].args[0], runPath("update"));
            QCOMPARE(readSetting(setting::InstalledVersion), std::string("1.83"));
        }
    }

    // TestWorkbench counts how often the main window is shown again. The server line gives one
    // sponsor record of space-separated key=value fields, ended by "/换行". Column 3 shows its date.
    void sponsorRowsAndClosingWhileWaiting()
    {
        test::TestWorkbench tb;
        // A reference, so each comparison sees the current count.
        const int& shownAgain = tb.windows.mainWindowShown;
        m_server.put("/tovk/zanzhu.txt", "姓名=张三 赞助账号=zs 金额=10 赞助时间=2018-1-2 /换行");
        QPointer<SponsorsWindow> w = openSponsors(tb.services(), m_server.fetcher());
        QTRY_COMPARE(w->list()->topLevelItemCount(), 1);
        QCOMPARE(w->list()->topLevelItem(0)->text(3), U("2018-1-2"));
        QVERIFY(!w->waitingLabel()->isVisible());
        w->close();
        QTRY_VERIFY(w.isNull());
        QCOMPARE(shownAgain, 1);

        // the file never comes: the list stays empty until closed, and closing ends the wait
        QPointer<SponsorsWindow> waiting =
            openSponsors(tb.services(), [](const std::string&, const ProgressCallback&) { return std::string(); });
        // The fetcher answers empty, yet the window keeps waiting with an empty list and a visible
        // waiting label. Closing it still deletes the window and shows the main window a second
        // time.
        QTest::qWait(50);
        QVERIFY(waiting->waiting());
        QCOMPARE(waiting->list()->topLevelItemCount(), 0);
        QVERIFY(waiting->waitingLabel()->isVisible());
        waiting->close();
        QTRY_VERIFY(waiting.isNull());
        QCOMPARE(shownAgain, 2);
    }

    // The 反馈 item puts the group number on the clipboard and shows one box saying so. The manual
    // update check only shows boxes: a newer manifest gives the version box with its download
    // address, and an empty manifest gives the up-to-date box. Neither starts a program nor ends
    // one.
    void helpItemsOfBusinessWindows()
    {
        ScriptedDialogs dialogs;
        QGuiApplication::clipboard()->clear();
        shell::menuItem(U("反馈"), nullptr, m_program->workbench());
        QCOMPARE(QGuiApplication::clipboard()->text(), U("3180642"));
        QCOMPARE(dialogs.lastMessage().text, U("您有什么需要反馈的，请加QQ群：3180642，进行反馈!\r\nQQ群号已经为您复制好！"));
        QCOMPARE(dialogs.lastMessage().caption, U("提示"));
        // the manual update check only informs
        m_server.put("/tovk/updata.txt", "最新版=1.9/n本地版本=/n下载地址=http://u.test/p.zip/n老版可用=假/n最新版介绍=新/end");
        checkForUpdateManual(nullptr, m_server.fetcher());
        // The manual check completes asynchronously, so the case waits for the box count to grow.
        QTRY_COMPARE(dialogs.messages().size(), size_t(2));
        QCOMPARE(dialogs.lastMessage().caption, U("新版信息"));
        QVERIFY(dialogs.lastMessage().text.contains(U("下载地址：http://u.test/p.zip")));
        m_server.put("/tovk/updata.txt", "");
        checkForUpdateManual(nullptr, m_server.fetcher());
        QTRY_COMPARE(dialogs.messages().size(), size_t(3));
        QCOMPARE(dialogs.lastMessage().text, U("您当前已经是最新版！"));
        QVERIFY(m_platform->callsTo("startProgram").empty());
        QVERIFY(m_ended.empty());
    }

    // The shadow of a 10-pixel margin is a separate widget that stays hidden until its owner is
    // shown and then follows the owner's moves. It hides when the owner is maximized, lets mouse
    // events through, and disappears once the shadow is switched off.
    void shadowFollowsItsOwner()
    {
        QWidget owner;
        owner.setGeometry(100, 100, 200, 150);
        setWindowShadow(&owner, Qt::black, 10, true);
        QWidget* shadow = windowShadow(&owner);
        QVERIFY(shadow);
        QVERIFY(!shadow->isVisible());
        owner.show();
        QTRY_VERIFY(shadow->isVisible());
        // For a 200×150 frame at (100,100), the shadow is 220×170 at (90,90): 10 pixels larger on
        // each side.
        QCOMPARE(shadow->geometry(), owner.frameGeometry().adjusted(-10, -10, 10, 10));
        owner.move(150, 160);
        QTRY_COMPARE(shadow->geometry(), owner.frameGeometry().adjusted(-10, -10, 10, 10));
        // The shadow is a ring: nothing of it lies over its owner.
        const QPoint over = shadow->mapFromGlobal(owner.frameGeometry().topLeft());
        QVERIFY(!shadow->mask().isEmpty());
        QVERIFY(!shadow->mask().intersects(QRect(over, owner.frameGeometry().size())));
        // The shadow's own corner belongs to the ring.
        QVERIFY(shadow->mask().contains(QPoint(0, 0)));
        owner.showMaximized();
        QTRY_VERIFY(!shadow->isVisible());
        QVERIFY(shadow->testAttribute(Qt::WA_TransparentForMouseEvents));
        setWindowShadow(&owner, Qt::black, 10, false);
        QVERIFY(!windowShadow(&owner));
    }
};

// QTEST_MAIN builds a main() that creates the QApplication these window tests need and runs every
// private slot, with init() and cleanup() around each one.
QTEST_MAIN(WindowsTest)
#include "WindowsTest.moc"
