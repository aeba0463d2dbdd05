// The local user table: order of checks, messages, hashing and the upgrade of plain records.
#include "app/UserStore.h"
#include "app/settings/AccountBoxes.h"
#include "core/InstallSettings.h"
#include "core/Settings.h"
#include "core/SettingsFile.h"
#include "core/TableFile.h"
#include "ui/MessageBox.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace ostrel;

// Turns UTF-8 literals, which hold the Chinese texts, into QString for the data rows and
// comparisons.
static QString U(const char* s) { return QString::fromUtf8(s); }

// Each case runs on a fresh, empty user table in a temporary run folder that init() rebuilds, so
// no case sees another's users. ScriptedDialogs records every box instead of waiting on a person.
class UserStoreTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Full path of the user table under the run folder. init() sets it before each case, and
    // storedField and the cases that open the table directly read it.
    std::string m_path;

    // Reads a raw stored value through its own TableFile, past UserStore, so a case sees what
    // actually lands on disk. Records and fields count from 1: field 1 holds the record number, 2
    // the account, 3 the doctor name, 4 the password and 5 the hint. On an open failure it returns
    // the marker "<not opened>" so the mismatch shows in the comparison.
    std::string storedField(int record, int field)
    {
        TableFile t;
        if (!t.open(m_path, "t", installSetting(setting::UserTablePassword))) return "<not opened>";
        t.goTo(record);
        return t.read(field);
    }

private slots:
    // Runs before each case. It points the run folder at the temporary directory, sets the table
    // password to "table-key", removes the table the previous case left and creates it empty, so
    // every case starts from zero records.
    void init()
    {
        QVERIFY(m_dir.isValid());
        // runPath resolves against the run folder, so the folder must be set before m_path is
        // computed.
        setRunFolder(m_dir.path().toStdString());
        writeSetting(setting::UserTablePassword, "table-key");
        QDir(m_dir.path()).mkpath("mydata");
        m_path = runPath("mydata/pass.dat");
        QFile::remove(QString::fromStdString(m_path));
        QVERIFY(UserStore::createEmpty(m_path, "table-key"));
    }

    // With pass.dat removed, the login check fails but shows nothing itself. The warning appears
    // only when showUserOutcome renders the result: the incomplete-program text, the "错误" caption
    // and a warning icon.
    void missingTableIsReported()
    {
        ScriptedDialogs dialogs;
        QFile::remove(QString::fromStdString(m_path));
        const UserResult r = UserStore().checkLocalLogin("a", "b");
        QVERIFY(!r.ok);
        QVERIFY(dialogs.messages().empty());   // the window shows it
        showUserOutcome(nullptr, r);
        QVERIFY(dialogs.lastMessage().text.startsWith(QString::fromUtf8("程序不完整，请将本程序放在原来的程序目录里面！\r\n")));
        QCOMPARE(dialogs.lastMessage().caption, QString::fromUtf8("错误"));
        QCOMPARE(dialogs.lastMessage().icon, MsgIcon::Warning);
    }

    // Rows follow the order in which UserStore checks: an empty account is reported before an
    // empty password. "other case" shows the account match is case-sensitive, since "DOC" against
    // the stored "doc" gives the unknown-user message. The last row has the right account and the
    // wrong password. Only the two empty-field rows move the focus.
    void loginChecksInOrder_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("focus");
        QTest::newRow("empty account") << U("") << U("") << U("登录账号不能为空！") << U("错误") << int(UserField::Account);
        QTest::newRow("empty password") << U("doc") << U("") << U("登录密码不能为空！") << U("错误") << int(UserField::Password);
        QTest::newRow("other case") << U("DOC") << U("pw1") << U("没有此用户！") << U("信息：") << int(UserField::None);
        QTest::newRow("wrong password") << U("doc") << U("pw2") << U("密码错误！") << U("信息：") << int(UserField::None);
    }
    // Every row first adds the user "doc"/"pw1", then expects exactly one box once the result is
    // shown. A check that showed a second box would fail the size comparison.
    void loginChecksInOrder()
    {
        QFETCH(QString, account);
        QFETCH(QString, password);
        QFETCH(QString, message);
        QFETCH(QString, caption);
        QFETCH(int, focus);
        ScriptedDialogs dialogs;
        UserStore store;
        QVERIFY(store.addUser("doc", "王医生", "pw1", "pw1", "猫").ok);
        const UserResult r = store.checkLocalLogin(account.toStdString(), password.toStdString());
        QVERIFY(!r.ok);
        QVERIFY(dialogs.messages().empty());   // the window shows it
        showUserOutcome(nullptr, r);
        QCOMPARE(dialogs.messages().size(), size_t(1));
        QCOMPARE(dialogs.lastMessage().text, message);
        QCOMPARE(dialogs.lastMessage().caption, caption);
        QCOMPARE(int(r.focus), focus);
    }

    void addUserStoresHashesAndTheFirstOfTwinsWins()
    {
        ScriptedDialogs dialogs;
        UserStore store;
        const UserResult added = store.addUser("doc", "王医生", "pw1", "pw1", "猫");
        QVERIFY(added.ok);
        QCOMPARE(added.message, std::string("添加用户成功！\r\n请牢记您的密码与密码提示问题"));
        QCOMPARE(added.caption, std::string("恭喜"));
        QVERIFY(dialogs.messages().empty());   // the settings page shows it
        // The first added user gets record number "1" in field 1.
        QCOMPARE(storedField(1, 1), std::string("1"));
        // Both the password (field 4) and the hint (field 5) are stored as hashes, and the plain
        // password text does not appear in field 4.
        QVERIFY(secret::isHash(storedField(1, 4)));
        QVERIFY(secret::isHash(storedField(1, 5)));
        QVERIFY(storedField(1, 4).find("pw1") == std::string::npos);

        // a duplicate is refused before anything else is looked at
        const UserResult twin = store.addUser("doc", "", "", "", "");
        // The refusal comes on the account alone, even though every other field is empty.
        QVERIFY(!twin.ok);
        QCOMPARE(twin.message, std::string("登录ID已存在！"));

        // an older table may hold the same account twice, in plain text: the first record counts
        {
            // Writes two plain-text records straight through TableFile as records 2 and 3, so
            // UserStore's hashing never touches them. The block ends this TableFile before
            // UserStore reads the table again.
            TableFile t;
            QVERIFY(t.open(m_path, "t", "table-key"));
            QVERIFY(t.add({"2", "twin", "甲", "one", ""}));
            QVERIFY(t.add({"3", "twin", "乙", "two", ""}));
        }
        // Record 2's password succeeds and reports record 2's name. Record 3's password fails for
        // the same account, so the lookup stops at the first matching account.
        const UserResult r = store.checkLocalLogin("twin", "one");
        QVERIFY(r.ok);
        QCOMPARE(r.doctorName, std::string("甲"));
        QVERIFY(!store.checkLocalLogin("twin", "two").ok);
        // the plain password was rehashed by the successful login and still verifies
        QVERIFY(secret::isHash(storedField(2, 4)));
        QVERIFY(store.checkLocalLogin("twin", "one").ok);
    }

    // Each row leaves one field wrong, in the order the fields are checked. Only the repeat
    // mismatch sets markRepeat.
    void addUserRefusals_data()
    {
        QTest::addColumn<QStringList>("fields");   // account, name, password, repeat, hint
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("yellow");
        QTest::newRow("account") << QStringList{"", "n", "p", "p", "h"} << U("登录ID不能为空！") << false;
        QTest::newRow("name") << QStringList{"a", "", "p", "p", "h"} << U("医师姓名不能为空！") << false;
        QTest::newRow("password") << QStringList{"a", "n", "", "", "h"} << U("密码不能为空！") << false;
        QTest::newRow("repeat") << QStringList{"a", "n", "p", "q", "h"} << U("重复密码不能为空并切要一致！") << true;
    }
    // A refusal shows no box on its own and leaves the table at zero records.
    void addUserRefusals()
    {
        QFETCH(QStringList, fields);
        QFETCH(QString, message);
        QFETCH(bool, yellow);
        ScriptedDialogs dialogs;
        const UserResult r = UserStore().addUser(fields[0].toStdString(), fields[1].toStdString(), fields[2].toStdString(),
                                                 fields[3].toStdString(), fields[4].toStdString());
        QVERIFY(!r.ok);
        QCOMPARE(QString::fromStdString(r.message), message);
        QVERIFY(dialogs.messages().empty());
        QCOMPARE(r.markRepeat, yellow);
        TableFile t;
        QVERIFY(t.open(m_path, "t", "table-key"));
        QCOMPARE(t.recordCount(), 0);
    }

    // An empty hint is not a refusal. The first call returns asksEmptyHint with no message and the
    // focus on the hint, and adds nothing. Calling again with the trailing true accepts the empty
    // hint, and the success message then lacks the second line about remembering the hint.
    void emptyHintAsksAndResetNeedsAnEmptyHint()
    {
        UserStore store;
        UserResult r = store.addUser("a", "n", "p", "p", "");
        QVERIFY(!r.ok);
        QVERIFY(r.asksEmptyHint);
        QVERIFY(r.message.empty());
        QCOMPARE(int(r.focus), int(UserField::Hint));
        QVERIFY(!store.checkLocalLogin("a", "p").ok);   // not added before the answer

        r = store.addUser("a", "n", "p", "p", "", true);
        QVERIFY(r.ok);
        QVERIFY(!r.asksEmptyHint);
        QCOMPARE(r.message, std::string("添加用户成功！"));

        // The stored hint is empty, so any non-empty hint is refused.
        r = store.recoverPassword("a", "n", "猜", "new", "new");
        QVERIFY(!r.ok);
        QCOMPARE(r.message, std::string("提示问题错误！"));
        // right name and hint, but no new password: nothing changes
        r = store.recoverPassword("a", "n", "", "", "");
        // With the right name and the empty hint the check passes, and the missing new password
        // sends the focus to that field.
        QCOMPARE(int(r.focus), int(UserField::NewPassword));
        // The refused recovery left the original password "p" working.
        QVERIFY(store.checkLocalLogin("a", "p").ok);
        r = store.recoverPassword("a", "n", "", "new", "new");
        QVERIFY(r.ok);
        QCOMPARE(r.message, std::string("用户重置密码成功！"));
        QVERIFY(store.checkLocalLogin("a", "new").ok);
    }

    // The cases run in order on one store, and only the last one succeeds. Every refusal leaves
    // "p" in place until the final row changes it to "x", which the two logins afterwards confirm.
    // The order of checks is account, current password, empty new password, then repeat mismatch.
    void changePassword()
    {
        UserStore store;
        QVERIFY(store.addUser("a", "n", "p", "p", "h").ok);
        // Fields are account, current password, new password, repeat, and the expected message.
        struct Case { const char* account; const char* current; const char* next; const char* repeat; const char* message; };
        const Case cases[] = {
            {"b", "p", "x", "x", "没有此用户！"},
            {"a", "q", "x", "x", "用户原密码错误！"},
            {"a", "p", "", "", "新密码不能为空！"},
            {"a", "p", "x", "y", "重复新密码不能为空并切要一致！"},
            {"a", "p", "x", "x", "用户密码修改成功！"},
        };
        for (const Case& c : cases)
            QCOMPARE(store.changePassword(c.account, c.current, c.next, c.repeat).message, std::string(c.message));
        QVERIFY(store.checkLocalLogin("a", "x").ok);
        QVERIFY(!store.checkLocalLogin("a", "p").ok);
    }

    // Each refusal of a recovery: what is said, where the focus goes, whether the repeat turns
    // yellow; the password stays as it was.
    void recoverPasswordRefusals()
    {
        // The rows show the order of checks: account, doctor name, hint, new password, repeat. An
        // empty repeat and a differing repeat both give the same message, the same focus and the
        // same marking.
        UserStore store;
        QVERIFY(store.addUser("a", "n", "p", "p", "h").ok);
        struct Case { const char* account; const char* name; const char* hint; const char* next; const char* repeat;
                      const char* message; UserField focus; bool yellow; };
        const Case cases[] = {
            {"b", "n", "h", "x", "x", "没有此用户！", UserField::None, false},
            {"a", "m", "h", "x", "x", "医师姓名错误！", UserField::None, false},
            {"a", "n", "g", "x", "x", "提示问题错误！", UserField::None, false},
            {"a", "n", "h", "", "", "新密码不能为空！", UserField::NewPassword, false},
            {"a", "n", "h", "x", "", "重复新密码不能为空并切要一致！", UserField::RepeatNewPassword, true},
            {"a", "n", "h", "x", "y", "重复新密码不能为空并切要一致！", UserField::RepeatNewPassword, true},
        };
        // All rows run on one store, so any row that changed the password would break the login
        // check after the loop.
        for (const Case& c : cases) {
            const UserResult r = store.recoverPassword(c.account, c.name, c.hint, c.next, c.repeat);
            QVERIFY(!r.ok);
            QCOMPARE(r.message, std::string(c.message));
            QCOMPARE(int(r.focus), int(c.focus));
            QCOMPARE(r.markRepeat, c.yellow);
        }
        // After six refusals the original password still logs in.
        QVERIFY(store.checkLocalLogin("a", "p").ok);
    }

    // libsodium out of memory: each operation says so and stores nothing (never an empty hash
    // under "添加用户成功！").
    void failedHashChangesNothing()
    {
        ScriptedDialogs dialogs;
        // The second constructor argument is the hashing function. This one returns no value, so
        // every attempt to hash fails.
        UserStore failing({}, [](const std::string&) { return std::optional<std::string>(); });
        // The add fails and, once shown, gives the hash-failure text under the "错误" caption with a
        // warning icon.
        showUserOutcome(nullptr, failing.addUser("a", "n", "p", "p", "h"));
        QCOMPARE(dialogs.lastMessage().text, QString::fromUtf8(kHashFailedMessage));
        QCOMPARE(dialogs.lastMessage().caption, QString::fromUtf8("错误"));
        QCOMPARE(dialogs.lastMessage().icon, MsgIcon::Warning);
        {
            TableFile t;
            // Nothing was written: the table still has zero records.
            QVERIFY(t.open(m_path, "t", "table-key"));
            QCOMPARE(t.recordCount(), 0);
        }

        // A store with the default hashing adds a real user, so the failing store has a record to
        // try to change.
        UserStore store;
        QVERIFY(store.addUser("a", "n", "p", "p", "h").ok);
        // A snapshot of the stored hash, compared after both failed attempts.
        const std::string passwordHash = storedField(1, 4);
        // Given otherwise valid input, changePassword and then recoverPassword return the
        // hash-failure message. Field 4 keeps the earlier hash, and "p" still logs in.
        UserResult r = failing.changePassword("a", "p", "x", "x");
        QVERIFY(!r.ok);
        QCOMPARE(r.message, std::string(kHashFailedMessage));
        r = failing.recoverPassword("a", "n", "h", "y", "y");
        QVERIFY(!r.ok);
        QCOMPARE(r.message, std::string(kHashFailedMessage));
        QCOMPARE(storedField(1, 4), passwordHash);
        QVERIFY(store.checkLocalLogin("a", "p").ok);
    }
};

// QTEST_MAIN builds a main() that creates the application object and runs every private slot as a
// test, with init() before each one.
QTEST_MAIN(UserStoreTest)
#include "UserStoreTest.moc"
