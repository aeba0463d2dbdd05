// The settings window under the offscreen platform: the page the opener asks for, the edition
// rule with the shell's real login and main windows, and "自动设置" against the simulator.
#include "app/LoginWindow.h"
#include "app/MainWindow.h"
#include "app/Services.h"
#include "app/SettingsHost.h"
#include "app/RunFolderCheck.h"
#include "app/SettingsWindow.h"
#include "app/Shell.h"
#include "app/ShellState.h"
#include "app/UserStore.h"
#include "app/WindowShadow.h"
#include "app/Wiring.h"
#include "app/settings/AccountBoxes.h"
#include "HisSimulator.h"
#include "ShellTestSupport.h"
#include "TestWorkbench.h"
#include "core/AppState.h"
#include "core/Settings.h"
#include "core/SettingsFile.h"
#include "core/TableFile.h"
#include "FakePlatform.h"
#include "ui/ControlNames.h"
#include "ui/MessageBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

using namespace ostrel;

namespace {

// Converts a UTF-8 literal to QString; the control names and texts checked here are Chinese.
QString U(const char* s) { return QString::fromUtf8(s); }

// Searches the whole child tree by object name. The warning names the missing control, since most
// callers dereference the result at once.
template <class T> T* find(QWidget* w, const char* name)
{
    T* child = w->findChild<T*>(U(name));
    if (!child) qWarning("control %s not found", name);
    return child;
}

// Answers every address with an empty body and never reports progress; an empty body stands for a
// failed fetch.
Fetcher nothingServed()
{
    return [](const std::string&, const ProgressCallback&) { return std::string(); };
}

// Records what the window asked of the running program.
struct RecordingHost : SettingsHost {
    // What loggedIn() reports; a test sets it to put the window before or after login.
    bool userLoggedIn = false;
    // Each vector keeps the calls in order, so a check covers both what was passed and how many
    // calls came.
    std::vector<int> styles;
    std::vector<bool> editions;
    std::vector<std::string> hospitalNames;
    std::vector<bool> relabels;
    int relogins = 0;
    // Counts settingsClosed(); every window must report exactly one close when it is destroyed.
    int closed = 0;

    bool loggedIn() const override { return userLoggedIn; }
    void applyStyle(int style) override { styles.push_back(style); }
    void setEdition(bool network) override { editions.push_back(network); }
    void setHospitalName(const std::string& name) override { hospitalNames.push_back(name); }
    void relabelLogin(bool network) override { relabels.push_back(network); }
    void requireRelogin() override { ++relogins; }
    void settingsClosed() override { ++closed; }
};

} // namespace

// QtTest runs init() before and cleanup() after each private slot. Each slot so gets a fresh run
// folder, a fake platform, a recorded end handler and new program services.
class SettingsWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // The fixture does not own this platform; it is owned by whatever setPlatform keeps. The
    // fixture keeps it to read the calls it recorded, such as startProgram.
    FakePlatform* m_platform = nullptr;
    // Exit codes the end handler received in place of the process really ending.
    std::vector<int> m_ended;
    // The program's services for each case, with the program's login steps but no environment check
    // and no office warmed at the login window.
    std::unique_ptr<ProgramServices> m_program;

private slots:
    // Runs once for the whole class, before the first init().
    void initTestCase() { wireModules(); }

    void init()
    {
        // Reassigning the pointer destroys the previous QTemporaryDir, which removes that folder.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        QVERIFY(test::prepareShellRunFolder(m_dir->path()));
        auto fake = std::make_unique<FakePlatform>();
        // The raw pointer is taken before the move, because `fake` is empty afterwards.
        m_platform = fake.get();
        setPlatform(std::move(fake));
        m_ended.clear();
        // The process must survive an edition change while logged in, so the handler records the
        // code instead of ending.
        shell::setEndProgramHandler([this](int code) { m_ended.push_back(code); });
        LoginSteps steps = programLoginSteps();
        steps.environment = {};
        steps.loginShown = {};   // the office at the login window: LoginOfficeTest
        m_program = std::make_unique<ProgramServices>(steps);
        // Clears shell flags such as reloginRequired, so one slot's restart request does not carry
        // into the next.
        test::resetShellState();
    }

    void cleanup()
    {
        // Windows made with new in the edition slots hold the program's workbench and shell, so
        // they are closed before m_program is destroyed.
        test::closeShellWindows();
        m_program.reset();
    }

    // The window must open on the requested page, and its title must follow that page. The basic
    // button is hidden only when About is shown alone. The add-user button is enabled only in the
    // local edition.
    void settingsPagesFollowTheSelectorAndEdition()
    {
        struct Case { SettingsPage opened; bool aboutAlone; bool network; SettingsPage page; bool basicShown; };
        const Case cases[] = {{SettingsPage::Basic, false, false, SettingsPage::Basic, true},
                              {SettingsPage::About, true, false, SettingsPage::About, false},
                              {SettingsPage::About, false, true, SettingsPage::About, true},
                              {SettingsPage::Compensation, false, false, SettingsPage::Compensation, true}};
        for (const Case& c : cases) {
            // A fresh workbench per row keeps one row's networkEdition from reaching the next.
            test::TestWorkbench tb;
            tb.login.networkEdition = c.network;
            RecordingHost host;
            {
                // The window lives in a block so that its destruction, and the close it reports,
                // happens before host.closed is checked.
                SettingsWindow w(tb.services(), host, c.opened);
                if (c.aboutAlone) w.showAboutAlone();
                w.show();
                QCOMPARE(w.currentPage(), c.page);
                QCOMPARE(find<QPushButton>(&w, "超级按钮7")->isVisible(), c.basicShown);
                QCOMPARE(find<QPushButton>(&w, "超级按钮9")->isEnabled(), !c.network);
                QCOMPARE(w.windowTitle(), U(c.page == SettingsPage::About ? "关于" : c.page == SettingsPage::Compensation ? "补偿信息" : "基本设置"));
                // The list of labels must be empty; on failure the list is printed, one label per
                // line.
                QVERIFY2(labelsNotSpeakingTheirText(&w).isEmpty(), qPrintable(labelsNotSpeakingTheirText(&w).join('\n')));
            }
            QCOMPARE(host.closed, 1);
        }
    }

    // Each page is its own form; its controls keep their form names, words and places, and the
    // labels the window changes speak what they show.
    void controlsKeepTheirNamesAndPlaces()
    {
        test::TestWorkbench tb;
        RecordingHost host;
        SettingsWindow w(tb.services(), host, SettingsPage::About);
        // The window keeps a fixed size of 539×419.
        QCOMPARE(w.size(), QSize(539, 419));
        QCOMPARE(w.objectName(), U("SettingsWindow"));
        // Each row gives a control's object name, its accessible name and its geometry relative to
        // its parent. Controls on different pages may share a place, as 编辑框5 and 编辑框14 do.
        const struct {
            const char* form;
            const char* words;
            QRect place;
        } controls[] = {
            {"关闭", "关闭", {509, 4, 26, 22}},
            {"超级按钮9", "添加用户", {10, 40, 100, 38}},
            {"超级按钮8", "关于", {10, 270, 100, 38}},
            {"选择夹1", "", {120, 64, 409, 318}},
            {"编辑框1", "登录账号", {116, 20, 200, 26}},
            {"编辑框5", "密码提示", {116, 180, 200, 26}},
            {"超级按钮10", "确定", {116, 230, 120, 32}},
            {"编辑框9", "重复新密码", {116, 140, 200, 26}},
            {"超级按钮11", "确定", {116, 190, 120, 32}},
            {"编辑框14", "重复新密码", {116, 180, 200, 26}},
            {"组合框1", "程序风格", {116, 20, 200, 26}},
            {"编辑框15", "医院名称", {116, 60, 200, 26}},
            {"组合框2", "网络单机", {116, 100, 200, 26}},
            {"超级按钮14", "确定", {116, 150, 120, 32}},
            {"编辑框16", "补偿表名", {4, 42, 123, 24}},
            {"编辑框24", "补偿费用列", {4, 210, 123, 24}},
            {"编辑框27", "住院总费用", {4, 154, 123, 24}},
            {"同步网络配置", "下次自动同步网络配置", {8, 262, 200, 22}},
            {"超级按钮13", "确定", {210, 282, 90, 30}},
            {"超级按钮15", "自动设置", {306, 282, 90, 30}},
            {"编辑框20", "关于与使用许可", {8, 22, 385, 226}},
        };
        for (const auto& c : controls) {
            auto* control = find<QWidget>(&w, c.form);
            QVERIFY2(control, c.form);
            QCOMPARE(control->geometry(), c.place);
            QCOMPARE(control->accessibleName(), U(c.words));
            // The accessible description carries the form name, so each control stays identifiable
            // even where several share the same words.
            QCOMPARE(control->accessibleDescription(), U(c.form));
        }
        // The visible text is spaced out, while the accessible name stays "关于".
        QCOMPARE(find<QPushButton>(&w, "超级按钮8")->text(), U("关    于"));
        QCOMPARE(find<QLineEdit>(&w, "编辑框3")->echoMode(), QLineEdit::Password);
        QCOMPARE(find<QLineEdit>(&w, "编辑框12")->echoMode(), QLineEdit::Normal);
        QCOMPARE(find<QComboBox>(&w, "组合框1")->itemText(3), U("4.银色风格"));
        QCOMPARE(find<QLabel>(&w, "版本_标签")->text(), U("V1.83版"));
        QVERIFY(find<QWidget>(&w, "补偿信息") && find<QWidget>(&w, "帮扶设置") && find<QWidget>(&w, "找回密码"));

        // Switching to the change-password page changes both title labels, so the spoken-text
        // check is run again after the switch.
        QTest::mouseClick(find<QPushButton>(&w, "超级按钮1"), Qt::LeftButton);
        QCOMPARE(find<QLabel>(&w, "页面标题_标签")->text(), U("修改密码"));
        QCOMPARE(find<QLabel>(&w, "标题_标签")->text(), U("修改密码"));
        QVERIFY2(labelsNotSpeakingTheirText(&w).isEmpty(), qPrintable(labelsNotSpeakingTheirText(&w).join('\n')));
    }

    // The account pages answer through the user table and mark or focus the box it names.
    void addUserMarksTheRepeatAndFocusesTheHint()
    {
        // Captures every message box and answers each from the queue set with answer().
        ScriptedDialogs dialogs;
        test::TestWorkbench tb;
        RecordingHost host;
        SettingsWindow w(tb.services(), host, SettingsPage::About);
        w.show();
        // Focus checks later need an active window; hasFocus() is false in an inactive one.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QTest::mouseClick(find<QPushButton>(&w, "超级按钮9"), Qt::LeftButton);
        find<QLineEdit>(&w, "编辑框1")->setText("zhang");
        find<QLineEdit>(&w, "编辑框2")->setText(U("张医生"));
        find<QLineEdit>(&w, "编辑框3")->setText("a1");
        find<QLineEdit>(&w, "编辑框4")->setText("a2");
        // With mismatched repeats, the warning is shown and the repeat box is painted yellow (216,
        // 216, 0).
        QTest::mouseClick(find<QPushButton>(&w, "超级按钮10"), Qt::LeftButton);
        QCOMPARE(dialogs.lastMessage().text, U("重复密码不能为空并切要一致！"));
        QCOMPARE(find<QLineEdit>(&w, "编辑框4")->palette().color(QPalette::Base), QColor(216, 216, 0));

        find<QLineEdit>(&w, "编辑框4")->setText("a1");
        // The answer is queued before addUser() runs, since the question box is answered the
        // moment it is shown.
        dialogs.answer(MsgAnswer::No);   // do not leave the hint empty
        w.addUser();
        QCOMPARE(dialogs.lastMessage().caption, U("提示"));
        QCOMPARE(dialogs.lastMessage().buttons, MsgButtons::YesNo);
        // The yellow mark is cleared once the repeat matches.
        QVERIFY(find<QLineEdit>(&w, "编辑框4")->palette().color(QPalette::Base) != QColor(216, 216, 0));
        // Focus moves through the event loop, so the check is retried until it holds.
        QTRY_VERIFY(find<QLineEdit>(&w, "编辑框5")->hasFocus());

        dialogs.clear();
        // Yes keeps the hint empty, so two boxes follow: the question, then the success message.
        dialogs.answer(MsgAnswer::Yes);   // leave it empty: the user is added
        w.addUser();
        QCOMPARE(dialogs.messages().size(), size_t(2));
        QCOMPARE(dialogs.messages()[0].buttons, MsgButtons::YesNo);
        QCOMPARE(dialogs.lastMessage().text, U("添加用户成功！"));
        QCOMPARE(dialogs.lastMessage().caption, U("恭喜"));
        // A new UserStore reads the table from disk, which proves the user was really written.
        QVERIFY(UserStore().checkLocalLogin("zhang", "a1").ok);
    }

    // The basic page's boxes come from data.ini and go back to it; what else changes is asked of
    // the host.
    void basicPageReadsAndStoresThroughTheServices()
    {
        ScriptedDialogs dialogs;
        test::TestWorkbench tb;
        // The services' ini is kept apart from the run folder's data.ini. The last two checks can
        // so prove that the window writes only through the services.
        tb.settings = SettingsFile(m_dir->filePath("services.ini").toStdString());   // not the run folder's
        tb.settings.store(setting::Style, "2");
        tb.settings.write(setting::HospitalName, "老卫生院");
        RecordingHost host;
        SettingsWindow w(tb.services(), host, SettingsPage::Basic);
        QCOMPARE(find<QComboBox>(&w, "组合框1")->currentIndex(), 2);
        QCOMPARE(find<QLineEdit>(&w, "编辑框15")->text(), U("老卫生院"));
        QCOMPARE(find<QComboBox>(&w, "组合框2")->currentIndex(), 0);   // absent: shown on 网络版
        find<QComboBox>(&w, "组合框1")->setCurrentIndex(3);
        // The box already shows 0, but the key is absent, so confirming stores "0" and counts as a
        // change of edition.
        find<QComboBox>(&w, "组合框2")->setCurrentIndex(0);
        w.confirmBasic();
        QCOMPARE(tb.settings.stored(setting::Style), std::string("3"));
        QCOMPARE(tb.settings.stored(setting::Edition), std::string("0"));
        // The host is not logged in, so the host gets a relabel and no relogin. It also receives
        // the unchanged name, and no dialog appears.
        QCOMPARE(host.styles, std::vector<int>{3});
        QCOMPARE(host.editions, std::vector<bool>{true});
        QCOMPARE(host.relabels, std::vector<bool>{true});
        QCOMPARE(host.hospitalNames, std::vector<std::string>{"老卫生院"});
        QCOMPARE(host.relogins, 0);
        QVERIFY(dialogs.messages().empty());
        // Now the health-network edition: the account pages are closed.
        QVERIFY(!find<QPushButton>(&w, "超级按钮9")->isEnabled());

        // The compensation columns go to the same file.
        tb.settings.write(setting::InpatientCompensation.sheet, "住院表");
        // Opening the compensation page loads its boxes from the same file, as the next check
        // shows.
        QTest::mouseClick(find<QPushButton>(&w, "超级按钮3"), Qt::LeftButton);
        QCOMPARE(find<QLineEdit>(&w, "编辑框16")->text(), U("住院表"));
        // Per the check below, 编辑框28 is stored as the assistance compensation amount.
        find<QLineEdit>(&w, "编辑框28")->setText("8");
        w.confirmCompensation();
        QCOMPARE(tb.settings.read(setting::AssistanceCompensation.amount), std::string("8"));
        QCOMPARE(tb.settings.read(setting::InpatientCompensation.sheet), std::string("住院表"));
        QCOMPARE(dialogs.lastMessage().text, U("恭喜您，设置成功！"));
        // readSetting reads the run folder's data.ini, which must stay untouched.
        QVERIFY(readSetting(setting::AssistanceCompensation.amount).empty());
        QVERIFY(readSetting(setting::Style).empty());
    }

    // Writes refused whoever runs the program (root included): the user table held by another
    // program, then a run folder whose data.ini is a folder.  The start says once which place and what to do, and
    // the user goes on read-only or quits; nothing refused is told as stored.
    void aFolderThatRefusesWritesSaysSo()
    {
        ScriptedDialogs dialogs;
        const QString folder = m_dir->path();
        // A writable run folder lets the program go on without any question.
        QVERIFY(goOnWithRunFolder(nullptr, folder.toStdString()));
        QVERIFY(dialogs.messages().empty());

        UserStore store;
        {
            // Another program holds the user table for writing: the new user cannot be stored.
            TableFile holder;
            // While another TableFile holds an open transaction on the user table, addUser must
            // fail.
            QVERIFY(holder.open(store.path(), "pass", "k"));
            QVERIFY(holder.begin());
            const UserResult r = store.addUser("zhang", "张医生", "a1", "a1", "猫的名字");
            QVERIFY(!r.ok);
            // With no parent, one error box appears, and its text names the user table's path.
            showUserOutcome(nullptr, r);
            // Rolling back releases the table for the steps that follow.
            holder.rollback();
        }
        QCOMPARE(dialogs.messages().size(), size_t(1));
        QCOMPARE(dialogs.lastMessage().icon, MsgIcon::Error);
        QVERIFY(dialogs.lastMessage().text.contains(QString::fromStdString(store.path())));

        dialogs.clear();
        // data.ini is replaced by a non-empty folder, so no write to it can succeed.
        QVERIFY(QFile::remove(folder + "/data.ini"));
        QVERIFY(QDir(folder).mkpath("data.ini/x"));
        // No means quit, so goOnWithRunFolder returns false. The single YesNo question names the
        // real data.ini path and not "mydata". Yes then lets the program go on read-only.
        dialogs.answer(MsgAnswer::No);
        QVERIFY(!goOnWithRunFolder(nullptr, folder.toStdString()));
        QCOMPARE(dialogs.messages().size(), size_t(1));
        QVERIFY(dialogs.lastMessage().text.contains(folder + "/data.ini"));
        QVERIFY(!dialogs.lastMessage().text.contains("mydata"));
        QCOMPARE(dialogs.lastMessage().buttons, MsgButtons::YesNo);
        dialogs.answer(MsgAnswer::Yes);
        QVERIFY(goOnWithRunFolder(nullptr, folder.toStdString()));

        test::TestWorkbench tb;
        RecordingHost host;
        // In the read-only folder, confirming the basic page shows exactly one error naming
        // data.ini, and the host is never given the new name.
        SettingsWindow w(tb.services(), host, SettingsPage::Basic);
        find<QLineEdit>(&w, "编辑框15")->setText(U("中心卫生院"));
        dialogs.clear();
        w.confirmBasic();
        QCOMPARE(dialogs.messages().size(), size_t(1));
        QCOMPARE(dialogs.lastMessage().caption, U("错误"));
        QCOMPARE(dialogs.lastMessage().icon, MsgIcon::Error);
        QVERIFY(dialogs.lastMessage().text.contains(folder + "/data.ini"));
        QVERIFY(host.hospitalNames.empty());

        dialogs.clear();
        // A refused compensation write also ends in one error box, never in the success text.
        w.confirmCompensation();
        QCOMPARE(dialogs.messages().size(), size_t(1));
        QCOMPARE(dialogs.lastMessage().icon, MsgIcon::Error);
        QVERIFY(dialogs.lastMessage().text != U("恭喜您，设置成功！"));

    }

    void editionChangeBeforeLoginRelabelsTheLoginWindow()
    {
        ScriptedDialogs dialogs;
        // The login window is made with new and left open; cleanup() closes it with the other
        // shell windows.
        auto* login = new LoginWindow(m_program->workbench(), m_program->shell());
        login->show();
        {
            // Forwards the window's requests to the real shell, so the login window's label and
            // appState actually change.
            ShellSettingsHost host(m_program->shell());
            SettingsWindow w(m_program->workbench(), host, SettingsPage::Basic, login);
            // confirming the same edition changes nothing
            find<QComboBox>(&w, "组合框2")->setCurrentIndex(1);
            w.confirmBasic();
            QVERIFY(dialogs.messages().empty());
            // The network edition is chosen before login with a new name. No dialog may appear,
            // and the program must not end.
            find<QComboBox>(&w, "组合框2")->setCurrentIndex(0);
            find<QLineEdit>(&w, "编辑框15")->setText(U("中心卫生院"));
            w.confirmBasic();
            QVERIFY(dialogs.messages().empty());
        }
        QCOMPARE(find<QLabel>(login, "单机网络_标签")->text(), U("农卫网络版"));
        QVERIFY(appState().login.networkEdition);
        QCOMPARE(readSetting(setting::HospitalName), std::string("中心卫生院"));
        QCOMPARE(appState().login.hospitalName, std::string("中心卫生院"));   // the records use it at once
        QVERIFY(m_ended.empty());
    }

    void editionChangeWhileLoggedInRestarts()
    {
        ScriptedDialogs dialogs;
        // nothingServed() keeps the main window from fetching anything during the slot.
        auto* main = new MainWindow(m_program->workbench(), m_program->shell(), nothingServed());
        main->show();
        {
            ShellSettingsHost host(m_program->shell());
            SettingsWindow w(m_program->workbench(), host, SettingsPage::Basic, main);
            // The main window is open, so the user counts as logged in. The shell must warn, mark
            // a relogin, start the restart script and end with code 0.
            find<QComboBox>(&w, "组合框2")->setCurrentIndex(0);
            w.confirmBasic();
            QCOMPARE(dialogs.lastMessage().text, U("当前登录账号模式已改变，请重新登录！否则将会出现错误！"));
            QCOMPARE(dialogs.lastMessage().caption, U("警告"));
            QVERIFY(shellState().reloginRequired);
        }
        // the restart script was started and this process told to end
        QCOMPARE(m_ended, std::vector<int>{0});
        // The fake platform recorded the start: one startProgram call whose second argument is
        // Restart.sh. The script holds this binary's path, so it would start this program again.
        const auto starts = m_platform->callsTo("startProgram");
        QCOMPARE(starts.size(), size_t(1));
        QCOMPARE(starts[0].args[1], runPath("Restart.sh"));
        QFile script(QString::fromStdString(runPath("Restart.sh")));
        QVERIFY(script.open(QIODevice::ReadOnly));
        QVERIFY(script.readAll().contains(QCoreApplication::applicationFilePath().toUtf8()));
    }

    void automaticCompensationNeverSavesAFailedFetch()
    {
        ScriptedDialogs dialogs;
        writeSetting(setting::InpatientCompensation.sheet, "旧表");
        std::string served;   // read on the worker, set only while no fetch runs
        const Fetcher fetch = [&served](const std::string& address, const ProgressCallback&) {
            // Only the configuration address answers, and only with whatever `served` holds at
            // that moment.
            return address == "http://u.test/tovk/peizhi.txt" ? served : std::string();
        };
        test::TestWorkbench tb;
        RecordingHost host;
        SettingsWindow w(tb.services(), host, SettingsPage::Compensation, nullptr, fetch);
        w.autoCompensation();   // nothing served
        // autoCompensation() works off the UI thread; the check is retried until the work ends.
        QTRY_VERIFY(!w.autoSetRunning());
        // A failed fetch is silent. The old sheet name stays, and no dialog appears.
        QCOMPARE(readSetting(setting::InpatientCompensation.sheet), std::string("旧表"));
        QVERIFY(dialogs.messages().empty());
        // The body separates its lines with a literal backslash-n, since "\\n" in C++ is two
        // characters. It also carries every key the configuration needs.
        served = "住院补偿表名=新表\\n住院姓名列=2\\n住院总费用列=3\\n住院补偿费用列=4\\n门诊补偿表名=门诊\\n门诊姓名位置列=5\\n"
                 "门诊总费用列=6\\n门诊补偿费用列=7\\n医疗帮扶表名=帮扶\\n帮扶姓名位置列=8\\n帮扶住院总费用列=9\\n帮扶费用列=10\\n"
                 "自动同步网络配置=真\\n";
        w.autoCompensation();
        QTRY_VERIFY(!w.autoSetRunning());
        QCOMPARE(readSetting(setting::InpatientCompensation.sheet), std::string("新表"));
        QCOMPARE(readSetting(setting::AutoSyncNetworkConfig), std::string("真"));
        QCOMPARE(find<QLineEdit>(&w, "编辑框16")->text(), U("新表"));
        QCOMPARE(dialogs.lastMessage().text, U("恭喜您，设置成功！"));
    }

    // The update server holds its answer back for 10 s: the window shows it waits, answers the
    // user meanwhile, and fills and saves the boxes once the answer comes.
    void automaticCompensationWaitsOffTheUiThread()
    {
        // Starts the simulator on a free port and points UpdateServer at it, so defaultFetcher()
        // makes real requests.
        sim::HisSimulator server;
        QVERIFY(server.startOnFreeAddress());
        writeSetting(setting::UpdateServer, server.base());
        server.setFault(sim::Fault::Stall, "/tovk/peizhi.txt", 1);
        ScriptedDialogs dialogs;
        test::TestWorkbench tb;
        RecordingHost host;
        SettingsWindow w(tb.services(), host, SettingsPage::Compensation, nullptr, defaultFetcher());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTest::mouseClick(find<QPushButton>(&w, "超级按钮15"), Qt::LeftButton);
        // Waiting until the server has the request makes sure the fetch is stalled while the
        // checks below run.
        QVERIFY(server.waitForRequests(1, 5000));
        QVERIFY(w.autoSetRunning());
        // A busy cursor shows while the fetch runs; the arrow comes back once it ends.
        QCOMPARE(w.cursor().shape(), Qt::BusyCursor);

        // Meanwhile the window answers: another page, typing, and back.
        QTest::mouseClick(find<QPushButton>(&w, "超级按钮7"), Qt::LeftButton);
        QCOMPARE(w.currentPage(), SettingsPage::Basic);
        auto* hospital = find<QLineEdit>(&w, "编辑框15");
        hospital->setFocus();
        QTest::keyClicks(hospital, "yiyuan");
        QCOMPARE(hospital->text(), U("yiyuan"));
        QTest::mouseClick(find<QPushButton>(&w, "超级按钮3"), Qt::LeftButton);
        QCOMPARE(w.currentPage(), SettingsPage::Compensation);
        QVERIFY(w.autoSetRunning());
        QVERIFY(dialogs.messages().empty());

        // The limit is far above the stall, so only a hung fetch fails here.
        QTRY_VERIFY_WITH_TIMEOUT(!w.autoSetRunning(), 60000);
        QCOMPARE(w.cursor().shape(), Qt::ArrowCursor);
        // The simulator's answer fills the boxes and the check box, and is saved to the run
        // folder.
        QCOMPARE(find<QLineEdit>(&w, "编辑框16")->text(), U("住院补偿公示表"));
        QVERIFY(find<QCheckBox>(&w, "同步网络配置")->isChecked());
        QCOMPARE(readSetting(setting::InpatientCompensation.sheet), std::string("住院补偿公示表"));
        QCOMPARE(dialogs.lastMessage().text, U("恭喜您，设置成功！"));
    }
};

// QTEST_MAIN creates the application and runs the slots. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(SettingsWindowTest)
#include "SettingsWindowTest.moc"
