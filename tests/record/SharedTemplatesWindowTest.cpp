// The record writer pointed at the hospital's shared database (the private cluster of the test
// command): two windows changing one template, and a window whose server cannot be reached.
#include "TestDatabase.h"
#include "TestWorkbench.h"
#include "core/InstallSettings.h"
#include "core/SettingsFile.h"
#include "record/LocalTemplateStore.h"
#include "record/RecordWriterWindow.h"
#include "ui/MessageBox.h"

#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace ostrel;

namespace {

// fillTemplate writes name + box into each of these boxes, so every box gets a distinct text, such
// as "疝气编辑框8" for name "疝气".
const char* const kSavedBoxes[] = {"编辑框8",  "编辑框19", "编辑框20", "编辑框21", "编辑框22", "编辑框23",
                                      "编辑框24", "编辑框25", "编辑框26", "编辑框27", "编辑框28", "编辑框29",
                                      "编辑框30", "编辑框60", "编辑框61", "编辑框62", "编辑框63"};

// A loopback port where nothing listens (taken from the system, then let go).
int unusedPort()
{
    // Binding to port 0 lets the system pick a free loopback port, getsockname reads it back, and
    // closing the socket frees it, so a connect to it finds no listener.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

} // namespace

// Qt test object run by QTEST_MAIN; init and cleanup give each test its own run folder and
// workbench.
class SharedTemplatesWindowTest : public QObject {
    Q_OBJECT

private:
    // Owned here and deleted in cleanup only after the workbench is reset, because the workbench
    // may still use files in it.
    QTemporaryDir* m_dir = nullptr;
    std::unique_ptr<test::TestWorkbench> m_bench;

    // Looks a control up by its UTF-8 object name and stops the whole run with qFatal when it is
    // absent, so callers can use the result without a null check.
    template <class T> static T* child(QWidget* w, const char* name)
    {
        T* c = w->findChild<T*>(QString::fromUtf8(name));
        if (!c) qFatal("no control %s", name);
        return c;
    }

    // The spy is set up before restoreDone is checked, so a restoreFinished sent after
    // construction is still caught; the wait is limited to 5 seconds. The window has no parent,
    // and closeWindow expects it to be destroyed.
    RecordWriterWindow* openWindow()
    {
        auto* w = new RecordWriterWindow(m_bench->services());
        QSignalSpy restored(w, &RecordWriterWindow::restoreFinished);
        if (!w->restoreDone() && !restored.wait(5000)) qFatal("restore did not finish");
        return w;
    }

    static void closeWindow(RecordWriterWindow* w)
    {
        // A Yes is queued for any question asked on close; the QPointer turns null once the window
        // is destroyed, and QTRY_VERIFY polls for that.
        QPointer<RecordWriterWindow> alive(w);
        ScriptedDialogs dialogs;
        dialogs.answer(MsgAnswer::Yes);
        w->close();
        QTRY_VERIFY(alive.isNull());
    }

    static QTreeWidgetItem* treeItem(RecordWriterWindow* w, const QString& text)
    {
        // The match is exact and recursive, so templates under a category are found; the first
        // match is returned, or null when there is none.
        const auto found = child<QTreeWidget>(w, "树型框1")->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }

    static void fillTemplate(RecordWriterWindow* w, const QString& name)
    {
        for (const char* box : kSavedBoxes) w->setBoxText(box, name + box);
        child<QComboBox>(w, "组合框3")->setCurrentIndex(0);
        // 编辑框31 carries the template's name, which is the text that later shows in the tree.
        w->setBoxText("编辑框31", name);
    }

    static QString source(RecordWriterWindow* w) { return child<QLabel>(w, "标签_模板来源")->text(); }

private slots:
    void init()
    {
        m_dir = new QTemporaryDir;
        // The run folder is set before the workbench is built, so settings and copies land in this
        // test's temporary folder.
        setRunFolder(m_dir->path().toStdString());
        m_bench = std::make_unique<test::TestWorkbench>();
        m_bench->login = LoginRecord{false, "县人民医院", "李医生"};
    }
    void cleanup()
    {
        m_bench.reset();
        delete m_dir;
    }

    void twoWindowsRenamingOneTemplateAskBeforeOverwriting()
    {
        if (!test::postgresAvailable()) {
            // Under CI a missing cluster fails the test instead of skipping it.
            if (test::envText("CI") == "true") QFAIL("no PostgreSQL cluster: OSTREL_TEST_PG_URI is not set");
            QSKIP("no PostgreSQL cluster: run scripts/start-postgres and export what it prints");
        }
        test::TestDatabase database;
        QVERIFY2(database.ready(), database.error().c_str());
        // Both settings are written before any window opens, because a window picks its template
        // source when it is created.
        writeSetting(kInstallSection, install::SharedDatabase, database.uri());
        writeSetting(kInstallSection, install::SharedDatabasePassword, database.password());

        ScriptedDialogs dialogs;
        RecordWriterWindow* ward = openWindow();
        QCOMPARE(source(ward), QString("模板来自共享数据库"));
        QVERIFY(child<QLabel>(ward, "标签_模板来源")->isVisibleTo(ward));
        dialogs.answerInput(QString("呼吸"));
        ward->addCategory();
        fillTemplate(ward, "肺炎");
        ward->saveAsTemplate();
        QCOMPARE(dialogs.lastMessage().text, QString("数据成功保存"));

        // The second workstation sees the template; both have the tree open.
        RecordWriterWindow* office = openWindow();
        QVERIFY(treeItem(office, "肺炎"));
        // Two records exist by now: the category "呼吸" and the template "肺炎".
        QCOMPARE(child<QLabel>(office, "标签75")->text(), QString("2个"));

        dialogs.answerInput(QString("大叶性肺炎"));
        child<QTreeWidget>(ward, "树型框1")->setCurrentItem(treeItem(ward, "肺炎"));
        ward->renameTemplateItem();
        QVERIFY(treeItem(ward, "大叶性肺炎"));

        // The office renames what it still shows as "肺炎": it is asked; No reloads.
        const auto asked = dialogs.messages().size();
        dialogs.answerInput(QString("社区获得性肺炎"));
        dialogs.answer(MsgAnswer::Ok);   // the stored name shown first
        dialogs.answer(MsgAnswer::No);
        child<QTreeWidget>(office, "树型框1")->setCurrentItem(treeItem(office, "肺炎"));
        office->renameTemplateItem();
        QCOMPARE(dialogs.lastMessage().text,
                 QString("此模板在您打开后已被其他工作站修改。\r\n仍要改为新名称吗？\r\n（否：重新载入模板）"));
        QCOMPARE(dialogs.messages().size(), asked + 2);   // the stored name, then the question
        // The No answer reloaded the office tree, so it shows the ward's name and not its own
        // attempt.
        QVERIFY(treeItem(office, "大叶性肺炎") && !treeItem(office, "社区获得性肺炎"));

        // Deleting what someone else changed asks too; Yes deletes it anyway.
        ward->loadTemplateTree();
        dialogs.answerInput(QString("肺炎"));
        child<QTreeWidget>(ward, "树型框1")->setCurrentItem(treeItem(ward, "大叶性肺炎"));
        ward->renameTemplateItem();
        QCOMPARE(dialogs.pendingAnswers(), 0);
        dialogs.answer(MsgAnswer::Yes);
        // The office still shows "大叶性肺炎" from its reload, while the ward has since renamed it, so
        // the delete meets a conflict; the Yes answer deletes it anyway.
        child<QTreeWidget>(office, "树型框1")->setCurrentItem(treeItem(office, "大叶性肺炎"));
        office->deleteTemplateItem();
        QCOMPARE(dialogs.lastMessage().text,
                 QString("此模板在您打开后已被其他工作站修改。\r\n仍要删除吗？\r\n（否：重新载入模板）"));
        QVERIFY(!treeItem(office, "肺炎") && !treeItem(office, "大叶性肺炎"));
        ward->loadTemplateTree();
        QVERIFY(!treeItem(ward, "肺炎"));
        closeWindow(office);
        closeWindow(ward);
    }

    void withoutTheServerTheCopyIsShownAndNothingTypedIsLost()
    {
        // A copy from an earlier session, and a server that does not answer.
        TemplateRecord category;
        category.id = 7;
        category.name = "外科";
        category.text(F_属于系统) = kCategoryMark;
        TemplateRecord appendicitis;
        appendicitis.id = 9;
        appendicitis.fid = 7;
        appendicitis.name = "阑尾炎";
        appendicitis.text(F_主诉) = "转移性右下腹痛";
        // Seeds the read-only copy the window falls back to: a category with ID 7 and a template
        // whose fid is 7.
        QVERIFY(LocalTemplateStore::writeCopy(m_dir->filePath("mydata/muban-copy.edb").toStdString(),
                                              {category, appendicitis}));
        // The URI points at a port with no listener, so the connection fails and the copy is used.
        writeSetting(kInstallSection, install::SharedDatabase,
                     "postgresql://ostrel@127.0.0.1:" + std::to_string(unusedPort()) + "/ostrel");

        ScriptedDialogs dialogs;
        RecordWriterWindow* w = openWindow();
        QVERIFY(source(w).startsWith(QString("共享数据库无法连接，模板为只读副本（")));
        QCOMPARE(child<QLabel>(w, "标签_模板来源")->accessibleName(), source(w));
        QTreeWidgetItem* item = treeItem(w, "阑尾炎");
        QVERIFY(item && item->parent() == treeItem(w, "外科"));
        w->applyTemplate(item);
        // Applying the template puts its F_主诉 text into 编辑框8.
        QCOMPARE(w->boxText("编辑框8"), QString("转移性右下腹痛"));

        fillTemplate(w, "疝气");
        w->saveAsTemplate();
        QVERIFY(dialogs.lastMessage().text.endsWith(QString("，暂时不能修改模板。")));
        QCOMPARE(w->boxText("编辑框8"), QString("疝气编辑框8"));   // the typed texts stay
        QVERIFY(!treeItem(w, "疝气"));
        // The failed save creates no local muban.edb, so nothing is written beside the copy.
        QVERIFY(!std::filesystem::exists(m_dir->filePath("mydata/muban.edb").toStdString()));
        closeWindow(w);
    }
};

// QTEST_MAIN supplies main(); the .moc include is needed because the Q_OBJECT class is declared in
// this .cpp.
QTEST_MAIN(SharedTemplatesWindowTest)
#include "SharedTemplatesWindowTest.moc"
