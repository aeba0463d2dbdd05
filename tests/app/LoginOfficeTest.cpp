// The office and the login window, with the program's own login steps and the real office: the
// office is warmed from the moment the window is on screen (not before), in either edition, and a
// refused login followed by a good one starts no second office; without an office the warm-up
// says so in the log only, and the environment check reports it as it always has.
#include "app/LoginWindow.h"
#include "app/MainWindow.h"
#include "app/Services.h"
#include "app/Wiring.h"
#include "FakePlatform.h"
#include "ShellTestSupport.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "core/SettingsFile.h"
#include "office/OfficeSession.h"
#include "ui/MessageBox.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace ostrel;

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

} // namespace

class LoginOfficeTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::vector<int> m_ended;
    std::unique_ptr<ProgramServices> m_program;

    QString logText() const
    {
        QFile log(m_dir->filePath("ostrel.log"));
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    }
    LoginWindow* shownLogin() const { return m_program->shell().windows.loginWindow(); }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        QVERIFY(test::prepareShellRunFolder(m_dir->path()));
        setPlatform(std::make_unique<FakePlatform>());
        m_ended.clear();
        shell::setEndProgramHandler([this](int code) { m_ended.push_back(code); });
        test::resetShellState();
        openLogAt(m_dir->filePath("ostrel.log").toStdString());
    }

    void cleanup()
    {
        test::closeShellWindows();
        m_program.reset();
        openLogAt("");
        // The next case (or the next program) starts from a session without an office, once this
        // case's warm-up is over.
        resetOfficeSession(defaultOfficeOptions());
    }

    void officeWarmsFromTheLoginWindowOnScreen_data()
    {
        QTest::addColumn<QString>("edition");   // 网络版: "1" the stand-alone edition, "0" the health network's
        QTest::newRow("本地单机版") << U("1");
        QTest::newRow("农卫网络版") << U("0");
    }
    void officeWarmsFromTheLoginWindowOnScreen()
    {
        QFETCH(QString, edition);
        writeSetting(setting::Edition, edition.toStdString());
        resetOfficeSession(defaultOfficeOptions());   // a program that has just started
        LoginSteps steps = programLoginSteps();      // the program's own, environment check included
        steps.networkLogin = [](const std::string& account, const std::string& password) {
            LoginOutcome out;
            out.ok = account == "doc" && password == "pw";
            out.displayName = "王医生";
            out.message = "登录账号或者登录密码错误！";
            out.caption = "登录失败";
            return out;
        };
        m_program = std::make_unique<ProgramServices>(steps);
        ScriptedDialogs dialogs;
        QVERIFY(UserStore().addUser("doc", "王医生", "pw", "pw", "h").ok);

        QPointer<LoginWindow> w = new LoginWindow(m_program->workbench(), m_program->shell());
        QCoreApplication::processEvents();
        QVERIFY(!logText().contains("on screen"));
        QCOMPARE(officeSession().starts(), 0);   // nothing before the window is shown
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QTRY_VERIFY_WITH_TIMEOUT(logText().contains("office: warm, ready for the first record"), 240000);
        QVERIFY(logText().indexOf("login: the login window is on screen") < logText().indexOf("office: office started"));
        QCOMPARE(officeSession().starts(), 1);
        const int office = officeSession().officePid();
        QVERIFY(office != 0);

        auto* account = w->findChild<QLineEdit*>(U("登录id_编辑框"));
        auto* password = w->findChild<QLineEdit*>(U("密码_编辑框"));
        account->setText("doc");
        password->setText("wrong");
        w->login();
        QTRY_VERIFY(!w->loggingIn() && w->loginButton()->isEnabled());
        QVERIFY(!m_program->shell().windows.mainWindow());
        password->setText("pw");
        w->login();
        QTRY_VERIFY(m_program->shell().windows.mainWindow() != nullptr);
        // After the login the office is asked for again: it is warm, so nothing more starts.
        QTRY_VERIFY_WITH_TIMEOUT(logText().contains("office: warm already"), 120000);
        QCOMPARE(officeSession().starts(), 1);
        QCOMPARE(officeSession().officePid(), office);
        QVERIFY(!logText().contains("warm start failed"));
        QVERIFY(m_ended.empty());
        QTRY_VERIFY(m_program->shell().windows.mainWindow()->userLetIn());   // the update check's box came while scripted
    }

    void aMissingOfficeFailsQuietlyAndTheCheckReportsIt()
    {
        OfficeOptions none;
        none.program = "/nonexistent/libreoffice/program/soffice";
        resetOfficeSession(none);
        m_program = std::make_unique<ProgramServices>(programLoginSteps());
        ScriptedDialogs dialogs;
        auto* w = new LoginWindow(m_program->workbench(), m_program->shell());
        w->show();
        QTRY_VERIFY_WITH_TIMEOUT(!m_ended.empty(), 120000);
        QCOMPARE(m_ended, std::vector<int>{0});
        QTRY_VERIFY(logText().contains("office: warm start failed"));
        // The one box is the environment check's, as ever; the warm-up shows none.
        QCOMPARE(dialogs.messages().size(), size_t(1));
        QCOMPARE(dialogs.lastMessage().caption, U("错误"));
        QCOMPARE(dialogs.lastMessage().icon, MsgIcon::Error);
        QVERIFY(dialogs.lastMessage().text.startsWith(U("您没有安装WPS Office相关办公软件环境。")));
    }
};

QTEST_MAIN(LoginOfficeTest)
#include "LoginOfficeTest.moc"
