// "病历档案" over a real archive (enciphered table, kept files) in a run folder of the test's own;
// the platform records what the window asks of the desktop.  Printing again through the office to
// the PDF queue is the record end-to-end test's.
#include "FakePlatform.h"
#include "TestWorkbench.h"
#include "core/LocalRecordArchive.h"
#include "core/SettingsFile.h"
#include "record/RecordArchiveWindow.h"
#include "record/RecordKeeping.h"
#include "ui/MessageBox.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

using namespace ostrel;

class RecordArchiveWindowTest : public QObject {
    Q_OBJECT

    QTemporaryDir* m_dir = nullptr;
    std::unique_ptr<test::TestWorkbench> m_bench;
    FakePlatform m_platform;

    void keep(LocalRecordArchive& archive, const char* number, const char* name, const char* at)
    {
        for (const char* ext : {".doc", ".pdf"}) {
            QFile file(m_dir->filePath(QString("written") + ext));
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(QByteArray(ext) + " of " + name);
        }
        QVERIFY(archive.add({number, name, "入院记录", at, "李医生", m_dir->filePath("written.doc").toStdString(),
                             m_dir->filePath("written.pdf").toStdString()}));
    }

    RecordArchiveWindow* openWindow()
    {
        auto* w = new RecordArchiveWindow(m_bench->services(m_platform), nullptr);
        QSignalSpy listed(w, &RecordArchiveWindow::listed);
        if (!listed.wait(20000)) qFatal("the archive was not listed");
        return w;
    }

    static QStringList rows(RecordArchiveWindow* w)
    {
        QStringList out;
        auto* list = w->findChild<QTreeWidget*>("列表_档案");
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            out << list->topLevelItem(i)->text(2) + "/" + list->topLevelItem(i)->text(5);
        return out;
    }

private slots:
    void init()
    {
        m_dir = new QTemporaryDir;
        setRunFolder(m_dir->path().toStdString());
        writeSetting("安装配置", "病历表密码", "archive-window-key");
        m_bench = std::make_unique<test::TestWorkbench>();
        m_platform.printerList = {"PDF", "Ward"};
        m_platform.defaultPrinterName = "PDF";
        m_platform.clearCalls();
    }
    void cleanup()
    {
        m_bench.reset();
        delete m_dir;
    }

    void listsNewestFirstAndShowsAChangedFile()
    {
        LocalRecordArchive archive(m_dir->path().toStdString(), "archive-window-key");
        QVERIFY(archive.open());
        keep(archive, "0000101", "李四", "2026-12-14 09:00:00");
        keep(archive, "0000102", "王五", "2026-12-14 09:30:00");
        const ArchivedRecord li = archive.search({"李四", "", "", "", 0}).front();
        {
            QFile pdf(QString::fromStdString(archive.localPath(li, true)));
            QVERIFY(pdf.open(QIODevice::Append));
            pdf.write("changed afterwards");
        }
        RecordArchiveWindow* w = openWindow();
        QCOMPARE(rows(w), (QStringList{"王五/完好", "李四/已改动"}));
        QCOMPARE(w->findChild<QLabel*>("标签_状态")->text(), QString("共2份"));

        // A record kept while the window is open is found by the next search.
        keep(archive, "0000103", "李小六", "2026-12-14 10:00:00");
        w->findChild<QLineEdit*>("编辑框_姓名")->setText(" 李");
        QSignalSpy listed(w, &RecordArchiveWindow::listed);
        w->search();
        QVERIFY(listed.wait(20000));
        QCOMPARE(rows(w), (QStringList{"李小六/完好", "李四/已改动"}));

        // The changed record is refused: nothing opened, nothing printed.
        ScriptedDialogs dialogs;
        auto* list = w->findChild<QTreeWidget*>("列表_档案");
        list->setCurrentItem(list->topLevelItem(1));
        QSignalSpy printed(w, &RecordArchiveWindow::printed);
        w->printAgain();
        QVERIFY(printed.wait(20000));
        QCOMPARE(printed.first().first().toBool(), false);
        QCOMPARE(dialogs.lastMessage().text, QString("这份病历的文件已被改动或已丢失，不能使用！"));
        w->openPdf();
        QTRY_COMPARE(int(dialogs.messages().size()), 2);
        QVERIFY(m_platform.callsTo("openAddress").empty());

        // The intact one opens in the desktop's viewer and is copied out.
        list->setCurrentItem(list->topLevelItem(0));
        w->openPdf();
        QTRY_COMPARE(int(m_platform.callsTo("openAddress").size()), 1);
        const std::string address = m_platform.callsTo("openAddress").front().args.at(0);
        QVERIFY(address.rfind("file://", 0) == 0);
        QVERIFY(QString::fromStdString(address).endsWith(".pdf"));
        const QString target = m_dir->filePath("copy.pdf");
        dialogs.answerFile(target);
        w->exportCopy();
        QTRY_VERIFY(QFile::exists(target));
        QFile copy(target);
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), QByteArray(".pdf of 李小六"));
        delete w;
    }
};

QTEST_MAIN(RecordArchiveWindowTest)
#include "RecordArchiveWindowTest.moc"
