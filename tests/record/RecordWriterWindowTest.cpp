/*
 * Drives RecordWriterWindow and PrintWindow end to end with Qt Test, against a fresh temporary run
 * folder and TestWorkbench that init builds for each test and cleanup tears down. Each test opens
 * a window with openWindow, which blocks until its restore has finished. It then drives the window
 * through its public slots and through child controls looked up by object name, and answers every
 * message box and input prompt from a ScriptedDialogs queue. Template work runs asynchronously, so
 * each call that starts it is followed by settled. A window must be gone, through closeWindow or
 * delete, before cleanup removes the folder. Tests that need a real PostgreSQL cluster go through
 * NEED_POSTGRES. The others make the shared database unreachable with a free loopback port or a
 * silent server.
 */
#include "TestDatabase.h"
#include "TestWorkbench.h"
#include "core/Settings.h"
#include "core/SettingsFile.h"
#include "FakePlatform.h"
#include "core/LocalRecordArchive.h"
#include "record/LocalTemplateStore.h"
#include "record/SharedTemplateStore.h"
#include "record/PrintWindow.h"
#include "record/RecordWriterWindow.h"
#include "ui/ControlNames.h"
#include "ui/Dialogs.h"
#include "ui/MessageBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace ostrel;

namespace {

// The seventeen template boxes that fillTemplateBoxes fills and that the paused-server test reads
// back after a refused save. Each box gets its tag followed by its own name, so every stored or
// applied text can be traced to both the box and the fill it came from.
const char* const kSavedBoxes[] = {"编辑框8",  "编辑框19", "编辑框20", "编辑框21", "编辑框22", "编辑框23",
                                      "编辑框24", "编辑框25", "编辑框26", "编辑框27", "编辑框28", "编辑框29",
                                      "编辑框30", "编辑框60", "编辑框61", "编辑框62", "编辑框63"};

// A loopback port where nothing listens (taken from the system, then let go).
int unusedPort()
{
    // The socket is bound to port 0, so the kernel picks a free loopback port. getsockname reads
    // that port back, and close releases it. A connection to the port is then expected to be
    // refused rather than to hang.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zero-initialising the address leaves sin_port at 0, which is what asks bind for a
    // kernel-chosen port.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // getsockname uses length as an in/out size: it reads the buffer size from it and writes back
    // the size of the address it filled.
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    // sin_port is in network byte order, so it is converted before being put into a URI string
    // with std::to_string.
    return ntohs(address.sin_port);
}

} // namespace

// At the start of a test that needs the PostgreSQL cluster of the test command.
#define NEED_POSTGRES()                                                                                \
    do {                                                                                               \
        if (!test::postgresAvailable()) {                                                              \
            if (test::envText("CI") == "true") QFAIL("no PostgreSQL cluster: OSTREL_TEST_PG_URI is not set"); \
            QSKIP("no PostgreSQL cluster: run scripts/start-postgres and export what it prints");      \
        }                                                                                              \
    } while (0)

// Each test slot runs between init and cleanup, so every test starts with an empty run folder,
// default settings and a new bench. Only settings the test itself writes before openWindow affect
// how the window starts.
class RecordWriterWindowTest : public QObject {
    Q_OBJECT

private:
    // Owned raw and deleted in cleanup only after the bench has been reset. setRunFolder points
    // into this directory, so it must outlive everything that writes there.
    QTemporaryDir* m_dir = nullptr;
    // Holds the login record and the window counters. Tests may change login after a window is
    // open, and the window's next action sees the change (see the network-edition case).
    std::unique_ptr<test::TestWorkbench> m_bench;

    // Looks the control up by UTF-8 object name, searching recursively through the widget tree.
    // qFatal aborts the whole test process instead of failing one test, so a renamed control stops
    // every later test too.
    template <class T> static T* child(QWidget* w, const char* name)
    {
        T* c = w->findChild<T*>(QString::fromUtf8(name));
        if (!c) qFatal("no control %s", name);
        return c;
    }

    // The window has no parent, so the test owns it until closeWindow or delete. restoreFinished
    // can only arrive while an event loop runs, so creating the spy after construction loses
    // nothing: either restoreDone is already true, or wait() runs the loop for up to 60 s.
    RecordWriterWindow* openWindow()
    {
        auto* w = new RecordWriterWindow(m_bench->services());
        QSignalSpy restored(w, &RecordWriterWindow::restoreFinished);
        if (!w->restoreDone() && !restored.wait(60000)) qFatal("restore did not finish");
        return w;
    }

    // Closes with Yes and waits until the window is gone, its table and worker with it.
    static void closeWindow(RecordWriterWindow* w)
    {
        // QPointer becomes null when the window is destroyed. QTRY_VERIFY keeps spinning the event
        // loop until then, so the check passes only if a Yes to the close question ends in the
        // window deleting itself.
        QPointer<RecordWriterWindow> alive(w);
        // Scoped to this helper, so the queued Yes answers only this close's question and does not
        // interfere with any ScriptedDialogs the caller holds.
        ScriptedDialogs dialogs;
        dialogs.answer(MsgAnswer::Yes);
        w->close();
        QTRY_VERIFY(alive.isNull());
    }

    // For example, the tag "A" gives 编辑框8 the text "A编辑框8". That is the exact text the store is
    // later expected to hold in F_主诉.
    static void fillTemplateBoxes(RecordWriterWindow* w, const QString& tag)
    {
        for (const char* box : kSavedBoxes) w->setBoxText(box, tag + box);
    }

    // The template boxes filled for `name`, the first category chosen and the name typed.
    static void fillNamedTemplate(RecordWriterWindow* w, const QString& name)
    {
        // The name doubles as the tag, so a template named 疝气 leaves 编辑框8 reading "疝气编辑框8". Later
        // checks compare against that to prove a refused save kept what was typed.
        fillTemplateBoxes(w, name);
        child<QComboBox>(w, "组合框3")->setCurrentIndex(0);
        w->setBoxText("编辑框31", name);
    }

    // Waits until the template work the last call started, if any, has reached the window.
    static bool settled(RecordWriterWindow* w)
    {
        // Returns true at once when no template work is running. Otherwise it waits up to 60 s for
        // templateWorkDone and returns false on timeout, which the callers turn into a failed
        // QVERIFY.
        if (!w->templateWorkRunning()) return true;
        QSignalSpy done(w, &RecordWriterWindow::templateWorkDone);
        return done.wait(60000);
    }

    // data.ini names this server as the shared database.
    static void useServer(const std::string& uri, const std::string& password)
    {
        // A QVERIFY failing here returns only from this helper, and neither setting is written.
        QVERIFY(!uri.empty());
        // Every caller writes these before openWindow, so the window picks the server up at
        // creation.
        writeSetting(setting::SharedDatabase, uri);
        writeSetting(setting::SharedDatabasePassword, password);
    }

    // The tests compare this label's text with what the window reports about its template store:
    // shared, reading, read-only copy, saving or unavailable.
    static QString source(RecordWriterWindow* w) { return child<QLabel>(w, "标签_模板来源")->text(); }

    // Matches column 0 exactly and searches nested items too. It returns the first hit in tree
    // order, or null; callers rely on the null to prove an item is gone.
    static QTreeWidgetItem* treeItem(RecordWriterWindow* w, const QString& text)
    {
        const auto found = child<QTreeWidget>(w, "树型框1")->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }

    // Saves the template boxes under `name` in the first category.
    static void saveTemplate(RecordWriterWindow* w, const QString& name, ScriptedDialogs& dialogs)
    {
        // The diagnosis box gets name plus "诊断". The apply test reads this back from 编辑框58 as
        // "一诊断".
        w->setBoxText("编辑框30", name + "诊断");
        // Index 0 picks the first category. Without a selection, the save is refused with the
        // [属于系统] message instead.
        child<QComboBox>(w, "组合框3")->setCurrentIndex(0);
        w->setBoxText("编辑框31", name);
        w->saveAsTemplate();
        QVERIFY(settled(w));
        // Requires this exact message as the last one shown. Any refusal or question along the way
        // fails the caller's save here.
        QCOMPARE(dialogs.lastMessage().text, QString("数据成功保存"));
    }

private slots:
    // setRunFolder sends settings and the mydata store into the temporary directory. That is why
    // the first test finds mydata/muban.edb under m_dir. The login's hospital and doctor names
    // show up in the window's labels.
    void init()
    {
        m_dir = new QTemporaryDir;
        setRunFolder(m_dir->path().toStdString());
        m_bench = std::make_unique<test::TestWorkbench>();
        m_bench->login = LoginRecord{false, "县人民医院", "李医生"};
    }
    // The bench goes first so nothing it holds still refers to the folder. Deleting the
    // QTemporaryDir then removes the folder and everything the test wrote there.
    void cleanup()
    {
        m_bench.reset();
        delete m_dir;
    }

    // Settings are written before the window exists so that creation reads them. Sex "1" shows as
    // "女" in 组合框4, and "真"/"假" decide the two check boxes.
    void creationMakesTheTableAndRestoresThePanel()
    {
        writeSetting(setting::patient::Name, "张三");
        writeSetting(setting::patient::Sex, "1");
        writeSetting(setting::patient::DaysInHospital, "3");
        writeSetting(setting::WriteAdmission, "真");
        writeSetting(setting::WriteDischarge, "假");
        writeSetting(setting::WriterLeft, "99999");
        writeSetting(setting::WriterTop, "10");

        RecordWriterWindow* w = openWindow();
        // The local template store file is created during restore when no shared database is
        // configured.
        QVERIFY(std::filesystem::exists(m_dir->filePath("mydata/muban.edb").toStdString()));
        QCOMPARE(w->windowTitle(), QString("QuorvinHIS V1.83"));
        QCOMPARE(child<QLabel>(w, "标签75")->text(), QString("0个"));
        QCOMPARE(child<QLabel>(w, "标签_医生姓名")->text(), QString("李医生"));
        QCOMPARE(child<QLabel>(w, "标签35")->text(), QString("县人民医院"));
        QVERIFY(!child<QPushButton>(w, "按钮_切换到首次病程记录")->isEnabled());
        QVERIFY(!child<QPushButton>(w, "按钮_切换到儿科入院记录")->isEnabled());
        // A stored left of 99999 is not taken as it stands.
        QVERIFY(w->pos().x() != 99999);
        // The doctor's and the hospital's names and the count are spoken as shown.
        QCOMPARE(labelsNotSpeakingTheirText(w), QStringList());

        // Every control of the three panes keeps its form name, words and description.
        const std::pair<const char*, const char*> named[] = {
            {"编辑框32", "查找关键字"}, {"按钮_查找", "查找"},         {"树型框1", "模板"},
            {"组合框3", "属于系统"},     {"编辑框31", "模板名称"},     {"按钮_另存为模板", "另存为模板"},
            {"选择夹1", "选择夹1"},      {"编辑框_床号", "床位号"},    {"编辑框18", "病史陈述者"},
            {"编辑框22", "月经婚育史"},  {"编辑框28", "体格检查"},     {"编辑框57", "住院天数"},
            {"儿科_页眉_姓名", "姓名"},  {"儿科_预防接种史", "预防接种史"}, {"编辑框43", "病史陈述"},
            {"组合框4", "性别"},         {"按钮8", "填信息"},          {"选择框2", "出院记录"},
            {"按钮_写病历", "写病历"},   {"按钮_切换到出院记录", "切换到出院记录"}};
        // Each control's accessible description must equal its object name, and its accessible
        // name must be the listed words.
        for (const auto& [name, words] : named) {
            auto* control = child<QWidget>(w, name);
            QCOMPARE(control->accessibleName(), QString(words));
            QCOMPARE(control->accessibleDescription(), QString(name));
        }
        // The window comes up at a fixed 1180 by 760, whatever position settings were stored.
        QCOMPARE(w->size(), QSize(1180, 760));

        QCOMPARE(w->boxText("编辑框37"), QString("张三"));
        QCOMPARE(w->boxText("编辑框48"), QString("3"));
        QCOMPARE(w->boxText("编辑框42"), QString());   // absent key: the initial text goes
        QCOMPARE(child<QComboBox>(w, "组合框4")->currentText(), QString("女"));
        QVERIFY(child<QCheckBox>(w, "选择框1")->isChecked());
        QVERIFY(!child<QCheckBox>(w, "选择框2")->isChecked());

        // The check boxes write their key at once.
        child<QCheckBox>(w, "选择框2")->click();
        child<QCheckBox>(w, "选择框1")->click();
        QCOMPARE(QString::fromStdString(readSetting(setting::WriteDischarge)), QString("真"));
        QCOMPARE(QString::fromStdString(readSetting(setting::WriteAdmission)), QString("假"));
        closeWindow(w);
    }

    // Drives the whole template tree: adding categories, refused and accepted saves, search,
    // deletion and renaming. The record ids and the count label are checked along the way.
    void templateStoreThroughTheLeftPane()
    {
        RecordWriterWindow* w = openWindow();
        ScriptedDialogs dialogs;
        auto* tree = child<QTreeWidget>(w, "树型框1");
        auto* count = child<QLabel>(w, "标签75");

        // A name of only spaces adds nothing: the store stays empty.
        dialogs.answerInput(QString("   "));
        w->addCategory();
        QVERIFY(settled(w));
        QCOMPARE(w->store().recordCount(), 0);
        // A name with inner content is kept with its spaces. The stored record later shows F_属于系统
        // as " 呼吸 " untrimmed.
        dialogs.answerInput(QString(" 呼吸 "));
        w->addCategory();
        QVERIFY(settled(w));
        QCOMPARE(dialogs.lastMessage().text, QString("新分类添加成功"));
        QCOMPARE(dialogs.lastMessage().caption, QString("恭喜"));
        QCOMPARE(dialogs.inputs().back().prompt, QString("请输入新分类的名字"));
        QCOMPARE(count->text(), QString("0个"));   // adding a category leaves the count alone
        QCOMPARE(tree->topLevelItemCount(), 1);
        // Adding a category leaves 组合框3 with no selection, so the next save must pick a system
        // first.
        QCOMPARE(child<QComboBox>(w, "组合框3")->currentIndex(), -1);

        // Every box filled but no system chosen.
        fillTemplateBoxes(w, "A");
        w->setBoxText("编辑框31", "肺炎");
        w->saveAsTemplate();
        QVERIFY(settled(w));
        QCOMPARE(dialogs.lastMessage().text, QString("[属于系统] 不能为空"));
        QCOMPARE(dialogs.lastMessage().caption, QString("信息："));

        // The category took id 1, so this template becomes id 2, and both records count toward
        // "2个".
        saveTemplate(w, "肺炎", dialogs);
        QCOMPARE(count->text(), QString("2个"));
        QCOMPARE(labelsNotSpeakingTheirText(w), QStringList());   // "2个", not "0个"
        QTreeWidgetItem* pneumonia = treeItem(w, "肺炎");
        QVERIFY(pneumonia && pneumonia->parent() == tree->topLevelItem(0));
        const auto stored = w->store().recordById(2);
        QVERIFY(stored.has_value());
        QCOMPARE(QString::fromStdString(stored->text(F_属于系统)), QString(" 呼吸 "));
        QCOMPARE(QString::fromStdString(stored->text(F_主诉)), QString("A编辑框8"));

        // Duplicate names, a category's included, are refused once the diagnosis is there.
        for (const char* taken : {"肺炎", " 呼吸 "}) {
            w->setBoxText("编辑框8", QString());
            w->setBoxText("编辑框31", taken);
            w->saveAsTemplate();
            QVERIFY(settled(w));
            QCOMPARE(dialogs.lastMessage().text, QString("该模板已经添加了！\r\n如确实需要添加请更改模板名称！"));
        }
        QCOMPARE(w->store().recordCount(), 2);

        // Search: first hit in tree order, the same again on a second click, a message without one.
        child<QLineEdit>(w, "编辑框32")->setText("肺");
        w->findTemplate();
        // The first hit in tree order is selected.
        QCOMPARE(tree->currentItem()->text(0), QString("肺炎"));
        // Moving the selection back to the category and searching again lands on the same
        // template, so each search starts over rather than continuing from the current item.
        tree->setCurrentItem(tree->topLevelItem(0));
        w->findTemplate();
        QCOMPARE(tree->currentItem()->text(0), QString("肺炎"));
        child<QLineEdit>(w, "编辑框32")->setText("心");
        w->findTemplate();
        QCOMPARE(dialogs.lastMessage().text, QString("未找到相关病历模板，请使用关键字词查找！"));
        QCOMPARE(dialogs.lastMessage().icon, MsgIcon::Information);

        // A category with templates cannot go.
        tree->setCurrentItem(tree->topLevelItem(0));
        w->deleteTemplateItem();
        QVERIFY(settled(w));
        QCOMPARE(dialogs.lastMessage().text, QString(" 呼吸 有模板，此项不能删除!\r\n如需删除,请先删除其下的模板!"));
        QCOMPARE(w->store().recordCount(), 2);

        // Delete, add, then every item still opens, renames and deletes its own record.
        fillTemplateBoxes(w, "B");
        // A second template goes in before the first is deleted, so ids no longer line up with
        // tree positions. The later apply, rename and delete checks show each item still reaches
        // its own record.
        saveTemplate(w, "支气管炎", dialogs);
        tree->setCurrentItem(treeItem(w, "肺炎"));
        w->deleteTemplateItem();
        QVERIFY(settled(w));
        QVERIFY(!treeItem(w, "肺炎"));
        fillTemplateBoxes(w, "C");
        saveTemplate(w, "哮喘", dialogs);
        w->applyTemplate(treeItem(w, "支气管炎"));
        QVERIFY(settled(w));
        QCOMPARE(w->boxText("编辑框8"), QString("B编辑框8"));
        // The rename consumes the queued input; the message shown before it carries the stored
        // name.
        dialogs.answerInput(QString("慢性支气管炎"));
        tree->setCurrentItem(treeItem(w, "支气管炎"));
        w->renameTemplateItem();
        QVERIFY(settled(w));
        QCOMPARE(dialogs.lastMessage().text, QString("支气管炎"));   // the stored name is shown first
        QVERIFY(treeItem(w, "慢性支气管炎") && treeItem(w, "哮喘"));
        tree->setCurrentItem(treeItem(w, "哮喘"));
        w->deleteTemplateItem();
        QVERIFY(settled(w));
        QVERIFY(treeItem(w, "慢性支气管炎") && !treeItem(w, "哮喘"));
        closeWindow(w);
    }

    // Two templates in one category are applied, then overwritten by a rename, and applied again
    // under the network edition. The quick buttons for 编辑框22 are checked at the end.
    void applyingTemplatesFillsTheRecordBoxes()
    {
        RecordWriterWindow* w = openWindow();
        ScriptedDialogs dialogs;
        dialogs.answerInput(QString("系统"));
        w->addCategory();
        QVERIFY(settled(w));
        fillTemplateBoxes(w, "T");
        // 编辑框27 is emptied so the save asks a question. The queued Yes lets it go on, so
        // saveTemplate still sees its success message last.
        w->setBoxText("编辑框27", QString());
        w->setBoxText("编辑框22", "模板婚育史");
        dialogs.answer(MsgAnswer::Yes);   // blood pressure left empty
        saveTemplate(w, "一", dialogs);
        fillTemplateBoxes(w, "U");
        saveTemplate(w, "二", dialogs);

        w->applyTemplate(treeItem(w, "一"));
        QVERIFY(settled(w));
        QCOMPARE(w->boxText("编辑框8"), QString("T编辑框8"));
        QCOMPARE(w->boxText("编辑框58"), QString("一诊断"));
        QCOMPARE(w->boxText("编辑框22"), QString("模板婚育史"));   // local edition: the template's text
        // Composed from the template's boxes. "因" plus 编辑框8's "T编辑框8", then "T" plus "T编辑框24"
        // gives "TT编辑框24℃", then 编辑框25, 编辑框26 and finally 编辑框28. The emptied 编辑框27 adds nothing.
        QCOMPARE(w->boxText("编辑框59"),
                 QString("因T编辑框8入院，入院时体查：TT编辑框24℃ PT编辑框25次/分 RT编辑框26次/分  T编辑框28"));

        // A category empties the boxes and fills nothing.
        w->applyTemplate(child<QTreeWidget>(w, "树型框1")->topLevelItem(0));
        QVERIFY(settled(w));
        for (const char* box : {"编辑框8", "编辑框22", "编辑框30", "编辑框58", "编辑框59", "编辑框63"})
            QCOMPARE(w->boxText(box), QString());

        // Two records of one name: the later one wins.
        dialogs.answerInput(QString("一"));
        // Renaming 二 to 一 leaves two records named 一. treeItem returns the first in tree order,
        // yet the texts of the later save are applied.
        child<QTreeWidget>(w, "树型框1")->setCurrentItem(treeItem(w, "二"));
        w->renameTemplateItem();
        QVERIFY(settled(w));
        w->applyTemplate(treeItem(w, "一"));
        QVERIFY(settled(w));
        QCOMPARE(w->boxText("编辑框8"), QString("U编辑框8"));

        // Health-network edition: composed from the admission page's sex and marital boxes.
        m_bench->login.networkEdition = true;
        w->setBoxText("编辑框14", "男");
        w->setBoxText("编辑框13", "已婚");
        w->patientInfo().ageYears = 30;
        w->applyTemplate(treeItem(w, "一"));
        QVERIFY(settled(w));
        QCOMPARE(w->boxText("编辑框22"), QString("22岁结婚，生1子1女，爱人及子女均健。"));
        w->setBoxText("编辑框14", QString());
        w->applyTemplate(treeItem(w, "一"));
        QVERIFY(settled(w));
        QCOMPARE(w->boxText("编辑框22"), QString());

        // Both quick buttons overwrite 编辑框22 with fixed text. Only the menstrual one's opening
        // part is compared.
        w->menopauseQuickButton();
        QCOMPARE(w->boxText("编辑框22"), QString("14岁月经初潮，52岁绝经。已婚已育，配偶及2子1女均体健，夫妻关系和睦。"));
        w->menstrualQuickButton();
        QVERIFY(w->boxText("编辑框22").startsWith("14岁月经初潮，3-5天/28-30天，1970/1/1，"));
        closeWindow(w);
    }

    // 编辑框60 empty while page 0 shows brings page 1 forward. 编辑框28 empty while page 1 shows brings
    // page 0 forward. In both cases the empty box must end up with focus.
    void aStopShowsItsBoxOnItsPage()
    {
        // The box a check stops at may sit on the page behind the current tab: that page comes
        // forward so the doctor sees where to type.
        RecordWriterWindow* w = openWindow();
        // Focus is only reported for an active window, so the window is shown and the test waits
        // for activation first.
        w->show();
        QVERIFY(QTest::qWaitForWindowActive(w));
        ScriptedDialogs dialogs;
        auto* tabs = child<QTabWidget>(w, "选择夹1");
        const struct { const char* empty; int showingFirst; const char* message; int page; } cases[] = {
            {"编辑框60", 0, "[诊疗经过] 不能为空", 1},
            {"编辑框28", 1, "[体格检查] 不能为空", 0},
        };
        for (const auto& c : cases) {
            fillTemplateBoxes(w, "D");
            w->setBoxText("编辑框31", "新模板");
            w->setBoxText(c.empty, QString());
            tabs->setCurrentIndex(c.showingFirst);
            w->saveAsTemplate();
            QVERIFY(settled(w));
            QCOMPARE(dialogs.lastMessage().text, QString(c.message));
            QCOMPARE(tabs->currentIndex(), c.page);
            QCOMPARE(QApplication::focusWidget(), child<QWidget>(w, c.empty));
        }
        closeWindow(w);
    }

    void enterChainAndSexKeys()
    {
        RecordWriterWindow* w = openWindow();
        w->show();
        QVERIFY(QTest::qWaitForWindowActive(w));
        // Returns an empty name when nothing has focus, so a lost focus fails the comparison
        // rather than crashing.
        const auto focusName = [] { return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(); };
        const auto enterIn = [&](const char* name) {
            QWidget* box = child<QWidget>(w, name);
            box->setFocus();
            QTest::keyClick(box, Qt::Key_Return);
        };

        // The boxes ahead of 编辑框45 in the chain are filled, because an empty box keeps focus on
        // Enter (shown for 编辑框37 just after).
        for (const char* box : {"编辑框45", "编辑框37", "编辑框39", "编辑框40"}) w->setBoxText(box, "x");
        enterIn("编辑框45");   // local edition: moves on
        QCOMPARE(focusName(), QString("编辑框37"));
        w->setBoxText("编辑框37", QString());
        enterIn("编辑框37");   // empty: stays
        QCOMPARE(focusName(), QString("编辑框37"));
        w->setBoxText("编辑框37", "张三");
        enterIn("编辑框37");
        QCOMPARE(focusName(), QString("组合框4"));

        auto* sex = child<QComboBox>(w, "组合框4");
        // In the sex combo, typing 3, 2 and 1 selects 未知, 女 and 男 in that order, each key changing
        // the current item.
        for (const auto& [key, item] : {std::pair{"3", "未知"}, std::pair{"2", "女"}, std::pair{"1", "男"}}) {
            QTest::keyClicks(sex, key);
            QCOMPARE(sex->currentText(), QString(item));
        }
        // With no sex selected, Enter stays on 组合框4. Once index 0 is chosen, it moves on to 编辑框39.
        sex->setCurrentIndex(-1);
        enterIn("组合框4");
        QCOMPARE(focusName(), QString("组合框4"));
        sex->setCurrentIndex(0);
        enterIn("组合框4");
        QCOMPARE(focusName(), QString("编辑框39"));

        // Tab from 编辑框39 lands back on 组合框4, so the Tab order is not the Enter chain.
        QTest::keyClick(child<QWidget>(w, "编辑框39"), Qt::Key_Tab);
        QCOMPARE(focusName(), QString("组合框4"));

        const char* chain[] = {"编辑框39", "编辑框40", "编辑框41", "编辑框42", "编辑框50", "编辑框43", "编辑框44",
                               "编辑框46", "编辑框51", "编辑框47", "编辑框48", "按钮8"};
        // Each box gets "v" before its Enter, since an empty box would hold focus. The loop stops
        // before 按钮8, the last entry.
        for (std::size_t i = 0; i + 1 < std::size(chain); ++i) {
            w->setBoxText(chain[i], "v");
            enterIn(chain[i]);
            QCOMPARE(focusName(), QString(chain[i + 1]));
        }
        // Enter on "填信息" runs it: every box is filled now, so it asks.
        {
            // Scoped so the queued No is consumed by this question and gone before the
            // admission-page steps.
            ScriptedDialogs dialogs;
            dialogs.answer(MsgAnswer::No);
            QTest::keyClick(child<QWidget>(w, "按钮8"), Qt::Key_Return);
            QCOMPARE(dialogs.lastMessage().text, QString("患者基本信息已准备好，是否填入信息？"));
        }

        // The admission page's first boxes move on whatever they hold.
        w->findChild<QTabWidget*>("选择夹1")->setCurrentIndex(0);
        const char* head[] = {"编辑框_姓名", "编辑框_性别", "编辑框_年龄", "编辑框_床号",
                              "编辑框_住院号", "编辑框9",     "编辑框10",    "编辑框11"};
        for (std::size_t i = 0; i + 1 < std::size(head); ++i) {
            enterIn(head[i]);
            QCOMPARE(focusName(), QString(head[i + 1]));
        }
        closeWindow(w);
    }

    // Three passes through fillPatientInfo: one refused for an empty box, one declined, one
    // accepted. Only the accepted pass copies the panel into the pages and writes settings.
    void fillPatientInfoChecksThenCopiesAndStores()
    {
        RecordWriterWindow* w = openWindow();
        ScriptedDialogs dialogs;
        const std::pair<const char*, const char*> panel[] = {
            {"编辑框45", "0000001234"}, {"编辑框37", "王芳"}, {"编辑框39", "30岁"}, {"编辑框40", "农民"},
            {"编辑框41", "已婚"}, {"编辑框42", "汉族"}, {"编辑框50", ""}, {"编辑框43", "患者本人"},
            {"编辑框44", ""}, {"编辑框46", "2015/12/12 8:0"}, {"编辑框51", "2015/12/12 19:00"},
            {"编辑框47", "2015/12/15 8:0"}, {"编辑框48", ""}};
        // 编辑框50, 编辑框44 and 编辑框48 are left empty. Only one refusal message comes back, the one
        // naming 编辑框50.
        for (const auto& [box, text] : panel) w->setBoxText(box, text);
        child<QComboBox>(w, "组合框4")->setCurrentIndex(1);

        w->fillPatientInfo();
        QCOMPARE(dialogs.lastMessage().text, QString("出生地不能为空"));
        QCOMPARE(dialogs.lastMessage().caption, QString("提示"));

        w->setBoxText("编辑框50", "湖北");
        w->setBoxText("编辑框44", "7");
        w->setBoxText("编辑框48", "3");
        // Declining leaves both the page boxes and the stored patient name empty, so the question
        // comes before any copying or writing.
        dialogs.answer(MsgAnswer::No);
        w->fillPatientInfo();
        QCOMPARE(dialogs.lastMessage().caption, QString("询问"));
        QCOMPARE(w->boxText("编辑框_姓名"), QString());
        QVERIFY(readSetting(setting::patient::Name).empty());

        dialogs.answer(MsgAnswer::Yes);
        w->fillPatientInfo();
        const std::pair<const char*, const char*> copied[] = {
            {"编辑框_姓名", "王芳"}, {"编辑框_性别", "女"}, {"编辑框_住院号", "0000001234"}, {"编辑框14", "女"},
            {"编辑框15", "湖北"}, {"编辑框12", "汉族"}, {"编辑框17", "2015/12/12 19:00"}, {"编辑框2", "王芳"},
            {"编辑框35", "7"}, {"编辑框53", "30岁"}, {"编辑框54", "女"}, {"编辑框56", "2015/12/15 8:0"},
            {"编辑框57", "3"}};
        // One panel value can fill several boxes: 王芳 goes to both 编辑框_姓名 and 编辑框2, and the sex 女
        // to three boxes.
        for (const auto& [box, text] : copied) QCOMPARE(w->boxText(box), QString(text));
        // Combo index 1 is stored as "1", the same mapping the first test reads back as "女".
        QCOMPARE(readSetting(setting::patient::Sex), std::string("1"));
        QCOMPARE(readSetting(setting::patient::Birthplace), std::string("湖北"));
        QCOMPARE(readSetting(setting::patient::DaysInHospital), std::string("3"));
        closeWindow(w);
    }

    // The refusals come in a fixed order: patient info first (编辑框_姓名), then 编辑框8, then the
    // admission/discharge choice. printRecords has its own no-choice message with an error icon.
    void writeRecordsRefusesIncompletePages()
    {
        RecordWriterWindow* w = openWindow();
        ScriptedDialogs dialogs;
        auto* write = child<QPushButton>(w, "按钮_写病历");
        child<QCheckBox>(w, "选择框1")->setChecked(false);
        child<QCheckBox>(w, "选择框2")->setChecked(true);

        w->writeRecords();
        QCOMPARE(dialogs.lastMessage().text,
                 QString("患者基本信息不能为空，请输入患者基本信息并单击‘填信息’按钮！"));
        QCOMPARE(dialogs.lastMessage().icon, MsgIcon::Warning);
        // The write button stays enabled after a refusal.
        QVERIFY(write->isEnabled());

        w->setBoxText("编辑框_姓名", "王芳");
        w->writeRecords();
        QCOMPARE(dialogs.lastMessage().text, QString("主诉不能为空，请填写主诉，或者选择相关模板！"));
        // Nothing is written into the run folder while a check refuses.
        QVERIFY(!QFile::exists(m_dir->filePath("出院记录.doc")));

        w->setBoxText("编辑框8", "发热");
        child<QCheckBox>(w, "选择框2")->setChecked(false);
        w->writeRecords();
        QCOMPARE(dialogs.lastMessage().text, QString("需要写入的入院记录或者出院记录，都没有选择，请选择！"));
        w->printRecords();
        QCOMPARE(dialogs.lastMessage().text, QString("你未选择打印入院或者出院记录，请选择！"));
        QCOMPARE(dialogs.lastMessage().icon, MsgIcon::Error);
        closeWindow(w);
    }

    void printWindowChoosesTheDefaultPrinter()
    {
        // The unique_ptr keeps the fake platform alive for the whole test, because both
        // PrintWindow instances get services built from it.
        auto owned = std::make_unique<FakePlatform>();
        FakePlatform* fake = owned.get();
        fake->printerList = {"Office", "PDF", "Ward"};
        fake->defaultPrinterName = "PDF";
        const Workbench services = m_bench->services(*fake);
        ScriptedDialogs dialogs;

        // Cancel leaves this request untouched; confirming clears it.
        PrintRequest request{0, "出院记录已写好，确认打印？", ""};
        {
            PrintWindow window(services, request);
            auto* list = child<QComboBox>(&window, "组合框_打印机名称");
            QCOMPARE(list->count(), 3);
            QCOMPARE(list->accessibleName(), QString("当前默认打印机"));
            QCOMPARE(labelsNotSpeakingTheirText(&window), QStringList());
            QCOMPARE(list->currentText(), QString("PDF"));
            QCOMPARE(window.windowTitle(), QString(" 打印属性"));

            // Index 2 is "Ward". The platform's default changes and no message is shown.
            window.choosePrinter(2);
            QCOMPARE(QString::fromStdString(fake->defaultPrinterName), QString("Ward"));
            QVERIFY(dialogs.messages().empty());

            // A printer that cannot become the default: message, and the list is built again.
            fake->setDefaultAnswer = false;
            fake->printerList = {"Office", "Ward"};
            window.choosePrinter(0);
            QCOMPARE(dialogs.lastMessage().text, QString("打印机选择错误，请重新选择！"));
            QCOMPARE(dialogs.lastMessage().caption, QString("提示"));
            QCOMPARE(list->count(), 2);
            QCOMPARE(list->currentText(), QString("Ward"));

            child<QPushButton>(&window, "按钮_打印取消")->click();
            QCOMPARE(QString::fromStdString(request.printPrompt), QString("出院记录已写好，确认打印？"));
        }
        {
            PrintWindow window(services, request);
            QSignalSpy closed(&window, &QDialog::accepted);
            child<QPushButton>(&window, "按钮_打印确认")->click();
            // The confirm button is disabled while the print runs, so a second click cannot start
            // another.
            QVERIFY(!child<QPushButton>(&window, "按钮_打印确认")->isEnabled());
            // The office prints on a worker; the window closes when it is done.
            QVERIFY(closed.wait(300000));
            QCOMPARE(window.result(), int(QDialog::Accepted));
            QVERIFY(request.printPrompt.empty() && request.printKind.empty() && request.printMode == 0);
        }
    }

    // Deleting the window without close() keeps the draft, and the next window restores it.
    // Discarding or a confirmed close drops it.
    void draftSurvivesAnUncleanEndUntilDiscardedOrClosed()
    {
        writeSetting(setting::patient::Name, "张三");
        RecordWriterWindow* w = openWindow();
        QVERIFY(w->draftStatus().isEmpty());
        auto* illness = child<QPlainTextEdit>(w, "编辑框19");
        QSignalSpy saved(w, &RecordWriterWindow::draftSaved);
        illness->setFocus();
        QTest::keyClicks(illness, "cough three days");
        child<QComboBox>(w, "组合框4")->setCurrentIndex(1);
        w->setBoxText("编辑框37", "李四");
        // Waits up to 10 s for at least one draftSaved after the edits. Only then is the draft
        // known to be on disk before the unclean end.
        QVERIFY(saved.wait(10000));
        // An unclean end: the window goes without its close (nothing more is handed over).
        delete w;

        w = openWindow();
        QCOMPARE(child<QPlainTextEdit>(w, "编辑框19")->toPlainText(), QString("cough three days"));
        QCOMPARE(w->boxText("编辑框37"), QString("李四"));
        QCOMPARE(child<QComboBox>(w, "组合框4")->currentIndex(), 1);
        QVERIFY(w->draftStatus().startsWith("已恢复上次未写完的病历（"));
        QVERIFY(child<QPushButton>(w, "按钮_放弃草稿")->isVisibleTo(w));
        // Discarding clears the restored texts. 编辑框37 goes back to the stored patient name "张三",
        // not to empty.
        child<QPushButton>(w, "按钮_放弃草稿")->click();
        QCOMPARE(w->boxText("编辑框19"), QString());
        QCOMPARE(w->boxText("编辑框37"), QString("张三"));
        QVERIFY(w->draftStatus().isEmpty());
        delete w;

        w = openWindow();
        QCOMPARE(w->boxText("编辑框19"), QString());
        QVERIFY(w->draftStatus().isEmpty());
        // Typed again, then closed by choice: nothing is restored.
        QSignalSpy savedAgain(w, &RecordWriterWindow::draftSaved);
        w->setBoxText("编辑框19", "again");
        QVERIFY(savedAgain.wait(10000));
        // A close confirmed with Yes drops the draft saved just before, so the next window starts
        // empty.
        closeWindow(w);
        w = openWindow();
        QCOMPARE(w->boxText("编辑框19"), QString());
        QVERIFY(w->draftStatus().isEmpty());
        delete w;
    }

    // A workstation whose archive holds a record the server has not taken: the status line says so
    // while the server is away, and once it answers the record goes on the window's opening, with
    // nobody searching the archive, and the line clears.
    void recordsWaitingForTheServerShowOnTheStatusLine()
    {
        // The archive below is opened with the same key, so the window can read what the test
        // stores there.
        writeSetting(setting::RecordTablePassword, "archive-key");
        {
            LocalRecordArchive archive(m_dir->path().toStdString(), "archive-key");
            QVERIFY(archive.open());
            const std::string doc = m_dir->filePath("入院记录.doc").toStdString();
            const std::string pdf = m_dir->filePath("入院记录.pdf").toStdString();
            // The files are written first, because the archive entry only records their paths.
            std::ofstream(doc) << "doc";
            std::ofstream(pdf) << "pdf";
            QVERIFY(archive.add({"0000001", "周九", "入院记录", "2026-12-01 08:00:00", "李医生", doc, pdf}));
        }
        // A free port makes the shared database unreachable, so the archived record stays pending
        // and the status names the failure.
        writeSetting(setting::SharedDatabase,
                     "postgresql://ostrel@127.0.0.1:" + std::to_string(unusedPort()) + "/ostrel");
        RecordWriterWindow* w = openWindow();
        QTRY_COMPARE_WITH_TIMEOUT(w->archiveStatus(), QString("1 份病历尚未存入共享数据库：共享数据库无法连接"), 60000);
        QCOMPARE(child<QLabel>(w, "标签_档案")->text(), w->archiveStatus());
        closeWindow(w);

        // Everything above runs without a cluster; only the upload half needs PostgreSQL.
        NEED_POSTGRES();
        test::TestDatabase database;
        QVERIFY2(database.ready(), database.error().c_str());
        useServer(database.uri(), database.password());
        w = openWindow();
        PgConnection db;
        QVERIFY(db.connect(database.uri(), database.password()));
        // Returns the name only when the table holds exactly one row, so a record stored twice
        // also fails the check below.
        const auto stored = [&db] {
            const PgResult r = db.exec("SELECT \"姓名\" FROM records");
            return r.ok() && r.rows() == 1 ? QString::fromStdString(r.text(0, 0)) : QString();
        };
        QTRY_COMPARE_WITH_TIMEOUT(stored(), QString("周九"), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(w->archiveStatus().isEmpty(), 60000);
        closeWindow(w);
    }

    // A declined close keeps the window, yet its position is already stored. The main window is
    // shown once, only after the real close, and a stored position is used by the next window.
    void closingAsksButKeepsThePositionEitherWay()
    {
        QPointer<RecordWriterWindow> w = openWindow();
        w->show();
        w->move(40, 50);
        {
            ScriptedDialogs dialogs;
            dialogs.answer(MsgAnswer::No);
            w->close();
            QCOMPARE(dialogs.lastMessage().text, QString("病历书写即将关闭，是否关闭？"));
        }
        QVERIFY(w && w->isVisible());
        const QString left = QString::number(w->pos().x());
        // Written before close() returns: nothing of the close is left to land later.
        QCOMPARE(QString::fromStdString(readSetting(setting::WriterLeft)), left);
        // The main window counter only moves when the close is confirmed.
        QCOMPARE(m_bench->windows.mainWindowShown, 0);

        closeWindow(w);
        QTRY_VERIFY(w.isNull());
        QCOMPARE(m_bench->windows.mainWindowShown, 1);

        // The stored position is restored next time.
        writeSetting(setting::WriterLeft, "60");
        writeSetting(setting::WriterTop, "70");
        RecordWriterWindow* again = openWindow();
        QCOMPARE(again->pos(), QPoint(60, 70));
        closeWindow(again);
    }

    // The shared database of the private PostgreSQL cluster: two workstations on one template.
    void twoWindowsRenamingOneTemplateAskBeforeOverwriting()
    {
        // Both windows share one database, one ScriptedDialogs queue and one set of answers,
        // consumed in the order the prompts come.
        NEED_POSTGRES();
        test::TestDatabase database;
        QVERIFY2(database.ready(), database.error().c_str());
        useServer(database.uri(), database.password());

        ScriptedDialogs dialogs;
        RecordWriterWindow* ward = openWindow();
        QCOMPARE(source(ward), QString("模板来自共享数据库"));
        QVERIFY(child<QLabel>(ward, "标签_模板来源")->isVisibleTo(ward));
        dialogs.answerInput(QString("呼吸"));
        ward->addCategory();
        QVERIFY(settled(ward));
        fillNamedTemplate(ward, "肺炎");
        ward->saveAsTemplate();
        QVERIFY(settled(ward));
        QCOMPARE(dialogs.lastMessage().text, QString("数据成功保存"));

        // The second workstation sees the template; both have the tree open.
        RecordWriterWindow* office = openWindow();
        QVERIFY(treeItem(office, "肺炎"));
        QCOMPARE(child<QLabel>(office, "标签75")->text(), QString("2个"));

        dialogs.answerInput(QString("大叶性肺炎"));
        child<QTreeWidget>(ward, "树型框1")->setCurrentItem(treeItem(ward, "肺炎"));
        ward->renameTemplateItem();
        QVERIFY(settled(ward));
        QVERIFY(treeItem(ward, "大叶性肺炎"));

        // The office renames what it still shows as "肺炎": it is asked; No reloads.
        const auto asked = dialogs.messages().size();
        dialogs.answerInput(QString("社区获得性肺炎"));
        dialogs.answer(MsgAnswer::Ok);   // the stored name shown first
        dialogs.answer(MsgAnswer::No);
        child<QTreeWidget>(office, "树型框1")->setCurrentItem(treeItem(office, "肺炎"));
        office->renameTemplateItem();
        QVERIFY(settled(office));
        QCOMPARE(dialogs.lastMessage().text,
                 QString("此模板在您打开后已被其他工作站修改。\r\n仍要改为新名称吗？\r\n（否：重新载入模板）"));
        QCOMPARE(dialogs.messages().size(), asked + 2);   // the stored name, then the question
        QVERIFY(treeItem(office, "大叶性肺炎") && !treeItem(office, "社区获得性肺炎"));

        // Deleting what someone else changed asks too; Yes deletes it anyway.
        ward->loadTemplateTree();
        QVERIFY(settled(ward));
        dialogs.answerInput(QString("肺炎"));
        child<QTreeWidget>(ward, "树型框1")->setCurrentItem(treeItem(ward, "大叶性肺炎"));
        ward->renameTemplateItem();
        QVERIFY(settled(ward));
        QCOMPARE(dialogs.pendingAnswers(), 0);
        // Yes to the conflict question deletes anyway. After a reload, neither window shows either
        // name.
        dialogs.answer(MsgAnswer::Yes);
        child<QTreeWidget>(office, "树型框1")->setCurrentItem(treeItem(office, "大叶性肺炎"));
        office->deleteTemplateItem();
        QVERIFY(settled(office));
        QCOMPARE(dialogs.lastMessage().text,
                 QString("此模板在您打开后已被其他工作站修改。\r\n仍要删除吗？\r\n（否：重新载入模板）"));
        QVERIFY(!treeItem(office, "肺炎") && !treeItem(office, "大叶性肺炎"));
        ward->loadTemplateTree();
        QVERIFY(settled(ward));
        QVERIFY(!treeItem(ward, "肺炎"));
        for (RecordWriterWindow* w : {office, ward}) {
            dynamic_cast<SharedTemplateStore&>(w->store()).waitForCopy();   // nothing written after the test
            closeWindow(w);
        }
    }

    // A copy from an earlier session with category 7 and child 9 is written before the window
    // opens. The server is unreachable, so the window reads the copy and refuses edits.
    void withoutTheServerTheCopyIsShownAndNothingTypedIsLost()
    {
        // A copy from an earlier session, and a server that does not answer.
        TemplateRecord category;
        category.id = 7;
        category.name = "外科";
        // The category marker in F_属于系统 and the child's fid of 7 are what place 阑尾炎 under 外科 in
        // the tree.
        category.text(F_属于系统) = kCategoryMark;
        TemplateRecord appendicitis;
        appendicitis.id = 9;
        appendicitis.fid = 7;
        appendicitis.name = "阑尾炎";
        appendicitis.text(F_主诉) = "转移性右下腹痛";
        // writeCopy is handed a path inside mydata, which does not exist yet in a fresh run
        // folder.
        QVERIFY(QDir().mkpath(m_dir->filePath("mydata")));
        QVERIFY(LocalTemplateStore::writeCopy(m_dir->filePath("mydata/muban-copy.edb").toStdString(),
                                              {category, appendicitis}));
        writeSetting(setting::SharedDatabase,
                     "postgresql://ostrel@127.0.0.1:" + std::to_string(unusedPort()) + "/ostrel");

        ScriptedDialogs dialogs;
        RecordWriterWindow* w = openWindow();
        QVERIFY(source(w).startsWith(QString("共享数据库无法连接，模板为只读副本（")));
        QCOMPARE(child<QLabel>(w, "标签_模板来源")->accessibleName(), source(w));
        QTreeWidgetItem* item = treeItem(w, "阑尾炎");
        QVERIFY(item && item->parent() == treeItem(w, "外科"));
        w->applyTemplate(item);
        QVERIFY(settled(w));
        QCOMPARE(w->boxText("编辑框8"), QString("转移性右下腹痛"));
        // A record the copy does not hold cannot be read: said so, and the boxes stay as they are.
        QTreeWidgetItem stray(QStringList(QString("心衰")));
        // The item carries id 99 in Qt::UserRole, an id the copy does not hold.
        stray.setData(0, Qt::UserRole, QVariant::fromValue<qlonglong>(99));
        w->applyTemplate(&stray);
        QVERIFY(settled(w));
        QVERIFY(dialogs.lastMessage().text.startsWith(QString("模板读取失败\r\n共享数据库无法连接，模板为只读副本（")));
        QCOMPARE(w->boxText("编辑框8"), QString("转移性右下腹痛"));

        fillNamedTemplate(w, "疝气");
        w->saveAsTemplate();
        QVERIFY(settled(w));
        QVERIFY(dialogs.lastMessage().text.endsWith(QString("，暂时不能修改模板。")));
        QCOMPARE(w->boxText("编辑框8"), QString("疝气编辑框8"));   // the typed texts stay
        QVERIFY(!treeItem(w, "疝气"));
        // A refused save does not create a local store as a fallback either.
        QVERIFY(!std::filesystem::exists(m_dir->filePath("mydata/muban.edb").toStdString()));
        closeWindow(w);
    }

    // The shared server paused in the middle of a template save: the window goes on handling
    // events and the doctor's typing, a second edit meanwhile is refused, the save says why it
    // failed once the database's deadline has passed, and nothing typed is lost.
    void aPausedServerDoesNotHoldATemplateEdit()
    {
        NEED_POSTGRES();
        // A cluster of the test's own: a paused server holds everyone who uses it.
        test::PrivateServer server(
            (std::filesystem::temp_directory_path() / ("record-window-pg-" + std::to_string(::getpid()))).string());
        QVERIFY(!server.uri().empty());
        useServer(server.uri(), server.password());
        ScriptedDialogs dialogs;
        RecordWriterWindow* w = openWindow();
        // A failed check leaves no window behind for the next test.
        const auto gone = qScopeGuard([alive = QPointer<RecordWriterWindow>(w)] { delete alive.data(); });
        QCOMPARE(source(w), QString("模板来自共享数据库"));
        dialogs.answerInput(QString("外科"));
        w->addCategory();
        QVERIFY(settled(w));
        // Waits until the store has written its local copy, which is what the window shows once
        // the paused save gives up.
        dynamic_cast<SharedTemplateStore&>(w->store()).waitForCopy();   // the copy to fall back on

        fillNamedTemplate(w, "疝气");
        auto* name = child<QLineEdit>(w, "编辑框37");
        name->clear();
        QString typed;
        QTimer typist;
        // Every 100 ms while the save is pending, one A is typed into 编辑框37. The box matching the
        // whole tally afterwards proves each keystroke was handled.
        connect(&typist, &QTimer::timeout, name, [&] {
            QTest::keyClick(name, Qt::Key_A);
            typed += 'a';
        });
        QSignalSpy done(w, &RecordWriterWindow::templateWorkDone);
        {
            // The server stays paused while this object lives, at most 120 s. The save's own
            // deadline must pass within that for done to fire.
            test::PausedServer paused(server.folder(), std::chrono::seconds(120));
            QVERIFY(paused.paused());
            w->saveAsTemplate();
            QVERIFY(w->templateWorkRunning());
            QCOMPARE(source(w), QString("正在保存模板..."));
            w->addCategory();
            QCOMPARE(dialogs.lastMessage().text, QString("正在保存模板，请稍候再试。"));
            // The only input so far is the "外科" answer, so the second edit was refused without
            // prompting.
            QCOMPARE(dialogs.inputs().size(), std::size_t(1));   // refused before its name was asked
            typist.start(100);
            QVERIFY(done.wait(120000));
            typist.stop();
        }
        QVERIFY(!typed.isEmpty());   // the window handled events throughout
        QCOMPARE(name->text(), typed);
        const QString said = dialogs.lastMessage().text;
        QVERIFY2(said.startsWith("共享数据库没有应答，模板为只读副本（") && said.endsWith("，暂时不能修改模板。"),
                 qPrintable(said));
        for (const char* box : kSavedBoxes) QCOMPARE(w->boxText(box), QString("疝气") + box);
        QCOMPARE(w->boxText("编辑框31"), QString("疝气"));
        QVERIFY(source(w).startsWith("共享数据库没有应答，模板为只读副本（"));
        // The category saved before the pause is still shown; the refused template is not.
        QVERIFY(treeItem(w, "外科") && !treeItem(w, "疝气"));
        closeWindow(w);
    }

    // A server that takes the connection and stays silent: the window is there at once, says it is
    // reading the templates and refuses a template save until then; what the store says follows.
    void aSilentServerDoesNotHoldTheWindow()
    {
        // The server accepts connections but never answers, so the store's reading cannot finish
        // while the test checks the window right after construction.
        test::SilentServer server;
        QVERIFY(server.port > 0);
        writeSetting(setting::SharedDatabase, server.uri());
        ScriptedDialogs dialogs;
        // Built directly rather than through openWindow, so the window can be inspected before its
        // restore completes.
        auto* w = new RecordWriterWindow(m_bench->services());
        QSignalSpy restored(w, &RecordWriterWindow::restoreFinished);
        // No event has been handled since the window was made, so nothing of the store can be here.
        QVERIFY(!w->restoreDone());
        QCOMPARE(source(w), QString("正在读取模板..."));
        fillNamedTemplate(w, "疝气");
        w->saveAsTemplate();
        // Nothing runs in the background here, so settled returns at once and the refusal is
        // already the last message.
        QVERIFY(settled(w));
        QCOMPARE(dialogs.lastMessage().text, QString("模板正在读取，请稍候再试。"));
        QCOMPARE(w->boxText("编辑框8"), QString("疝气编辑框8"));   // the typed texts stay

        // Once reading ends, the label reports that no copy is available, because the fresh run
        // folder holds none.
        QVERIFY(w->restoreDone() || restored.wait(60000));
        QCOMPARE(source(w), QString("共享数据库无法连接，没有可用的模板副本"));
        closeWindow(w);
    }
};

// Runs every private slot as a test, each between init and cleanup. The moc include supplies the
// meta-object code for the Q_OBJECT class declared in this file.
QTEST_MAIN(RecordWriterWindowTest)
#include "RecordWriterWindowTest.moc"
