/*
 * Tests the message, input and file dialogs in two modes. In the scripted mode a ScriptedDialogs
 * object queues answers and records every dialog asked for. In the real mode whenModal polls the
 * event loop, finds the Qt dialog while its exec blocks the test, reads what it shows and presses
 * a button. The tests also cover the default caption, how a '|'-separated filter becomes Qt name
 * filters, and a box asked for from a worker thread.
 */
#include "ui/Dialogs.h"
#include "ui/MessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <functional>

using namespace ostrel;

// QTest::addColumn and QFETCH can carry these enum types in the data rows of realBox only once
// they are declared as metatypes.
Q_DECLARE_METATYPE(ostrel::MsgButtons)
Q_DECLARE_METATYPE(ostrel::MsgIcon)
Q_DECLARE_METATYPE(ostrel::MsgAnswer)

namespace {

// Runs `act` on the first modal widget that appears (polled from the event loop, 30 s deadline).
void whenModal(std::function<void(QWidget*)> act)
{
    // The timer lives on the heap and deletes itself, because whenModal returns before the dialog
    // opens and the timer has to keep firing inside the dialog's nested event loop.
    auto* timer = new QTimer;
    // The 30000 ms deadline starts counting now, when whenModal is called, not when the dialog
    // appears.
    auto deadline = std::make_shared<QDeadlineTimer>(30000);
    QObject::connect(timer, &QTimer::timeout, [timer, deadline, act] {
        QWidget* modal = QApplication::activeModalWidget();
        // While no modal widget is up and time remains, it keeps polling; once the deadline passes
        // it stops without acting, so a dialog that never opens does not leave the timer running.
        if (!modal && !deadline->hasExpired()) return;
        timer->stop();
        timer->deleteLater();
        if (modal) act(modal);
    });
    // Polls every 10 ms until a modal widget shows up or the deadline passes.
    timer->start(10);
}

// Matches the whole text, '&' mnemonic included (for example "是(&Y)"), returns the first match,
// and returns nullptr when no button matches.
QAbstractButton* buttonWithText(QWidget* box, const QString& text)
{
    for (auto* b : box->findChildren<QAbstractButton*>())
        if (b->text() == text) return b;
    return nullptr;
}

} // namespace

class DialogsTest : public QObject {
    Q_OBJECT

private slots:
    // Runs after each test function and restores "信息：", because defaultCaptionIsSettable clears it
    // while other tests expect it (shown[1] here and the "ok" row of realBox).
    void cleanup() { setDefaultCaption(QStringLiteral("信息：")); }

    void scriptedMessagesRecordWhatIsShown()
    {
        ScriptedDialogs script;
        QWidget owner;
        // Queued answers are used in order, one per messageBox call: No for the first box, Cancel
        // for the second.
        script.answer(MsgAnswer::No);
        script.answer(MsgAnswer::Cancel);

        QCOMPARE(messageBox(&owner, QStringLiteral("是否替换？"), QStringLiteral("提示"), MsgButtons::YesNo,
                            MsgIcon::Question),
                 MsgAnswer::No);
        // This overload has no owner, and its empty caption is replaced by the default caption, as
        // shown[1] checks.
        QCOMPARE(messageBox(QStringLiteral("a\r\nb"), QString(), MsgButtons::OkCancel, MsgIcon::Warning),
                 MsgAnswer::Cancel);
        // The queue is empty now: the first button answers.
        QCOMPARE(messageBox(QStringLiteral("x"), QStringLiteral("错误"), MsgButtons::AbortRetryIgnore, MsgIcon::Error),
                 MsgAnswer::Abort);
        QCOMPARE(messageBox(QStringLiteral("y"), QStringLiteral("提示"), MsgButtons::RetryCancel), MsgAnswer::Retry);

        // Boxes answered by the first-button default are recorded too, so four entries come back.
        const auto shown = script.messages();
        QCOMPARE(shown.size(), size_t(4));
        QCOMPARE(shown[0].text, QStringLiteral("是否替换？"));
        QCOMPARE(shown[0].caption, QStringLiteral("提示"));
        QCOMPARE(shown[0].buttons, MsgButtons::YesNo);
        QCOMPARE(shown[0].icon, MsgIcon::Question);
        QCOMPARE(shown[0].owner.data(), &owner);
        QVERIFY(shown[0].hadOwner);
        QCOMPARE(shown[1].text, QStringLiteral("a\r\nb"));
        QCOMPARE(shown[1].caption, QStringLiteral("信息："));
        QCOMPARE(shown[1].icon, MsgIcon::Warning);
        QVERIFY(!shown[1].hadOwner);
        QCOMPARE(shown[2].answer, MsgAnswer::Abort);
        QCOMPARE(script.lastMessage().text, QStringLiteral("y"));
        // Both queued answers were used and nothing is left over.
        QCOMPARE(script.pendingAnswers(), 0);
    }

    // Once the default caption is empty, a box given no caption keeps it empty, and an explicit
    // caption is shown unchanged.
    void defaultCaptionIsSettable()
    {
        ScriptedDialogs script;
        setDefaultCaption(QString());
        messageBox(QStringLiteral("更新完毕！"), QString(), MsgButtons::Ok, MsgIcon::Information);
        messageBox(QStringLiteral("z"), QStringLiteral("警告"));
        QCOMPARE(script.messages().at(0).caption, QString());
        QCOMPARE(script.messages().at(1).caption, QStringLiteral("警告"));
    }

    // Nested ScriptedDialogs objects share one script: the inner one sees the outer one's queued
    // answer, and its end does not end the script. Only when the outer object goes does active()
    // turn false, and a later object starts empty.
    void scriptEndsWithItsObject()
    {
        {
            ScriptedDialogs script;
            script.answer(MsgAnswer::Yes);
            {
                ScriptedDialogs inner;   // e.g. a helper of the test: shares the script
                QCOMPARE(inner.pendingAnswers(), 1);
            }
            QVERIFY(ScriptedDialogs::active());
            QCOMPARE(messageBox(QStringLiteral("q"), QString(), MsgButtons::YesNo), MsgAnswer::Yes);
        }
        QVERIFY(!ScriptedDialogs::active());
        ScriptedDialogs again;
        QVERIFY(again.messages().empty());
        QCOMPARE(again.pendingAnswers(), 0);   // nothing left over from the earlier script
    }

    void scriptedInputAndFileDialogs()
    {
        ScriptedDialogs script;
        script.answerInput(QStringLiteral("新分类"));
        // A nullopt answer stands for Cancel, so inputBox returns an empty optional for it.
        script.answerInput(std::nullopt);
        script.answerFile(QStringLiteral("/tmp/a.xls"));

        QCOMPARE(inputBox(nullptr, QStringLiteral("请输入新分类的名字"), QStringLiteral("分类名称")),
                 std::optional<QString>(QStringLiteral("新分类")));
        QCOMPARE(inputBox(nullptr, QStringLiteral("p"), QStringLiteral("修改名称"), QStringLiteral("旧名")),
                 std::optional<QString>());
        QCOMPARE(inputBox(nullptr, QStringLiteral("q"), QStringLiteral("c")), std::optional<QString>());   // empty queue cancels
        const QString filter = QStringLiteral("Excel文件（*.xls）|*.xls|所有文件（*.*）|*.*");
        QCOMPARE(openFileDialog(nullptr, QStringLiteral("导入住院补偿数据"), filter), QStringLiteral("/tmp/a.xls"));
        // With the file queue empty the save dialog returns an empty string, yet the call is still
        // recorded, which makes two file dialogs.
        QCOMPARE(saveFileDialog(nullptr, QStringLiteral("保存住院发票数据"), filter, QStringLiteral("xls")), QString());

        const auto inputs = script.inputs();
        QCOMPARE(inputs.size(), size_t(3));
        QCOMPARE(inputs[0].caption, QStringLiteral("分类名称"));
        QCOMPARE(inputs[1].initialText, QStringLiteral("旧名"));
        QVERIFY(!inputs[1].answer.has_value());
        const auto files = script.fileDialogs();
        QCOMPARE(files.size(), size_t(2));
        QCOMPARE(files[0].kind, FileDialogKind::Open);
        QCOMPARE(files[0].title, QStringLiteral("导入住院补偿数据"));
        QCOMPARE(files[1].kind, FileDialogKind::Save);
        QCOMPARE(files[1].filter, filter);
        QCOMPARE(files[1].defaultExtension, QStringLiteral("xls"));
        QVERIFY(script.messages().empty());
    }

    // Each "description|patterns" pair becomes "description (patterns)". ';' becomes a space,
    // "*.*" becomes "*", a description with no pattern after it is dropped, and an empty filter
    // gives no filters at all.
    void nameFilters_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("excel") << QStringLiteral("Excel文件（*.xls）|*.xls|所有文件（*.*）|*.*")
                               << QStringList{QStringLiteral("Excel文件（*.xls） (*.xls)"), QStringLiteral("所有文件（*.*） (*)")};
        QTest::newRow("several patterns") << QStringLiteral("表格|*.xls;*.xlsx")
                                          << QStringList{QStringLiteral("表格 (*.xls *.xlsx)")};
        QTest::newRow("dangling description") << QStringLiteral("文档|*.doc|孤单") << QStringList{QStringLiteral("文档 (*.doc)")};
        QTest::newRow("empty") << QString() << QStringList{};
    }
    void nameFilters()
    {
        QFETCH(QString, filter);
        QFETCH(QStringList, expected);
        QCOMPARE(qtNameFilters(filter), expected);
    }

    // The real box: caption, text, icon and button texts as asked, and the button pressed comes back.
    void realBox_data()
    {
        QTest::addColumn<MsgButtons>("buttons");
        QTest::addColumn<MsgIcon>("icon");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QStringList>("texts");
        // An empty press closes the box with Esc; for OkCancel that yields Cancel.
        QTest::addColumn<QString>("press");   // empty: close with Esc
        QTest::addColumn<MsgAnswer>("expected");
        QTest::newRow("ok") << MsgButtons::Ok << MsgIcon::None << QStringLiteral("信息：")
                            << QStringList{QStringLiteral("确定")} << QStringLiteral("确定") << MsgAnswer::Ok;
        QTest::newRow("ok-cancel esc") << MsgButtons::OkCancel << MsgIcon::Question << QStringLiteral("提示")
                                       << QStringList{QStringLiteral("确定"), QStringLiteral("取消")} << QString()
                                       << MsgAnswer::Cancel;
        QTest::newRow("yes-no no") << MsgButtons::YesNo << MsgIcon::Error << QStringLiteral("提示")
                                   << QStringList{QStringLiteral("是(&Y)"), QStringLiteral("否(&N)")}
                                   << QStringLiteral("否(&N)") << MsgAnswer::No;
        QTest::newRow("yes-no-cancel yes") << MsgButtons::YesNoCancel << MsgIcon::Warning << QStringLiteral("询问")
                                           << QStringList{QStringLiteral("是(&Y)"), QStringLiteral("否(&N)"), QStringLiteral("取消")}
                                           << QStringLiteral("是(&Y)") << MsgAnswer::Yes;
        QTest::newRow("abort-retry-ignore ignore") << MsgButtons::AbortRetryIgnore << MsgIcon::Information << QStringLiteral("错误")
                                                   << QStringList{QStringLiteral("中止(&A)"), QStringLiteral("重试(&R)"), QStringLiteral("忽略(&I)")}
                                                   << QStringLiteral("忽略(&I)") << MsgAnswer::Ignore;
    }
    void realBox()
    {
        QFETCH(MsgButtons, buttons);
        QFETCH(MsgIcon, icon);
        QFETCH(QString, caption);
        QFETCH(QStringList, texts);
        QFETCH(QString, press);
        QFETCH(MsgAnswer, expected);

        QString seenTitle, seenText;
        QMessageBox::Icon seenIcon = QMessageBox::NoIcon;
        QStringList seenButtons;
        whenModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            // Any other modal widget is closed so that the test cannot hang on it.
            if (!box) return void(modal->close());
            seenTitle = box->windowTitle();
            seenText = box->text();
            seenIcon = box->icon();
            for (auto* b : box->buttons()) seenButtons << b->text();
            if (press.isEmpty()) QTest::keyClick(box, Qt::Key_Escape);
            else if (auto* b = buttonWithText(box, press)) b->click();
            else box->close();
        });
        // A row whose caption is the default "信息：" passes an empty caption, so the title it
        // expects has to come from the default that cleanup restores.
        const QString shownCaption = caption == QStringLiteral("信息：") ? QString() : caption;
        const MsgAnswer got = messageBox(QStringLiteral("第一行\r\n第二行"), shownCaption, buttons, icon);

        QCOMPARE(got, expected);
        QCOMPARE(seenTitle, caption);
        QCOMPARE(seenText, QStringLiteral("第一行\n第二行"));
        // The table is indexed by int(icon), so the check holds only while MsgIcon's values follow
        // this order, with None at 0 and Error at 4 mapping to Critical.
        const QMessageBox::Icon icons[] = {QMessageBox::NoIcon, QMessageBox::Information, QMessageBox::Question,
                                           QMessageBox::Warning, QMessageBox::Critical};
        QCOMPARE(seenIcon, icons[int(icon)]);
        // Both lists are sorted, so the comparison ignores the order in which the style lays out
        // the buttons.
        seenButtons.sort();
        texts.sort();
        QCOMPARE(seenButtons, texts);
    }

    // messageBox is called on a worker thread, yet the box has to live on the application's
    // thread, which is where boxThread is checked.
    void realBoxFromWorkerRunsOnUiThread()
    {
        QThread* boxThread = nullptr;
        whenModal([&](QWidget* modal) {
            boxThread = modal->thread();
            if (auto* b = buttonWithText(modal, QStringLiteral("是(&Y)"))) b->click();
        });
        // Starts as Cancel, so a box that never gets pressed makes the final compare fail.
        MsgAnswer got = MsgAnswer::Cancel;
        QThread* worker = QThread::create([&] { got = messageBox(QStringLiteral("w"), QStringLiteral("提示"), MsgButtons::YesNo); });
        worker->start();
        // QTRY keeps the UI event loop turning while it waits; the box and whenModal's timer need
        // that loop, which a plain worker->wait() here would block.
        QTRY_VERIFY_WITH_TIMEOUT(worker->isFinished(), 30000);
        worker->wait();
        delete worker;
        QCOMPARE(got, MsgAnswer::Yes);
        QCOMPARE(boxThread, QApplication::instance()->thread());
    }

    void realInputBox()
    {
        QString seenLabel, seenTitle, seenInitial;
        whenModal([&](QWidget* modal) {
            auto* box = qobject_cast<QInputDialog*>(modal);
            if (!box) return void(modal->close());
            seenLabel = box->labelText();
            seenTitle = box->windowTitle();
            seenInitial = box->textValue();
            // The accepted text, not the initial "数据库编号", is what inputBox returns.
            box->setTextValue(QStringLiteral("42"));
            box->accept();
        });
        const auto got = inputBox(nullptr, QStringLiteral("请输入新农合编号查询！"), QStringLiteral("查询"),
                                  QStringLiteral("数据库编号"));
        QCOMPARE(got, std::optional<QString>(QStringLiteral("42")));
        QCOMPARE(seenLabel, QStringLiteral("请输入新农合编号查询！"));
        QCOMPARE(seenTitle, QStringLiteral("查询"));
        QCOMPARE(seenInitial, QStringLiteral("数据库编号"));

        // A rejected input dialog returns an empty optional.
        whenModal([](QWidget* modal) { if (auto* d = qobject_cast<QDialog*>(modal)) d->reject(); });
        QCOMPARE(inputBox(nullptr, QStringLiteral("p"), QStringLiteral("c")), std::optional<QString>());
    }

    void realSaveDialogAddsExtension()
    {
        // The temporary directory and the file saved in it are removed when dir goes out of scope.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QString seenTitle;
        whenModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            if (!dialog) return void(modal->close());
            seenTitle = dialog->windowTitle();
            dialog->selectFile(dir.filePath(QStringLiteral("报表")));
            QMetaObject::invokeMethod(dialog, "accept");
        });
        // The last argument, dir.path(), is the folder the dialog starts in.
        const QString got = saveFileDialog(nullptr, QStringLiteral("保存住院发票数据"),
                                           QStringLiteral("Excel文件（*.xls）|*.xls|所有文件（*.*）|*.*"),
                                           QStringLiteral("xls"), dir.path());
        QCOMPARE(got, dir.filePath(QStringLiteral("报表.xls")));
        QCOMPARE(seenTitle, QStringLiteral("保存住院发票数据"));
    }
};

QTEST_MAIN(DialogsTest)
#include "DialogsTest.moc"
