/*
 * Runs the record-archive dialog. A search worker lists archived records with their file state,
 * and choosing a row loads that record's trail on another worker. Open, Print and Export all go
 * through act(), whose worker re-reads and verifies both kept files before using them. Every
 * worker lambda captures the shared ArchiveSlot by value, so no worker reaches into the window for
 * the archive. m_found backs the tree row for row: each handler that uses the current row first
 * checks it against m_found's size.
 */
#include "record/RecordArchiveWindow.h"

#include "core/HisSession.h"
#include "core/PdfCopyMark.h"
#include "core/platform/Platform.h"
#include "core/SettingsFile.h"
#include "office/PdfPrint.h"
#include "record/PdfWindow.h"
#include "record/RecordKeeping.h"
#include "record/RecordOutput.h"
#include "ui/ControlNames.h"
#include "ui/Dialogs.h"
#include "ui/MessageBox.h"
#include "ui/Text.h"
#include "ui_RecordArchiveWindow.h"

#include <QDate>

namespace ostrel {

RecordArchiveWindow::RecordArchiveWindow(const Workbench& services, QWidget* parent,
                                         std::shared_ptr<RecordArchive> archive)
    : QDialog(parent), m_services(services), m_ui(std::make_unique<Ui::RecordArchiveWindow>()),
      m_archive(std::make_shared<ArchiveSlot>(services.settings, true, std::move(archive)))
{
    m_ui->setupUi(this);
    nameForm(this);
    setObjectName(q("RecordArchiveWindow"));
    setWindowFlag(Qt::Window);
    const QDate today = m_services.clock.today();
    // Dates come from the Workbench clock; the default range covers the last month up to today.
    m_ui->日期框_起->setDate(today.addMonths(-1));
    m_ui->日期框_止->setDate(today);
    const int widths[] = {150, 90, 90, 80, 80, 70};
    // These are the widths of the six columns in showFound's order: written at, inpatient number,
    // name, kind, writer, file state.
    for (int column = 0; column < 6; ++column) m_ui->列表_档案->setColumnWidth(column, widths[column]);
    fillPrinters();

    connect(m_ui->按钮_查找, &QPushButton::clicked, this, &RecordArchiveWindow::search);
    connect(m_ui->编辑框_姓名, &QLineEdit::returnPressed, this, &RecordArchiveWindow::search);
    connect(m_ui->编辑框_住院号, &QLineEdit::returnPressed, this, &RecordArchiveWindow::search);
    connect(m_ui->按钮_打开, &QPushButton::clicked, this, &RecordArchiveWindow::openPdf);
    connect(m_ui->按钮_打印, &QPushButton::clicked, this, &RecordArchiveWindow::printAgain);
    connect(m_ui->按钮_导出, &QPushButton::clicked, this, &RecordArchiveWindow::exportCopy);
    connect(m_ui->按钮_核对, &QPushButton::clicked, this, &RecordArchiveWindow::checkArchive);
    connect(m_ui->列表_档案, &QTreeWidget::currentItemChanged, this, &RecordArchiveWindow::showTrail);
    connect(m_ui->列表_档案, &QTreeWidget::itemDoubleClicked, this, [this] { openPdf(); });
    search();
}

RecordArchiveWindow::~RecordArchiveWindow()
{
    if (!parent()) m_services.windows.showMainWindow();
}

void RecordArchiveWindow::setStatus(const QString& text) { m_ui->标签_状态->setText(text); }

void RecordArchiveWindow::fillPrinters()
{
    QComboBox* printers = m_ui->组合框_打印机;
    printers->clear();
    const std::string chosen = m_services.platform.defaultPrinter();
    for (const std::string& name : m_services.platform.printers()) {
        printers->addItem(q(name));
        if (name == chosen) printers->setCurrentIndex(printers->count() - 1);
    }
}

void RecordArchiveWindow::search()
{
    // The query is built on the GUI thread. Dates go as yyyy-MM-dd text, and kListed caps the
    // number of results.
    const ArchiveQuery query =
        archiveQuery(utf8(m_ui->编辑框_姓名->text()), utf8(m_ui->编辑框_住院号->text()), m_ui->选择框_按日期->isChecked(),
                     utf8(m_ui->日期框_起->date().toString("yyyy-MM-dd")),
                     utf8(m_ui->日期框_止->date().toString("yyyy-MM-dd")), kListed);
    setCursor(Qt::BusyCursor);
    setStatus(q("正在查找…"));
    m_search.run(
        [slot = m_archive, query](std::stop_token stop) {
            std::vector<Found> found;
            // Opening again brings in what was kept since.
            const std::shared_ptr<RecordArchive> archive = slot->get();
            // A null archive, or one that fails to open, gives an empty list, which showFound
            // reports as 共0份.
            if (!archive || !archive->open(true)) return found;
            for (ArchivedRecord& r : archive->search(query)) {
                // A stop request ends the loop early, and the records gathered so far are still
                // returned.
                if (stop.stop_requested()) break;
                // Files on a server are checked when the record is used, not for a list.
                std::optional<KeptFileState> state;
                // state stays empty when checkFetches is true. Otherwise the document (false) and
                // the PDF (true) are verified, and keptFilesState combines the two results.
                if (!archive->checkFetches(r)) state = keptFilesState(archive->verify(r, false), archive->verify(r, true));
                found.push_back({std::move(r), state});
            }
            return found;
        },
        [this](const std::vector<Found>& found) {
            unsetCursor();
            showFound(found);
        });
}

void RecordArchiveWindow::showFound(const std::vector<Found>& found)
{
    m_found = found;
    QTreeWidget* list = m_ui->列表_档案;
    list->clear();
    QList<QTreeWidgetItem*> items;
    for (const Found& f : m_found) {
        const ArchivedRecord& r = f.record;
        auto* item = new QTreeWidgetItem(QStringList{q(r.writtenAt), q(r.inpatientNumber), q(r.patientName), q(r.kind),
                                                     q(r.writtenBy), q(listedFilesText(f.state))});
        // Only a checked, non-intact state turns red; unchecked server records keep the default
        // colour.
        if (f.state && *f.state != KeptFileState::Intact) item->setForeground(5, QBrush(Qt::red));
        items << item;
    }
    list->addTopLevelItems(items);
    // Selecting the first row emits currentItemChanged, which starts showTrail for that row.
    if (!items.isEmpty()) list->setCurrentItem(items.first());
    // For example, 1000 results with kListed at 1000 read 共1000份（只列出最新的1000份）. A count that
    // reaches the cap is taken to mean that more records may exist.
    setStatus(q("共") + QString::number(m_found.size()) + q("份") +
              (m_found.size() >= kListed ? q("（只列出最新的") + QString::number(kListed) + q("份）") : QString()));
    emit listed();
}

void RecordArchiveWindow::showTrail()
{
    // The old trail is cleared at once, so it never stands beside a new selection while the worker
    // runs.
    m_ui->列表_痕迹->clear();
    const int row = m_ui->列表_档案->indexOfTopLevelItem(m_ui->列表_档案->currentItem());
    if (row < 0 || row >= static_cast<int>(m_found.size())) {
        m_trail.stop();
        return;
    }
    m_trail.run(
        [slot = m_archive, record = m_found[static_cast<std::size_t>(row)].record](std::stop_token) {
            const std::shared_ptr<RecordArchive> archive = slot->get();
            return archive ? archive->trailOf(record) : std::vector<std::string>{};
        },
        [this](const std::vector<std::string>& lines) {
            m_ui->列表_痕迹->clear();
            for (const std::string& line : lines) m_ui->列表_痕迹->addItem(q(line));
            emit trailShown();
        });
}

void RecordArchiveWindow::checkArchive()
{
    // A click while a check is running is ignored, and the button stays disabled until the outcome
    // is shown.
    if (m_check.busy()) return;
    setCursor(Qt::BusyCursor);
    m_ui->按钮_核对->setEnabled(false);
    setStatus(q("正在核对档案…"));
    m_check.run(
        [slot = m_archive, user = m_services.login.displayName](std::stop_token) {
            const std::shared_ptr<RecordArchive> archive = slot->get();
            if (!archive || !archive->open(true)) return ArchiveCheck{false, "病历档案无法打开"};
            ArchiveCheck check = archive->checkArchive();
            // Checking reads every record: it leaves its trace too.
            archive->noteCheck(user);
            return check;
        },
        [this](const ArchiveCheck& check) {
            unsetCursor();
            m_ui->按钮_核对->setEnabled(true);
            const QString report = q(check.report);
            // The status line keeps only the report's last line; the full report goes to the
            // message box.
            setStatus(report.section('\n', -1));
            messageBox(this, report, q("核对档案"), MsgButtons::Ok, check.ok ? MsgIcon::Information : MsgIcon::Warning);
            emit checked(check.ok);
        });
}

void RecordArchiveWindow::openPdf() { act(Action::Open); }
void RecordArchiveWindow::printAgain() { act(Action::Print); }
void RecordArchiveWindow::exportCopy() { act(Action::Export); }

void RecordArchiveWindow::act(Action action)
{
    const int row = m_ui->列表_档案->indexOfTopLevelItem(m_ui->列表_档案->currentItem());
    if (row < 0 || row >= static_cast<int>(m_found.size())) {
        messageBox(this, q("请先选择一份病历！"), q("提示"));
        return;
    }
    // A second action while one is running is ignored without a message.
    if (m_action.busy()) return;
    // The record is copied so that the worker and the finish callback never depend on m_found,
    // which a search may replace.
    const ArchivedRecord record = m_found[static_cast<std::size_t>(row)].record;
    QString target;
    if (action == Action::Export) {
        // For example, number 1024 and kind 入院记录 suggest 1024_<name>_入院记录.pdf. A cancelled dialog
        // returns empty, and nothing runs.
        target = saveFileDialog(this, q("导出副本"), q("PDF文件|*.pdf"), q("pdf"),
                                q(record.inpatientNumber + "_" + record.patientName + "_" + record.kind + ".pdf"));
        if (target.isEmpty()) return;
    }
    if (action == Action::Print) {
        const QString printer = m_ui->组合框_打印机->currentText();
        // The chosen printer is made the platform default before the worker starts, because the
        // print call below receives only a file path.
        if (printer.isEmpty() || !m_services.platform.setDefaultPrinter(utf8(printer))) {
            messageBox(this, q("打印机选择错误，请重新选择！"), q("提示"));
            fillPrinters();
            return;
        }
    }
    struct Outcome {
        KeptFileState state = KeptFileState::Intact;
        bool done = false;
        bool marked = false;
        std::string pdf;
    };
    setCursor(Qt::BusyCursor);
    m_ui->按钮_打印->setEnabled(false);
    // The files are read once and checked right before use: what is opened, printed or copied is
    // exactly what was checked, and a file changed since the list was made is never used.
    m_action.run(
        [slot = m_archive, record, action, target = utf8(target), user = m_services.login.displayName](std::stop_token) {
            Outcome out;
            const std::shared_ptr<RecordArchive> archive = slot->get();
            // A null archive counts as Missing, so the finish callback shows the same warning as
            // it does for lost files.
            if (!archive) return Outcome{KeptFileState::Missing, false, false, {}};
            const VerifiedFile document = archive->readVerified(record, false);
            const VerifiedFile pdf = archive->readVerified(record, true);
            out.state = keptFilesState(document.state, pdf.state);
            // Any state other than Intact returns here with done false: nothing is opened,
            // printed, copied or noted.
            if (out.state != KeptFileState::Intact) return out;
            if (action == Action::Print) {
                // Printing writes the document bytes that were just verified to a kept copy. An
                // empty path means that copy could not be written.
                const std::string copy = keepOpenedCopy(record, false, document.bytes);
                out.done = !copy.empty() && printDocumentFile(copy);
            } else {
                // A copy handed out names the record's place in the archive in its footer.
                const std::string copy = handedOutCopy(*archive, record, pdf.bytes, out.marked);
                if (action == Action::Export) {
                    // The save dialog asked where; an older file there is replaced.
                    out.done = replaceFile(target, copy);
                } else {
                    // Open keeps the marked copy on disk and hands its path to the viewer.
                    out.pdf = keepOpenedCopy(record, true, copy);
                    out.done = !out.pdf.empty();
                }
            }
            // Every use of an archived record leaves its trace.
            if (out.done)
                archive->noteUse(record, action == Action::Print ? "重新打印" : action == Action::Export ? "导出副本" : "查看PDF", user);
            return out;
        },
        [this, row, record, action](const Outcome& out) {
            unsetCursor();
            m_ui->按钮_打印->setEnabled(true);
            // The list shows what the check found, unless a new search replaced it meanwhile.
            const auto at = static_cast<std::size_t>(row);
            // Both id and documentFile must match. For example, if a new search put another record
            // at the same row, that row is left untouched.
            if (at < m_found.size() && m_found[at].record.id == record.id &&
                m_found[at].record.documentFile == record.documentFile) {
                m_found[at].state = out.state;
                if (QTreeWidgetItem* item = m_ui->列表_档案->topLevelItem(row)) {
                    item->setText(5, q(listedFilesText(out.state)));
                    if (out.state != KeptFileState::Intact) item->setForeground(5, QBrush(Qt::red));
                }
            }
            if (out.state != KeptFileState::Intact) {
                messageBox(this, q("这份病历的文件已被改动或已丢失，不能使用！"), q("警告"), MsgButtons::Ok, MsgIcon::Warning);
                // Print reports a failure both by message box and through the printed signal; Open
                // and Export report only by message box.
                if (action == Action::Print) emit printed(false);
                return;
            }
            switch (action) {
            case Action::Open: {
                if (!out.done) {
                    messageBox(this, q("文件无法写出，不能打开！"), q("错误"), MsgButtons::Ok, MsgIcon::Error);
                    break;
                }
                const std::string title = record.patientName + record.kind;
                auto* viewer = new PdfWindow(m_services, q(out.pdf), q(title),
                                             [pdf = out.pdf, title] { return printPdfFile(pdf, title); }, this);
                viewer->show();
                emit pdfOpened(viewer);
                break;
            }
            case Action::Print:
                setStatus(out.done ? q("已送打印机：") + q(record.patientName + record.kind) : q("打印失败"));
                emit printed(out.done);
                break;
            case Action::Export:
                if (!out.done) messageBox(this, q("导出失败！"), q("错误"), MsgButtons::Ok, MsgIcon::Error);
                else setStatus(q(out.marked ? "已导出副本" : "已导出副本（未能加上存档标记）"));
                break;
            }
            // The use just noted joins the trail on show.
            if (out.done) showTrail();
        });
}

} // namespace ostrel
