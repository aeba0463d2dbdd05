/*
 * Implements the window shared by the inpatient and outpatient invoice reports. bind prepares the
 * list and menu for the report kind; fetch runs fetchSerials on a worker through m_fill and
 * appends each posted row; the imports read a compensation sheet on a worker through m_import and
 * merge it into the rows; the check compares the rows with the last imported table and colours
 * them. m_rows, m_marks and m_acceptedFrom are parallel per-row vectors, and the list widget is
 * rebuilt from m_rows. The row-changing actions return early while busy() is true; an export runs
 * as a detached job that can outlive the window.
 */
#include "reports/InvoiceReportWindow.h"

#include "core/HisSession.h"
#include "core/InstallSettings.h"
#include "core/Settings.h"
#include "core/SettingsFile.h"
#include "reports/ReportCharts.h"
#include "reports/ReportExport.h"
#include "office/CheckExport.h"
#include "ui/Background.h"
#include "ui/CheckResultWindow.h"
#include "ui/Dialogs.h"
#include "ui/MessageBox.h"
#include "ui/Text.h"
#include "ui/charts/ChartView.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryFile>
#include <QComboBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <climits>
#include <memory>

namespace ostrel {
namespace {

// These give the list its columns; their counts, 23 and 8, equal kInpatientColumns and
// kOutpatientColumns, the size of the rows fetchSerials produces.
const char* const kInpatientHeaders[] = {"序号", "日期", "姓名", "天数", "西药费", "中成药", "床位费", "诊疗费",
                                         "检查费", "治疗费", "护理费", "手术费", "化验费", "材料费", "输血费", "中草药",
                                         "煎药费", "其他", "总费用", "补偿费用", "医疗帮扶", "自付费用", "发票号"};
const char* const kOutpatientHeaders[] = {"序号", "日期", "病历号", "姓名", "门诊费用", "补偿费用", "自付费用", "发票号"};

constexpr const char* kFetching = "数据获取中..请稍等";
constexpr const char* kInterrupted = "数据获取中断";

// Caps a 64-bit count at INT_MAX for the int-based progress bar.
int clampToInt(std::uint64_t value) { return value > INT_MAX ? INT_MAX : static_cast<int>(value); }

// One serial's requests for the report of `kind`.
FetchOne invoiceFetcher(std::shared_ptr<const InvoiceClient> client, ReportKind kind, int category)
{
    // The category is captured by value, so the filter is fixed for the whole fetch even if the
    // box changes while it runs.
    if (kind == ReportKind::Inpatient)
        return [client, category](std::int64_t serial, const net::CancelToken& cancel) {
            return client->inpatient(serial, category, &cancel);
        };
    return [client](std::int64_t serial, const net::CancelToken& cancel) { return client->outpatient(serial, &cancel); };
}

void showExportOutcome(QWidget* owner, ExportResult result)
{
    switch (result) {
    case ExportResult::Saved: messageBox(owner, q(kExportDone), q("信息："), MsgButtons::Ok, MsgIcon::Information); return;
    case ExportResult::Unopened: messageBox(owner, q(kExportUnopened), q("错误"), MsgButtons::Ok, MsgIcon::Error); return;
    case ExportResult::Unsaved: messageBox(owner, q(kExportUnsaved), q("错误"), MsgButtons::Ok, MsgIcon::Error); return;
    }
}

} // namespace

// Parented to the application instead of the window, so its job keeps running after the window
// closes; the job's end callback deletes it.
class ReportExportRun : public QObject {
public:
    using QObject::QObject;
    Background job{this};
};

InvoiceReportWindow::InvoiceReportWindow(ReportKind kind, const Workbench& services, QWidget* parent)
    : QWidget(parent), m_kind(kind), m_services(services)
{
    // While an export runs the timer polls the shared progress counters every 50 ms; the worker
    // writes only those counters and touches no widget.
    m_exportTimer = new QTimer(this);
    m_exportTimer->setInterval(50);
    connect(m_exportTimer, &QTimer::timeout, this, &InvoiceReportWindow::showExportProgress);
}

InvoiceReportWindow::~InvoiceReportWindow()
{
    // Stopping the fetch first keeps posted events from reaching a window being destroyed; the
    // main window is shown again once this one goes.
    m_fill.stop();
    m_services.windows.showMainWindow();
}

void InvoiceReportWindow::closeEvent(QCloseEvent* event)
{
    m_fill.stop();   // the transfers in flight are aborted; nothing more reaches the list
    if (m_fetching) {
        m_fetching = false;
        m_controls.fetchButton->setEnabled(true);
        m_controls.status->setText(q(kInterrupted));
        setListActionsEnabled(true);
    }
    event->accept();
}

void InvoiceReportWindow::bind(const Controls& controls)
{
    // first, last, list, status, progress and the fetch, import and export buttons are used
    // unchecked, while category, assistanceButton, legend and chart may be null and are tested
    // wherever they are used.
    m_controls = controls;
    const bool inpatient = m_kind == ReportKind::Inpatient;

    QTreeWidget* list = m_controls.list;
    QStringList headers;
    if (inpatient) {
        for (const char* h : kInpatientHeaders) headers << q(h);
    } else {
        for (const char* h : kOutpatientHeaders) headers << q(h);
    }
    list->setColumnCount(headers.size());
    list->setHeaderLabels(headers);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    // CustomContextMenu makes the list emit customContextMenuRequested, which buildMenu connects
    // to the popup.
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    buildMenu();

    connect(m_controls.fetchButton, &QPushButton::clicked, this, &InvoiceReportWindow::fetch);
    connect(m_controls.importButton, &QPushButton::clicked, this, &InvoiceReportWindow::importCompensation);
    connect(m_controls.exportButton, &QPushButton::clicked, this, &InvoiceReportWindow::exportData);
    if (m_controls.assistanceButton)
        connect(m_controls.assistanceButton, &QPushButton::clicked, this, &InvoiceReportWindow::importAssistance);
    // Must run after m_controls is assigned, since it writes into those widgets.
    showStoredState();
}

// The list's context menu.
void InvoiceReportWindow::buildMenu()
{
    QTreeWidget* list = m_controls.list;
    m_menu = new QMenu(q("右键菜单"), this);
    m_menu->setObjectName(q("右键菜单"));
    const auto add = [this](const char* text, void (InvoiceReportWindow::*action)()) {
        QAction* a = m_menu->addAction(q(text));
        // Each action's object name is a fixed prefix followed by its text.
        a->setObjectName(q("菜单_") + q(text));
        connect(a, &QAction::triggered, this, action);
    };
    add("删除当前数据", &InvoiceReportWindow::deleteCurrent);
    m_menu->addSeparator();
    add("清空所有数据", &InvoiceReportWindow::clearAll);
    m_menu->addSeparator();
    // The amount edits appear only on the inpatient report; editAmount refuses other kinds as
    // well.
    if (m_kind == ReportKind::Inpatient) {
        add("修改补偿费用", &InvoiceReportWindow::editCompensation);
        add("修改帮扶费用", &InvoiceReportWindow::editAssistance);
    }
    add("修改患者姓名", &InvoiceReportWindow::renamePatient);
    m_menu->addSeparator();
    add("统计合计", &InvoiceReportWindow::makeTotals);
    m_menu->addSeparator();
    add("核对结果", &InvoiceReportWindow::showCheck);
    // The request position is in viewport coordinates, hence mapToGlobal through the viewport.
    connect(list, &QWidget::customContextMenuRequested, this,
            [this, list](const QPoint& at) { m_menu->popup(list->viewport()->mapToGlobal(at)); });
}

// Window creation: the stored serials (and category), the initial states.
void InvoiceReportWindow::showStoredState()
{
    const ExportTexts keys = exportTexts(m_kind);
    // The serials restored are those saved by the last export attempt, under keys chosen per
    // report kind.
    m_controls.first->setText(q(m_services.settings.read(keys.firstKey)));
    m_controls.last->setText(q(m_services.settings.read(keys.lastKey)));
    if (m_controls.category) {
        const std::string stored = m_services.settings.stored(setting::MedicalCategory);
        // The stored category is an index as text; empty gives index 0, and atoi gives 0 for text
        // that is not a number.
        m_controls.category->setCurrentIndex(stored.empty() ? 0 : std::atoi(stored.c_str()));
    }
    // Import stays off until a fetch completes and assistance until an inpatient compensation
    // import; setListActionsEnabled keeps honouring those two flags.
    m_controls.importButton->setEnabled(false);
    if (m_controls.assistanceButton) m_controls.assistanceButton->setEnabled(false);
    m_controls.exportButton->setEnabled(true);
    m_controls.status->setText(q(kFetching));
    m_controls.status->hide();
    m_controls.progress->setRange(0, 100);
    m_controls.progress->setValue(0);
    if (m_controls.legend) m_controls.legend->hide();
    if (m_controls.chart) m_controls.chart->hide();
}

// ---- fetch ---------------------------------------------------------------------------------------

void InvoiceReportWindow::fetch()
{
    if (busy()) return;
    const int category = m_controls.category ? m_controls.category->currentIndex() : 0;
    // The category is saved before the range is checked, so it is kept even when no fetch starts.
    if (m_controls.category) m_services.settings.write(setting::MedicalCategory, category);
    const FetchRange range = fetchRange(utf8(m_controls.first->text()), utf8(m_controls.last->text()));
    switch (range.verdict) {
    // An empty serial box does nothing, without any message.
    case FetchRange::Verdict::Nothing: return;
    case FetchRange::Verdict::StartAfterEnd:
        messageBox(this, q("错误，发票起始号大于发票结束号，请确认！"), q("提示"));
        return;
    case FetchRange::Verdict::Fetch: startFetch(range, category); return;
    }
}

// The serials go out on a worker; the skip question of a failed serial is put to the user on the
// UI thread while the worker waits for the answer.
void InvoiceReportWindow::startFetch(const FetchRange& range, int category)
{
    // The bar spans the number of serials; each Progress event sets it to the count done so far.
    m_controls.progress->setRange(0, clampToInt(range.count));
    m_controls.progress->setValue(0);
    m_controls.fetchButton->setEnabled(false);
    m_fetching = true;
    setListActionsEnabled(false);

    // One new client per fetch, shared by every worker call through the fetcher's copies.
    const FetchOne one = invoiceFetcher(std::make_shared<InvoiceClient>(m_services.his), m_kind, category);
    const int inFlight = requestsInFlight();
    m_fill.startAsking(
        [this, one, range, inFlight](std::stop_token stop, const auto& post, const auto& ask) {
            FetchHooks hooks;
            // The hooks capture post and ask by reference, which holds because fetchSerials
            // returns before the worker lambda does.
            hooks.addRow = [&post](ReportRow&& row) { post(FetchEvent{FetchEvent::Row, std::move(row), 0, false}); };
            hooks.progress = [&post](std::uint64_t done) { post(FetchEvent{FetchEvent::Progress, {}, done, false}); };
            // Yes skips the failed serial and the fetch goes on; any other answer stops it.
            hooks.skipFailed = [this, &ask](std::int64_t serial) {
                return ask([this, serial] {
                    const QString text = q("当前发票流水号") + QString::number(serial) +
                                         q("信息返回错误，请检查！\r\n是否跳过当前错误，继续导入相关信息？");
                    return messageBox(this, text, q("提示"), MsgButtons::YesNo) == MsgAnswer::Yes;
                });
            };
            const FetchEnd result = fetchSerials(range.start, range.end, inFlight, stop, one, hooks);
            // Ended is posted after every row and progress event; completed is true only for
            // FetchEnd::Completed.
            post(FetchEvent{FetchEvent::Ended, {}, 0, result == FetchEnd::Completed});
        },
        [this](const FetchEvent& event) { onFetchEvent(event); });
}

void InvoiceReportWindow::onFetchEvent(const FetchEvent& event)
{
    switch (event.kind) {
    // Row and Progress events only update the list and the bar; everything after the switch
    // handles Ended.
    case FetchEvent::Row: appendRow(event.row); return;
    case FetchEvent::Progress:
        m_controls.status->setText(q(kFetching));
        m_controls.status->show();
        m_controls.progress->setValue(clampToInt(event.done));
        return;
    case FetchEvent::Ended: break;
    }
    m_fetching = false;
    m_controls.fetchButton->setEnabled(true);
    // A stopped fetch keeps the rows already added and leaves m_compensationReady as it was.
    if (!event.completed) {
        m_controls.status->setText(q(kInterrupted));
        setListActionsEnabled(true);
        emit fetchEnded(false);
        return;
    }
    m_controls.progress->setValue(0);
    m_controls.status->hide();
    // Import becomes possible after the first completed fetch, even one that added no row.
    m_compensationReady = true;
    setListActionsEnabled(true);
    const bool inpatient = m_kind == ReportKind::Inpatient;
    // m_rows also holds rows of earlier fetches, since a fetch appends without clearing; the
    // warning comes only when the list is empty.
    if (!m_rows.empty()) {
        messageBox(this,
                   inpatient ? q("恭喜您，获取数据成功，请核对！\r\n如需填写补偿和自付金额，请导入本月补偿公示数据（住院补偿公示表）！")
                             : q("恭喜您，获取数据成功，请核对！\r\n如需填写补偿和自付金额，请导入本月一般门诊补偿公示表（门诊补偿公示表）！"),
                   q("信息："), MsgButtons::Ok, MsgIcon::Information);
    } else {
        messageBox(this,
                   inpatient ? q("当前获取到任何数据，请确认医疗类别及发票业务流水号！\r\n如有误，请加官方QQ群号:3180642,寻求解答！")
                             : q("当前获取到任何数据，请确认发票业务流水号！\r\n如有误，请加官方QQ群号:3180642,寻求解答！"),
                   q("信息："), MsgButtons::Ok, MsgIcon::Warning);
    }
    emit fetchEnded(true);
}

void InvoiceReportWindow::appendRow(ReportRow row)
{
    // Column 0 receives the next number from nextRowNumber over the rows already held.
    row[0] = nextRowNumber(m_rows);
    auto* item = new QTreeWidgetItem;
    for (std::size_t c = 0; c < row.size(); ++c) item->setText(static_cast<int>(c), q(row[c]));
    m_controls.list->addTopLevelItem(item);
    m_rows.push_back(std::move(row));
    // m_marks and m_acceptedFrom grow with m_rows, so index r means the same row in all three.
    m_marks.push_back(RowMark::None);
    m_acceptedFrom.push_back(-1);
}

void InvoiceReportWindow::setListActionsEnabled(bool enabled)
{
    // The menu exists once bind has run; before that only the buttons are switched.
    if (m_menu) {
        for (QAction* a : m_menu->actions()) a->setEnabled(enabled);
    }
    // Import and assistance need both the general switch and their own readiness flag.
    m_controls.importButton->setEnabled(enabled && m_compensationReady);
    if (m_controls.assistanceButton) m_controls.assistanceButton->setEnabled(enabled && m_assistanceReady);
    m_controls.exportButton->setEnabled(enabled);
}

// ---- list ----------------------------------------------------------------------------------------

void InvoiceReportWindow::refreshList()
{
    QTreeWidget* list = m_controls.list;
    // The selected position is taken before clear and restored by position when that row still
    // exists.
    const int selected = selectedRow();
    list->clear();
    QList<QTreeWidgetItem*> items;
    items.reserve(static_cast<int>(m_rows.size()));
    for (const ReportRow& row : m_rows) {
        auto* item = new QTreeWidgetItem;
        for (std::size_t c = 0; c < row.size(); ++c) item->setText(static_cast<int>(c), q(row[c]));
        items << item;
    }
    list->addTopLevelItems(items);
    if (selected >= 0 && selected < list->topLevelItemCount()) list->setCurrentItem(list->topLevelItem(selected));
    paintMarks();
    // An open check and the chart follow the list: their rows are those of the list as it is now.
    if (!m_check && !m_checked) return refreshChart();
    // One check result feeds both the open check window and the chart, so they agree.
    const CheckResult check = currentCheck(checkTolerance());
    if (m_check) m_check->showResult(check);
    refreshChart(&check);
}

void InvoiceReportWindow::refreshChart(const CheckResult* check)
{
    if (!m_controls.chart) return;
    // The chart is shown only after an import has been checked.
    m_controls.chart->setVisible(m_checked);
    if (!m_checked) return;
    if (check) {
        m_controls.chart->showData(compensationChart(*check));
        return;
    }
    m_controls.chart->showData(
        compensationChart(currentCheck(checkTolerance())));
}

int InvoiceReportWindow::selectedRow() const
{
    const QList<QTreeWidgetItem*> selected = m_controls.list->selectedItems();
    if (selected.isEmpty()) return -1;
    // Single selection gives at most one item; its top-level index is its position in m_rows.
    return m_controls.list->indexOfTopLevelItem(selected.front());
}

void InvoiceReportWindow::deleteCurrent()
{
    if (busy()) return;
    const int row = selectedRow();
    // The parallel vectors are erased at the same position when they are long enough, keeping them
    // aligned.
    if (row < 0 || row >= static_cast<int>(m_rows.size())) return;
    m_rows.erase(m_rows.begin() + row);
    if (row < static_cast<int>(m_marks.size())) m_marks.erase(m_marks.begin() + row);
    if (row < static_cast<int>(m_acceptedFrom.size())) m_acceptedFrom.erase(m_acceptedFrom.begin() + row);
    renumber(m_rows);
    m_controls.list->clearSelection();
    refreshList();
}

void InvoiceReportWindow::clearAll()
{
    if (busy()) return;
    m_rows.clear();
    m_marks.clear();
    m_acceptedFrom.clear();
    refreshList();
}

void InvoiceReportWindow::makeTotals()
{
    if (busy()) return;
    // Entries of rows isTotalsRow recognises are dropped and one None/-1 entry is appended for the
    // new totals row, keeping the vectors aligned with the rows that ostrel::makeTotals leaves.
    std::vector<RowMark> marks;
    std::vector<int> acceptedFrom;
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (isTotalsRow(m_rows[i])) continue;
        marks.push_back(i < m_marks.size() ? m_marks[i] : RowMark::None);
        acceptedFrom.push_back(i < m_acceptedFrom.size() ? m_acceptedFrom[i] : -1);
    }
    // On failure m_marks and m_acceptedFrom keep their old contents.
    if (!ostrel::makeTotals(m_kind, m_rows)) {
        messageBox(this, q("当前无任何数据，无需统计！"), q("提示"));
        return;
    }
    marks.push_back(RowMark::None);
    acceptedFrom.push_back(-1);
    m_marks = std::move(marks);
    m_acceptedFrom = std::move(acceptedFrom);
    refreshList();
}

void InvoiceReportWindow::renamePatient()
{
    if (busy()) return;
    const int row = selectedRow();
    if (row < 0) return;
    // The patient name is column 2 inpatient and column 3 outpatient, as in the header lists.
    const std::size_t column = m_kind == ReportKind::Inpatient ? 2 : 3;
    const std::optional<QString> entry =
        inputBox(this, q("请重新输入患者正确姓名"), q("修改姓名"), q(m_rows[row][column]));
    // A cancelled or blank entry leaves the name unchanged.
    if (!entry || isBlankEntry(utf8(*entry))) return;
    m_rows[row][column] = utf8(*entry);
    refreshList();
}

// Columns 19 and 20 are the compensation and assistance columns of the inpatient headers.
void InvoiceReportWindow::editCompensation() { editAmount(19, q("修改补偿费用"), q("补偿费用")); }
void InvoiceReportWindow::editAssistance() { editAmount(20, q("修改帮扶费用"), q("帮扶费用")); }

void InvoiceReportWindow::editAmount(int column, const QString& title, const QString& what)
{
    // An outpatient row has 8 columns, so indexes 19 and 20 exist only on the inpatient report.
    if (busy() || m_kind != ReportKind::Inpatient) return;
    const int row = selectedRow();
    if (row < 0) return;
    ReportRow& r = m_rows[row];
    // The prompt names the patient from column 2.
    const std::optional<QString> entry = inputBox(this, q("请重新输入") + q(r[2]) + what, title, q(r[column]));
    if (!entry || isBlankEntry(utf8(*entry))) return;
    r[column] = utf8(*entry);
    // recomputeSelfPay gets the row after the new amount is stored and before the list is rebuilt.
    recomputeSelfPay(r);
    refreshList();
}

// ---- imports -------------------------------------------------------------------------------------

void InvoiceReportWindow::importCompensation()
{
    runImport(m_kind == ReportKind::Inpatient ? CompensationKind::Inpatient : CompensationKind::Outpatient);
}

void InvoiceReportWindow::importAssistance()
{
    if (m_kind == ReportKind::Inpatient) runImport(CompensationKind::Assistance);
}

// The office reads the workbook on a worker; the file dialog and the settings question are put to
// the user on the UI thread while the worker waits for the answer.
void InvoiceReportWindow::runImport(CompensationKind kind)
{
    if (busy()) return;
    // The office session and provider are taken here on the UI thread, before the worker starts.
    OfficeSession* office = &m_services.office;
    const std::string provider = m_services.login.spreadsheetProvider;
    setCursor(Qt::BusyCursor);
    m_controls.fetchButton->setEnabled(false);
    setListActionsEnabled(false);
    m_import.startAsking(
        [this, office, provider, kind](std::stop_token, const auto& post, const auto& ask) {
            // The file dialog and the settings question are wrapped so that, when the import calls
            // them from the worker, they run on the UI thread through ask.
            const ImportSteps steps = stepsAskedOnUi(
                ask, [this](const std::string& title, const std::string& filter) { return chooseWorkbook(this, title, filter); },
                [this](const std::string& question) { return settleCompensationSettings(this, m_services.windows, question); });
            ExcelTable excel(*office);
            ImportResult result;
            result.outcome = ostrel::importCompensation(kind, provider, excel, steps, result.table, &result.notes);
            // The outcome, table and notes are posted back to importEnded.
            post(std::move(result));
        },
        [this, kind](const ImportResult& result) { importEnded(kind, result); });
}

void InvoiceReportWindow::importEnded(CompensationKind kind, const ImportResult& result)
{
    // The controls are restored before any outcome is shown.
    unsetCursor();
    m_controls.fetchButton->setEnabled(true);
    setListActionsEnabled(true);
    const CompensationTexts texts = compensationTexts(kind);
    switch (result.outcome) {
    case ImportOutcome::Cancelled:
        messageBox(this, q(texts.cancelled), q("错误"), MsgButtons::Ok, MsgIcon::Information);
        return;
    case ImportOutcome::WorkbookUnreadable:
        messageBox(this, q(texts.unreadable), q("错误"), MsgButtons::Ok, MsgIcon::Error);
        return;
    case ImportOutcome::Declined:
    // Declined and SheetMissing end without a message here.
    case ImportOutcome::SheetMissing: return;
    case ImportOutcome::Imported: break;
    }
    // Only a successful import merges; its table and notes are kept for later rechecks, and every
    // mark and acceptance is reset to match the new table.
    mergeCompensation(kind, m_rows, result.table);
    m_checked = true;
    m_checkKind = kind;
    m_checkTable = result.table;
    m_checkNotes = result.notes;
    m_marks.assign(m_rows.size(), RowMark::None);
    m_acceptedFrom.assign(m_rows.size(), -1);
    // The check of an earlier import goes (it deletes itself); this import's opens below.
    if (m_check) m_check->close();
    m_check = nullptr;
    // Marks are computed before refreshList so paintMarks colours the rebuilt list.
    markRows(currentCheck(checkTolerance()));
    refreshList();
    showCheck();
    // Assistance import opens after an inpatient compensation import and stays open from then on.
    if (kind == CompensationKind::Inpatient && m_controls.assistanceButton) {
        m_assistanceReady = true;
        m_controls.assistanceButton->setEnabled(true);
    }
}

// ---- check ----------------------------------------------------------------------------------------

Decimal InvoiceReportWindow::checkTolerance() const
{
    // Read from the settings on each call, so a change applies to the next check.
    return Decimal::parse(m_services.settings.read(setting::CheckTolerance));
}

// The check of the last import against the rows as they are now; rows whose near miss was
// accepted count as matched from the sheet row they took, whatever the tolerance now.
CheckResult InvoiceReportWindow::currentCheck(const Decimal& tolerance) const
{
    // Rows with an accepted near miss go on as (report row, sheet row) pairs; the loop stops at
    // the shorter of the two vectors.
    std::vector<AcceptedPair> accepted;
    for (std::size_t r = 0; r < m_acceptedFrom.size() && r < m_rows.size(); ++r)
        if (m_acceptedFrom[r] >= 0) accepted.push_back({static_cast<int>(r), m_acceptedFrom[r]});
    return checkCompensation(m_rows, compensationReportColumns(m_checkKind), m_checkTable, m_checkNotes, tolerance, accepted);
}

void InvoiceReportWindow::markRows(const CheckResult& check)
{
    // The vectors are first brought to the row count; rows the check below does not name keep the
    // mark they had.
    m_marks.resize(m_rows.size(), RowMark::None);
    m_acceptedFrom.resize(m_rows.size(), -1);
    const auto mark = [this](int row, RowMark value) {
        if (row >= 0 && row < static_cast<int>(m_marks.size())) m_marks[static_cast<std::size_t>(row)] = value;
    };
    // A row named in several lists takes the last write: report-only over suggested over matched.
    for (const CheckMatch& m : check.matched) mark(m.reportRow, m.accepted ? RowMark::Accepted : RowMark::Compensated);
    // A withdrawn suggestion leaves its row without compensation.
    for (const CheckSuggestion& s : check.suggested) mark(s.reportRow, s.withdrawn ? RowMark::Uncompensated : RowMark::Suggested);
    for (const CheckReportOnly& r : check.reportOnly) mark(r.reportRow, RowMark::Uncompensated);
}

void InvoiceReportWindow::paintMarks()
{
    QTreeWidget* list = m_controls.list;
    bool any = false;
    // The loop stops at the shorter of the list and m_marks; Compensated and Accepted share one
    // background, and None rows are left unpainted.
    for (int i = 0; i < list->topLevelItemCount() && i < static_cast<int>(m_marks.size()); ++i) {
        QColor colour;
        switch (m_marks[static_cast<std::size_t>(i)]) {
        case RowMark::Compensated:
        case RowMark::Accepted: colour = QColor(0xd8, 0xf0, 0xd8); break;
        case RowMark::Suggested: colour = QColor(0xff, 0xf2, 0xb3); break;
        case RowMark::Uncompensated: colour = QColor(0xf8, 0xd0, 0xd0); break;
        case RowMark::None: continue;
        }
        any = true;
        QTreeWidgetItem* item = list->topLevelItem(i);
        for (int c = 0; c < item->columnCount(); ++c) item->setBackground(c, colour);
    }
    // The legend shows only when at least one row got a colour.
    if (m_controls.legend) m_controls.legend->setVisible(any);
}

bool InvoiceReportWindow::acceptSuggestion(const CheckSuggestion& suggestion)
{
    if (busy()) return false;
    const auto row = static_cast<std::size_t>(suggestion.reportRow);
    const auto in = static_cast<std::size_t>(suggestion.importRow);
    // A suggestion whose rows are out of range is refused.
    if (row >= m_rows.size() || in >= m_checkTable.size() || row >= m_marks.size()) return false;
    // Neither row may have been paid since: the report row by any sheet row, the sheet row (one
    // sheet row, one compensation) into any report row, by the merge or an acceptance.
    if (currentCheck(Decimal()).taken(suggestion)) return false;
    writeAcceptedCompensation(m_checkKind, m_rows[row], m_checkTable[in]);
    m_acceptedFrom[row] = static_cast<int>(in);
    // The row is marked accepted, and the rows whose suggestion it withdrew uncompensated.
    markRows(currentCheck(checkTolerance()));
    // Only the accepted row's texts are rewritten, not the whole list; paintMarks then recolours
    // every row.
    QTreeWidgetItem* item = m_controls.list->topLevelItem(static_cast<int>(row));
    for (std::size_t c = 0; item && c < m_rows[row].size(); ++c) item->setText(static_cast<int>(c), q(m_rows[row][c]));
    paintMarks();
    refreshChart();
    return true;
}

void InvoiceReportWindow::showCheck()
{
    const CheckResult check =
        m_checked ? currentCheck(checkTolerance()) : CheckResult();
    CheckResultWindow::present(m_check, m_checked, m_services, check, [this] {
        // accept applies a suggestion to the rows; recheck recomputes with the tolerance the check
        // window sends, recolours the list and chart, and returns the result to it.
        CheckResultWindow::Hooks hooks;
        hooks.accept = [this](const CheckSuggestion& s) { return acceptSuggestion(s); };
        hooks.recheck = [this](const Decimal& tolerance) {
            const CheckResult again = currentCheck(tolerance);
            markRows(again);
            paintMarks();
            refreshChart(&again);
            return again;
        };
        hooks.exportTo = checkExporter(m_services.office, m_services.login.spreadsheetProvider);
        return hooks;
    }, this);
}

// ---- export --------------------------------------------------------------------------------------

void InvoiceReportWindow::exportData()
{
    // Nothing is exported while busy or with no rows.
    if (busy() || m_rows.empty()) return;
    const ExportTexts texts = exportTexts(m_kind);
    // The serial boxes are saved on every export attempt, before the file dialog, and
    // showStoredState restores them next time.
    m_services.settings.write(texts.firstKey, utf8(m_controls.first->text()));
    m_services.settings.write(texts.lastKey, utf8(m_controls.last->text()));
    const QString path = saveFileDialog(this, q(texts.dialogTitle), q(kExportFilter), q("xls"));
    if (path.isEmpty()) return;
    // An existing file is replaced only after a Yes.
    if (QFileInfo::exists(path) &&
        messageBox(this, q(kReplaceQuestion), q("提示"), MsgButtons::YesNo, MsgIcon::Question) != MsgAnswer::Yes)
        return;
    // The office writes the workbook on a worker; the window follows its progress and stays usable,
    // with the list and its actions held until the export has ended.
    auto progress = std::make_shared<ExportProgress>();
    OfficeSession* office = &m_services.office;
    const ReportKind kind = m_kind;
    const std::string provider = m_services.login.spreadsheetProvider;
    // A PDF takes the chart as the window shows it, drawn here (widgets are the UI thread's) into
    // a picture the worker hands to the office.
    const bool pdf = isPdfPath(utf8(path));
    // The temporary file serves to name the picture: opening it creates the name, closing it lets
    // writePng write there.
    auto chart = std::make_shared<QTemporaryFile>(QDir::tempPath() + q("/ostrel-chart-XXXXXX.png"));
    std::vector<std::string> charts;
    // A chart page is added only for a PDF with a checked, non-empty chart.
    if (pdf && m_controls.chart && m_checked && !m_controls.chart->data().empty() && chart->open()) {
        chart->close();
        if (ChartView::writePng(m_controls.chart->data(), chart->fileName())) charts.push_back(utf8(chart->fileName()));
    }
    auto* run = new ReportExportRun(QCoreApplication::instance());
    m_exportRun = run;
    run->job.run(
        [office, progress, kind, rows = m_rows, target = utf8(path), provider, pdf, charts](std::stop_token) {
            // The worker uses copies of the rows and the target path, so the window can change or
            // close while it runs; start and step touch only the shared progress object.
            ExcelTable excel(*office);
            const auto start = [progress](int maximum) { progress->maximum = maximum; };
            const auto step = [progress] { ++progress->done; };
            if (pdf) return exportReportPdf(kind, rows, target, provider, excel, *office, charts, start, step);
            return exportReport(kind, rows, target, provider, excel, start, step);
        },
        // The chart's picture goes with the last copy of `chart` (a temporary file removes itself).
        [window = QPointer<InvoiceReportWindow>(this), run, chart](ExportResult result) {
            // The QPointer tells whether the window still exists when the job ends.
            run->deleteLater();
            if (window)
                window->exportEnded(result);
            else   // the window was closed meanwhile: the user learns the outcome all the same
                showExportOutcome(nullptr, result);
        });
    m_exportProgress = progress;
    m_exportTimer->start();
    setCursor(Qt::BusyCursor);
    m_controls.fetchButton->setEnabled(false);
    setListActionsEnabled(false);
}

// True while an export run exists and its job reports busy.
bool InvoiceReportWindow::exporting() const { return m_exportRun && m_exportRun->job.busy(); }

void InvoiceReportWindow::showExportProgress()
{
    if (!m_exportProgress) return;
    const int maximum = m_exportProgress->maximum;
    // Until the worker has set a non-negative maximum the bar is left as it is.
    if (maximum < 0) return;
    if (m_controls.progress->maximum() != maximum) m_controls.progress->setRange(0, maximum);
    // done is capped at maximum in case the steps outnumber it.
    m_controls.progress->setValue(std::min<int>(m_exportProgress->done, maximum));
}

void InvoiceReportWindow::exportEnded(ExportResult result)
{
    // A last poll shows the final progress before the timer stops and the shared counters are
    // dropped.
    showExportProgress();
    m_exportTimer->stop();
    m_exportProgress.reset();
    unsetCursor();
    m_controls.fetchButton->setEnabled(true);
    setListActionsEnabled(true);
    // The inpatient report shows its success before it clears the progress bar.
    const bool messageFirst = result == ExportResult::Saved && m_kind == ReportKind::Inpatient;
    if (messageFirst) showExportOutcome(this, result);
    m_controls.progress->setValue(0);
    if (!messageFirst) showExportOutcome(this, result);
    // Emitted after the outcome message has been dismissed.
    emit exportFinished();
}

} // namespace ostrel
