/*
 * A fixed-size Qt window that loads the unit's doctors on a worker, runs one doctor's discharge
 * query for a chosen period on a second worker, and shows the rows in a list with two charts.
 * Importing a compensation workbook reconciles the list: rows whose name and total match are kept,
 * the others are removed. A copy of the list taken before that reconciliation, with the imported
 * table and notes, feeds a check window whose accepted suggestions bring patients back. m_running,
 * m_checked and the check snapshot are shared by these paths, and the buttons are disabled while a
 * run or import is under way.
 */
#include "stats/DischargeStatisticsWindow.h"

#include "core/HisSession.h"
#include "core/Settings.h"
#include "core/SettingsFile.h"
#include "core/net/Curl.h"
#include "office/CheckExport.h"
#include "office/CompensationImport.h"
#include "office/ExcelTable.h"
#include "stats/Period.h"
#include "stats/StatisticsExporting.h"
#include "stats/StatsCharts.h"
#include "ui/charts/ChartView.h"
#include "ui/ControlNames.h"
#include "ui/Dates.h"
#include "ui/Dialogs.h"
#include "ui/MessageBox.h"
#include "ui/Text.h"
#include "ui_DischargeStatisticsWindow.h"

#include <QAction>
#include <QDate>
#include <QMenu>
#include <QTreeWidgetItem>

#include <stop_token>

namespace ostrel {

DischargeStatisticsWindow::DischargeStatisticsWindow(const Workbench& services, QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::DischargeStatisticsWindow>()), m_services(services)
{
    m_ui->setupUi(this);
    nameForm(this);
    // Fixing the size after setupUi keeps the designer's size for the window.
    setFixedSize(size());
    // The mark column is hidden but still holds the "是" texts that listRows reads back.
    m_ui->超级列表框1->setColumnHidden(ColReconciled, true);
    // Nine widths, one per visible column; the loop stops before ColReconciled.
    const int widths[] = {70, 40, 50, 70, 150, 70, 90, 140, 140};
    for (int column = 0; column < ColReconciled; ++column) m_ui->超级列表框1->setColumnWidth(column, widths[column]);

    // The date boxes start on the previous month relative to the workbench clock's today.
    const auto [first, last] = previousMonth(toDay(m_services.clock.today()));
    m_ui->日期框2->setDate(toQDate(first));
    m_ui->日期框3->setDate(toQDate(last));

    connect(m_ui->按钮17, &QPushButton::clicked, this, &DischargeStatisticsWindow::startStatistics);
    connect(m_ui->按钮1, &QPushButton::clicked, this, &DischargeStatisticsWindow::importCompensationList);
    connect(m_ui->按钮_导出, &QPushButton::clicked, this, &DischargeStatisticsWindow::exportData);
    auto* menu = new QMenu(q("右键菜单"), this);
    menu->setObjectName(q("右键菜单"));
    QAction* checkItem = menu->addAction(q("核对结果"));
    checkItem->setObjectName(q("菜单_核对结果"));
    connect(checkItem, &QAction::triggered, this, &DischargeStatisticsWindow::showCheck);
    m_ui->超级列表框1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_ui->超级列表框1, &QWidget::customContextMenuRequested, this,
            [this, menu](const QPoint& at) { menu->popup(m_ui->超级列表框1->viewport()->mapToGlobal(at)); });

    // Before any run m_period.ran is false, so the charts are drawn empty.
    refreshCharts();

    HisSession* his = &m_services.his;
    // The worker only gets the session pointer; the window itself is touched only in the second
    // callback, and rows are posted only when no stop was requested.
    m_doctors.start(
        [his](std::stop_token stop, const auto& post) {
            net::StopCancelToken cancel(stop);
            std::vector<Doctor> doctors = readDoctors(*his, &cancel);
            if (!stop.stop_requested()) post(std::move(doctors));
        },
        [this](const std::vector<Doctor>& doctors) { showDoctors(doctors); });
}

DischargeStatisticsWindow::~DischargeStatisticsWindow()
{
    // Both workers: the doctor list and the statistics run.
    m_doctors.stop();
    m_statistics.stop();
    // Stopping the workers before the main window is shown again means no posted doctor list or
    // row set arrives at a destroyed window.
    m_services.windows.showMainWindow();
}

void DischargeStatisticsWindow::showDoctors(const std::vector<Doctor>& doctors)
{
    m_ui->组合框1->clear();
    for (const Doctor& doctor : doctors) m_ui->组合框1->addItem(q(doctor.name), QVariant::fromValue<qlonglong>(doctor.value));
    emit doctorsLoaded();
}

void DischargeStatisticsWindow::startStatistics()
{
    // A second click while a run is under way is ignored; m_running is cleared only in showRows.
    if (m_running) return;
    m_running = true;
    m_ui->标签5->setText(q("正在统计，请稍等..."));
    m_ui->标签1->clear();
    m_ui->标签2->clear();
    m_ui->按钮1->setEnabled(false);
    m_ui->按钮17->setEnabled(false);
    // A new list: the check of the old one no longer applies.
    m_checked = false;
    // Closing before the run means the check window never refers to rows of the list being
    // replaced.
    closeCheck();

    DischargeQuery query;
    query.organisation = m_services.his.organisationCode();
    query.firstDay = toDay(m_ui->日期框2->date());
    query.lastDay = toDay(m_ui->日期框3->date());
    // The period is recorded as run at the start, so later chart refreshes use these dates.
    m_period = {query.firstDay, query.lastDay, true};
    // No doctor chosen: the value 0, which no doctor has.
    query.doctor = m_ui->组合框1->currentIndex() < 0 ? 0 : m_ui->组合框1->currentData().toLongLong();
    HisSession* his = &m_services.his;
    m_statistics.start(
        [his, query](std::stop_token stop, const auto& post) {
            net::StopCancelToken cancel(stop);
            std::vector<DischargeRow> rows = runDischargeStatistics(*his, query, &cancel);
            if (!stop.stop_requested()) post(std::move(rows));
        },
        [this](const std::vector<DischargeRow>& rows) { showRows(rows); });
}

void DischargeStatisticsWindow::showListRows(const std::vector<DischargeRow>& rows)
{
    // The list is cleared and filled in one addTopLevelItems call, then the charts are rebuilt
    // from what the list now holds.
    m_ui->超级列表框1->clear();
    QList<QTreeWidgetItem*> items;
    for (const DischargeRow& row : rows) {
        QStringList cells;
        for (const std::string& cell : row) cells << q(cell);
        items << new QTreeWidgetItem(cells);
    }
    m_ui->超级列表框1->addTopLevelItems(items);
    refreshCharts();
}

// The charts follow the list as it is now; before the first run they show nothing.
void DischargeStatisticsWindow::refreshCharts()
{
    // The rows are read back from the list widget, so the charts follow reconciliation deletions
    // and accepted suggestions as well as new runs.
    const std::vector<DischargeRow> rows = listRows();
    m_ui->出院人数图表->showData(m_period.ran ? dischargesPerDay(rows, m_period.first, m_period.second)
                                               : dischargesPerDay({}, m_period.second, m_period.first));
    m_ui->结算类别图表->showData(costByPayKind(rows));
}

void DischargeStatisticsWindow::exportData()
{
    // Nothing is exported during a run, during another export, or before the first run, when no
    // period exists.
    if (m_running || m_export.busy() || !m_period.ran) return;
    StatisticsSheet sheet;
    sheet.period = statisticsPeriod(formatDate("yy-mm-dd", m_period.first), formatDate("yy-mm-dd", m_period.second));
    sheet.headings = {"姓名", "性别", "年龄", "结算类别", "诊断", "总费用", "出生日期", "入院时间", "出院时间"};
    for (DischargeRow& row : listRows()) {
        row.resize(ColReconciled);   // the mark column is not shown
        sheet.rows.push_back(std::move(row));
    }
    if (exportStatisticsAsked(this, m_export, m_services, StatisticsKind::Discharge, q("保存出院病人统计"), std::move(sheet),
                              {m_ui->出院人数图表, m_ui->结算类别图表}, [this](bool saved) {
                                  m_ui->按钮_导出->setEnabled(!m_running);
                                  emit exportFinished(saved);
                              }))
        m_ui->按钮_导出->setEnabled(false);
}

const ChartView* DischargeStatisticsWindow::dischargeChart() const { return m_ui->出院人数图表; }
const ChartView* DischargeStatisticsWindow::payKindChart() const { return m_ui->结算类别图表; }

std::vector<DischargeRow> DischargeStatisticsWindow::listRows() const
{
    QTreeWidget* list = m_ui->超级列表框1;
    std::vector<DischargeRow> rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        // All DischargeColumnCount columns are read, the hidden mark included, so marks from a
        // reconciliation survive the round trip through the widget.
        DischargeRow row(DischargeColumnCount);
        for (int column = 0; column < DischargeColumnCount; ++column)
            row[static_cast<std::size_t>(column)] = utf8(list->topLevelItem(i)->text(column));
        rows.push_back(std::move(row));
    }
    return rows;
}

void DischargeStatisticsWindow::showRows(const std::vector<DischargeRow>& rows)
{
    showListRows(rows);
    m_ui->标签1->setText(QString::number(m_ui->超级列表框1->topLevelItemCount()) + q("人"));
    m_ui->标签5->setText(q("统计完成，请导补偿入核对."));
    m_ui->按钮1->setEnabled(true);
    m_ui->按钮17->setEnabled(true);
    // The export button stays off while an earlier export is still busy.
    m_ui->按钮_导出->setEnabled(!m_export.busy());
    // m_running is cleared before the signal, so a listener sees the run as finished.
    m_running = false;
    emit statisticsFinished();
}

void DischargeStatisticsWindow::reconcileList()
{
    QTreeWidget* list = m_ui->超级列表框1;
    std::vector<DischargeRow> rows = listRows();
    const std::vector<bool> keep = reconcile(rows, m_pairs);
    // Walking from the last row backwards keeps the indices of the rows not yet visited valid
    // while items are taken out; keep[i] matches list item i because listRows reads the items in
    // order.
    for (int i = static_cast<int>(rows.size()) - 1; i >= 0; --i) {
        if (keep[static_cast<std::size_t>(i)])
            list->topLevelItem(i)->setText(ColReconciled, q(rows[static_cast<std::size_t>(i)][ColReconciled]));
        else
            delete list->takeTopLevelItem(i);
    }
    m_ui->标签2->setText(QString::number(list->topLevelItemCount()) + q("人"));
    refreshCharts();
}

// The office reads the workbook on a worker; the file dialog and the settings question are put to
// the user on the UI thread while the worker waits for the answer.
void DischargeStatisticsWindow::importCompensationList()
{
    // Only one import runs at a time.
    if (m_import.running()) return;
    m_ui->标签5->clear();
    OfficeSession* office = &m_services.office;
    // The provider text is copied so the worker does not read the login settings while it runs.
    const std::string provider = m_services.login.spreadsheetProvider;
    setCursor(Qt::BusyCursor);
    m_ui->按钮1->setEnabled(false);
    m_ui->按钮17->setEnabled(false);
    m_import.startAsking(
        [this, office, provider](std::stop_token, const auto& post, const auto& ask) {
            const ImportSteps steps = stepsAskedOnUi(
                ask, [this](const std::string& title, const std::string& filter) { return chooseWorkbook(this, title, filter); },
                [this](const std::string& question) { return settleCompensationSettings(this, m_services.windows, question); });
            ExcelTable excel(*office);
            ImportResult result;
            // The outcome, the table and the sheet notes all travel back to importEnded in one
            // ImportResult.
            result.outcome =
                importCompensation(CompensationKind::DischargeStatistics, provider, excel, steps, result.table, &result.notes);
            post(std::move(result));
        },
        [this](const ImportResult& result) { importEnded(result); });
}

void DischargeStatisticsWindow::importEnded(const ImportResult& result)
{
    unsetCursor();
    m_ui->按钮1->setEnabled(true);
    // The statistics button comes back only when no run started while the import was open.
    m_ui->按钮17->setEnabled(!m_running);
    const CompensationTexts texts = compensationTexts(CompensationKind::DischargeStatistics);
    switch (result.outcome) {
    case ImportOutcome::Imported:
        m_pairs = nameTotalPairs(result.table);
        // The check looks at the list as it was before; its rows carry the marks the
        // reconciliation gives them, so that an accepted row joins the kept ones in its place.
        m_checkRows = listRows();
        m_checkTable = result.table;
        m_checkNotes = result.notes;
        // The tolerance comes from the CheckTolerance setting, read as a Decimal.
        m_lastCheck = checkCompensation(m_checkRows, compensationReportColumns(CompensationKind::DischargeStatistics),
                                        m_checkTable, m_checkNotes,
                                        Decimal::parse(m_services.settings.read(setting::CheckTolerance)));
        // The snapshot gets the same marks as the list, so rows kept now stay kept when a
        // suggestion is accepted later.
        reconcile(m_checkRows, m_pairs);
        reconcileList();
        m_checked = true;
        // Any window of an earlier check is closed first, so the one shown belongs to this import.
        closeCheck();
        showCheck();
        break;
    case ImportOutcome::Cancelled:
        messageBox(this, q(texts.cancelled), q("错误"), MsgButtons::Ok, MsgIcon::Information);
        break;
    case ImportOutcome::WorkbookUnreadable:
        // Reported, and the list stays as it is: reconciling it with an older list would remove
        // the wrong patients.
        messageBox(this, q(texts.unreadable), q("错误"), MsgButtons::Ok, MsgIcon::Error);
        break;
    // Nothing is shown here for these two outcomes, and the list stays unchanged.
    case ImportOutcome::Declined:
    case ImportOutcome::SheetMissing:
        break;
    }
}

// ---- check ----------------------------------------------------------------------------------------

// An accepted near miss keeps its patient: the row gets the reconciliation mark and the list shows
// the rows of the check's list that carry it, in their order.
bool DischargeStatisticsWindow::acceptSuggestion(const CheckSuggestion& suggestion)
{
    const auto row = static_cast<std::size_t>(suggestion.reportRow);
    // Refused when no import has been checked, when the row is outside the snapshot, or while an
    // import or a run could change the list.
    if (!m_checked || row >= m_checkRows.size() || m_import.running() || m_running) return false;
    // The check kept for "核对结果" takes the acceptance as the open window does; one it no
    // longer holds, or holds withdrawn (its sheet row kept another patient), keeps nobody.
    std::size_t i = 0;
    // Looks for the suggestion with the same report row and import row; when none matches, i ends
    // at the number of suggestions and is passed to accept as it is.
    while (i < m_lastCheck.suggested.size() && (m_lastCheck.suggested[i].reportRow != suggestion.reportRow ||
                                                m_lastCheck.suggested[i].importRow != suggestion.importRow))
        ++i;
    if (!m_lastCheck.accept(i)) return false;
    m_checkRows[row][ColReconciled] = kReconciledMark;
    std::vector<DischargeRow> kept;
    // The list is rebuilt from the snapshot in its order, so an accepted patient returns to its
    // original place among the kept rows.
    for (const DischargeRow& r : m_checkRows)
        if (r[ColReconciled] == kReconciledMark) kept.push_back(r);
    showListRows(kept);
    m_ui->标签2->setText(QString::number(m_ui->超级列表框1->topLevelItemCount()) + q("人"));
    return true;
}

// The check of an earlier import or list goes; it deletes itself.
void DischargeStatisticsWindow::closeCheck()
{
    // m_check is a QPointer, so it is already null when the window has deleted itself; close is
    // called only on a live window.
    if (m_check) m_check->close();
    m_check = nullptr;
}

void DischargeStatisticsWindow::showCheck()
{
    CheckResultWindow::present(m_check, m_checked, m_services, m_lastCheck, [this] {
        CheckResultWindow::Hooks hooks;
        hooks.accept = [this](const CheckSuggestion& s) { return acceptSuggestion(s); };
        // A recheck runs against the same snapshot and import with the new tolerance and replaces
        // m_lastCheck, so later acceptances search that result's suggestions.
        hooks.recheck = [this](const Decimal& tolerance) {
            m_lastCheck = checkCompensation(m_checkRows, compensationReportColumns(CompensationKind::DischargeStatistics),
                                            m_checkTable, m_checkNotes, tolerance);
            return m_lastCheck;
        };
        hooks.exportTo = checkExporter(m_services.office, m_services.login.spreadsheetProvider);
        return hooks;
    }, this);
}

} // namespace ostrel
