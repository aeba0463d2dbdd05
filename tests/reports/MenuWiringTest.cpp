// The record writer's "财务报表" → "发票报表": refused in the local edition, and the writer hides
// only when the report actually opened.
#include "record/RecordWriterWindow.h"

#include "TestWorkbench.h"
#include "core/SettingsFile.h"
#include "ui/MessageBox.h"

#include <QAction>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace ostrel;

// Each slot builds the writer against a test workbench whose window stub records the names of the
// items asked for and reports whether one opened; the writer's visibility is then checked after
// each trigger.
class MenuWiringTest : public QObject {
    Q_OBJECT

private slots:
    void writerHidesOnlyWhenTheReportOpened()
    {
        QTemporaryDir dir;
        // The run folder is set before the workbench and the writer are built, so both use the
        // temporary folder.
        setRunFolder(dir.path().toStdString());
        test::TestWorkbench tb;
        bool opens = false;
        // The stub captures `opens` by reference, so changing it between triggers changes what the
        // next request returns without installing a new stub.
        tb.windows.onMenuItem = [&](const QString&, QWidget*) { return opens; };
        // A reference, not a copy: it sees every name recorded by later triggers.
        const QStringList& asked = tb.windows.items;
        auto* w = new RecordWriterWindow(tb.services());
        QSignalSpy restored(w, &RecordWriterWindow::restoreFinished);
        // restoreFinished may have been sent already while the writer was built; checking
        // restoreDone first avoids waiting five seconds for a signal that will not come again.
        QVERIFY(w->restoreDone() || restored.wait(5000));
        w->show();
        auto* item = w->findChild<QAction*>(QStringLiteral("菜单_发票报表"));
        QVERIFY(item);

        ScriptedDialogs dialogs;
        tb.login.networkEdition = false;
        item->trigger();
        QCOMPARE(dialogs.lastMessage().text, QStringLiteral("非农卫网络版，无法执行本操作！"));
        QCOMPARE(dialogs.lastMessage().icon, MsgIcon::Warning);
        QVERIFY(asked.isEmpty());
        QVERIFY(w->isVisible());

        tb.login.networkEdition = true;
        item->trigger();
        QCOMPARE(asked, QStringList{QStringLiteral("住院发票报表")});
        QVERIFY(w->isVisible());   // nothing opened: the writer stays

        opens = true;
        item->trigger();
        QVERIFY(!w->isVisible());

        // The answer Yes is scripted before the delete, so a question asked while the writer is
        // torn down gets it; the teardown must show the main window exactly once.
        dialogs.answer(MsgAnswer::Yes);
        delete w;
        QCOMPARE(tb.windows.mainWindowShown, 1);
    }
};

QTEST_MAIN(MenuWiringTest)
#include "MenuWiringTest.moc"
