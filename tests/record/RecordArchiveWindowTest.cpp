// "病历档案" over a real archive (enciphered table, kept files) in a run folder of the test's own;
// the platform records what the window asks of the desktop.  Printing again through the office to
// the PDF queue is the record end-to-end test's.
#include "FakePlatform.h"
#include "TestWorkbench.h"
#include "core/HisSession.h"
#include "core/LocalRecordArchive.h"
#include "core/Settings.h"
#include "core/SettingsFile.h"
#include "record/RecordArchiveWindow.h"
#include "record/PdfWindow.h"
#include "record/PrintWindow.h"
#include "record/RecordKeeping.h"
#include "ui/MessageBox.h"

#include <QFile>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QPdfView>
#include <QDir>
#include <QPdfWriter>
#include <QPushButton>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

using namespace ostrel;

namespace {

// A PDF of one page a text, as a written record's copy is laid out (A4).
bool writePages(const QString& path, const QStringList& pages)
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    QPainter painter;
    if (!painter.begin(&writer)) return false;
    for (int i = 0; i < pages.size(); ++i) {
        if (i) writer.newPage();
        painter.drawText(QRect(0, 0, painter.viewport().width(), 400), Qt::AlignCenter, pages[i]);
    }
    return painter.end();
}

// Dark pixels: text drawn on a picture.
bool hasInk(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128) return true;
    return false;
}

} // namespace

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
        writeSetting(setting::RecordTablePassword, "archive-window-key");
        m_bench = std::make_unique<test::TestWorkbench>();
        m_bench->login = LoginRecord{false, "县人民医院", "李医生"};
        m_platform.printerList = {"PDF", "Ward"};
        m_platform.defaultPrinterName = "PDF";
        m_platform.clearCalls();
    }
    void cleanup()
    {
        m_bench.reset();
        delete m_dir;
    }

    // "核对档案" checks every record, listed or not, and names each one whose files changed or went.
    void checkingTheArchiveNamesEveryChangedRecord()
    {
        LocalRecordArchive archive(m_dir->path().toStdString(), "archive-window-key");
        QVERIFY(archive.open());
        keep(archive, "0000101", "李四", "2026-12-14 09:00:00");
        keep(archive, "0000102", "王五", "2026-12-14 09:30:00");
        keep(archive, "0000103", "赵六", "2026-12-14 10:00:00");
        RecordArchiveWindow* w = openWindow();
        ScriptedDialogs dialogs;
        QSignalSpy checked(w, &RecordArchiveWindow::checked);
        w->findChild<QPushButton*>("按钮_核对")->click();
        QVERIFY(checked.wait(20000));
        QCOMPARE(checked.takeFirst().first().toBool(), true);
        QCOMPARE(dialogs.lastMessage().text, QString("病历档案核对无误：共 3 份，文件与哈希相符"));

        const auto all = archive.search({});
        {
            QFile pdf(QString::fromStdString(archive.localPath(all[1], true)));
            QVERIFY(pdf.open(QIODevice::Append));
            pdf.write("changed afterwards");
        }
        QVERIFY(QFile::remove(QString::fromStdString(archive.localPath(all[2], false))));
        w->findChild<QLineEdit*>("编辑框_姓名")->setText("赵六");   // the list shows one; the check sees all
        w->checkArchive();
        QVERIFY(checked.wait(20000));
        QCOMPARE(checked.takeFirst().first().toBool(), false);
        QCOMPARE(dialogs.lastMessage().text, QString("住院号 0000102，王五，入院记录，写于 2026-12-14 09:30:00：文件已被改动\n"
                                                     "住院号 0000101，李四，入院记录，写于 2026-12-14 09:00:00：文件缺失\n"
                                                     "病历档案核对发现 2 处问题（共 3 份）"));
        QCOMPARE(w->findChild<QLabel*>("标签_状态")->text(), QString("病历档案核对发现 2 处问题（共 3 份）"));
        delete w;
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

        // The intact one opens in the program's own viewer (its file is no real PDF: the viewer
        // says so) and is copied out.
        list->setCurrentItem(list->topLevelItem(0));
        QSignalSpy opened(w, &RecordArchiveWindow::pdfOpened);
        w->openPdf();
        QVERIFY(opened.wait(20000));
        auto* viewer = qobject_cast<PdfWindow*>(opened.first().first().value<QWidget*>());
        QVERIFY(viewer);
        QVERIFY(!viewer->loaded());
        QCOMPARE(viewer->findChild<QLabel*>("标签_状态")->text(), QString("文件无法打开"));
        QVERIFY(m_platform.callsTo("openAddress").empty());
        const QString target = m_dir->filePath("copy.pdf");
        dialogs.answerFile(target);
        w->exportCopy();
        QTRY_VERIFY(QFile::exists(target));
        QFile copy(target);
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), QByteArray(".pdf of 李小六"));
        // The chosen record's trail: its writing, then each use, by the program's user; the
        // refused uses of the changed one left nothing.
        const auto trail = [w] {
            QStringList out;
            auto* lines = w->findChild<QListWidget*>("列表_痕迹");
            for (int i = 0; i < lines->count(); ++i) out << lines->item(i)->text().section("  ", 1);
            return out;
        };
        QTRY_COMPARE(trail(), (QStringList{"写入  入院记录 李小六 写于 2026-12-14 10:00:00  李医生  本机",
                                           "查看PDF  入院记录 李小六 写于 2026-12-14 10:00:00  李医生  本机",
                                           "导出副本  入院记录 李小六 写于 2026-12-14 10:00:00  李医生  本机"}));
        list->setCurrentItem(list->topLevelItem(1));
        QTRY_COMPARE(trail(), QStringList{"写入  入院记录 李四 写于 2026-12-14 09:00:00  李医生  本机"});
        delete w;
    }

    // A written record of three pages: "查看PDF" shows its first page in the program's viewer,
    // which pages through it, zooms and prints the PDF as it is.
    void aWrittenRecordOpensInTheViewerAndPagesThrough()
    {
        LocalRecordArchive archive(m_dir->path().toStdString(), "archive-window-key");
        QVERIFY(archive.open());
        QFile doc(m_dir->filePath("written.doc"));
        QVERIFY(doc.open(QIODevice::WriteOnly | QIODevice::Truncate));
        doc.write("doc");
        doc.close();
        QVERIFY(writePages(m_dir->filePath("written.pdf"), {"入院记录 第一页", "第二页", "第三页"}));
        QVERIFY(archive.add({"0000201", "赵六", "入院记录", "2026-12-15 08:00:00", "李医生",
                             m_dir->filePath("written.doc").toStdString(), m_dir->filePath("written.pdf").toStdString()}));
        RecordArchiveWindow* w = openWindow();
        auto* list = w->findChild<QTreeWidget*>("列表_档案");
        list->setCurrentItem(list->topLevelItem(0));
        QSignalSpy opened(w, &RecordArchiveWindow::pdfOpened);
        w->findChild<QPushButton*>("按钮_打开")->click();
        QVERIFY(opened.wait(20000));
        auto* viewer = qobject_cast<PdfWindow*>(opened.first().first().value<QWidget*>());
        QVERIFY(viewer);
        QVERIFY(viewer->isVisible());
        QVERIFY(viewer->windowTitle().contains("赵六入院记录"));
        QVERIFY(viewer->loaded());
        QCOMPARE(viewer->pageCount(), 3);
        // What the viewer shows is the copy handed out: every page's footer names the record's
        // place in the archive.
        const QStringList openedFiles = QDir(m_dir->filePath("records/opened")).entryList({"*.pdf"});
        QCOMPARE(openedFiles.size(), 1);
        QPdfDocument shown;
        QCOMPARE(shown.load(m_dir->filePath("records/opened/" + openedFiles.first())), QPdfDocument::Error::None);
        for (int page = 0; page < 3; ++page)
            QVERIFY2(shown.getAllText(page).text().contains("Archive copy - workstation record 1 - PDF hash "),
                     qPrintable(shown.getAllText(page).text()));
        // The first page is drawn (on the view's own thread) and shown: text on the viewport.
        QWidget* page = viewer->findChild<QPdfView*>("视图_PDF")->viewport();
        QTRY_VERIFY_WITH_TIMEOUT(hasInk(page->grab().toImage()), 20000);
        auto* place = viewer->findChild<QLabel*>("标签_页码");
        auto* previous = viewer->findChild<QPushButton*>("按钮_上一页");
        auto* next = viewer->findChild<QPushButton*>("按钮_下一页");
        QCOMPARE(place->text(), QString("第1/3页"));
        QVERIFY(!previous->isEnabled());
        next->click();
        next->click();
        QCOMPARE(viewer->currentPage(), 2);
        QCOMPARE(place->text(), QString("第3/3页"));
        QVERIFY(!next->isEnabled());
        previous->click();
        QCOMPARE(place->text(), QString("第2/3页"));
        viewer->goToPage(7);   // past the end: the last page
        QCOMPARE(viewer->currentPage(), 2);

        auto* zoom = viewer->findChild<QLabel*>("标签_缩放");
        QCOMPARE(zoom->text(), QString("适合宽度"));
        viewer->fitWidth();
        const qreal fitted = viewer->zoom();
        viewer->findChild<QPushButton*>("按钮_放大")->click();
        QCOMPARE(viewer->zoom(), fitted * 1.25);
        QCOMPARE(zoom->text(), QString::number(qRound(fitted * 125)) + "%");
        viewer->findChild<QPushButton*>("按钮_适合宽度")->click();
        QCOMPARE(zoom->text(), QString("适合宽度"));
        delete w;   // the viewer goes with the archive window
    }

    // "打印属性" shows the first page of the record it is about to print, drawn from the PDF copy
    // written beside it; with no copy there is no picture.
    void thePrintWindowShowsTheFirstPageOfTheRecord()
    {
        PrintRequest request{1, "入院记录已写好，确认打印？", "入院记录"};
        {
            PrintWindow bare(m_bench->services(m_platform), request, nullptr, std::string("赵六"));
            QSignalSpy done(&bare, &PrintWindow::previewDone);
            QVERIFY(bare.previewReady() || done.wait(20000));
            QVERIFY(!bare.previewShown());
        }
        QVERIFY(writePages(QString::fromStdString(runPath("入院记录.pdf")), {"入院记录", "第二页"}));
        PrintWindow w(m_bench->services(m_platform), request, nullptr, std::string("赵六"));
        QSignalSpy done(&w, &PrintWindow::previewDone);
        QVERIFY(w.previewReady() || done.wait(20000));
        QVERIFY(w.previewShown());
        auto* preview = w.findChild<QLabel*>("标签_预览");
        const QImage page = preview->pixmap().toImage();
        QCOMPARE(page.width(), preview->minimumWidth());
        QVERIFY(page.height() > page.width());   // an upright A4 page
        QCOMPARE(preview->accessibleName(), QString("打印预览"));
        // The page is white with the record's text drawn on it: not a blank picture.
        bool ink = false;
        for (int y = 0; y < page.height() && !ink; y += 2)
            for (int x = 0; x < page.width() && !ink; x += 2) ink = page.pixel(x, y) != qRgb(255, 255, 255);
        QVERIFY(ink);
    }
};

QTEST_MAIN(RecordArchiveWindowTest)
#include "RecordArchiveWindowTest.moc"
