#include "stats/DischargeStatisticsWindow.h"

#include "core/HisSession.h"
#include "core/net/Curl.h"
#include "office/CompensationImport.h"
#include "office/ExcelTable.h"
#include "stats/Period.h"
#include "ui/ControlNames.h"
#include "ui/Dates.h"
#include "ui/Dialogs.h"
#include "ui/MessageBox.h"
#include "ui/Text.h"
#include "ui_DischargeStatisticsWindow.h"

#include <QDate>
#include <QTreeWidgetItem>

#include <stop_token>

namespace ostrel {

DischargeStatisticsWindow::DischargeStatisticsWindow(const Workbench& services, QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::DischargeStatisticsWindow>()), m_services(services)
{
    m_ui->setupUi(this);
    nameForm(this);
    setFixedSize(size());
    m_ui->超级列表框1->setColumnHidden(ColReconciled, true);
    const int widths[] = {70, 40, 50, 70, 150, 70, 90, 140, 140};
    for (int column = 0; column < ColReconciled; ++column) m_ui->超级列表框1->setColumnWidth(column, widths[column]);

    const auto [first, last] = previousMonth(toDay(m_services.clock.today()));
    m_ui->日期框2->setDate(toQDate(first));
    m_ui->日期框3->setDate(toQDate(last));

    connect(m_ui->按钮17, &QPushButton::clicked, this, &DischargeStatisticsWindow::startStatistics);
    connect(m_ui->按钮1, &QPushButton::clicked, this, &DischargeStatisticsWindow::importCompensationList);

    HisSession* his = &m_services.his;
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
    if (m_running) return;
    m_running = true;
    m_ui->标签5->setText(q("正在统计，请稍等..."));
    m_ui->标签1->clear();
    m_ui->标签2->clear();
    m_ui->按钮1->setEnabled(false);
    m_ui->按钮17->setEnabled(false);

    DischargeQuery query;
    query.organisation = m_services.his.organisationCode();
    query.firstDay = toDay(m_ui->日期框2->date());
    query.lastDay = toDay(m_ui->日期框3->date());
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

void DischargeStatisticsWindow::showRows(const std::vector<DischargeRow>& rows)
{
    m_ui->超级列表框1->clear();
    QList<QTreeWidgetItem*> items;
    for (const DischargeRow& row : rows) {
        QStringList cells;
        for (const std::string& cell : row) cells << q(cell);
        items << new QTreeWidgetItem(cells);
    }
    m_ui->超级列表框1->addTopLevelItems(items);
    m_ui->标签1->setText(QString::number(m_ui->超级列表框1->topLevelItemCount()) + q("人"));
    m_ui->标签5->setText(q("统计完成，请导补偿入核对."));
    m_ui->按钮1->setEnabled(true);
    m_ui->按钮17->setEnabled(true);
    m_running = false;
    emit statisticsFinished();
}

void DischargeStatisticsWindow::reconcileList()
{
    QTreeWidget* list = m_ui->超级列表框1;
    std::vector<DischargeRow> rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        DischargeRow row(DischargeColumnCount);
        for (int column = 0; column < DischargeColumnCount; ++column)
            row[static_cast<std::size_t>(column)] = utf8(list->topLevelItem(i)->text(column));
        rows.push_back(std::move(row));
    }
    const std::vector<bool> keep = reconcile(rows, m_pairs);
    for (int i = static_cast<int>(rows.size()) - 1; i >= 0; --i) {
        if (keep[static_cast<std::size_t>(i)])
            list->topLevelItem(i)->setText(ColReconciled, q(rows[static_cast<std::size_t>(i)][ColReconciled]));
        else
            delete list->takeTopLevelItem(i);
    }
    m_ui->标签2->setText(QString::number(list->topLevelItemCount()) + q("人"));
}

// The office reads the workbook on a worker; the file dialog and the settings question are put to
// the user on the UI thread while the worker waits for the answer.
void DischargeStatisticsWindow::importCompensationList()
{
    if (m_import.running()) return;
    m_ui->标签5->clear();
    OfficeSession* office = &m_services.office;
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
            result.outcome = importCompensation(CompensationKind::DischargeStatistics, provider, excel, steps, result.table);
            post(std::move(result));
        },
        [this](const ImportResult& result) { importEnded(result); });
}

void DischargeStatisticsWindow::importEnded(const ImportResult& result)
{
    unsetCursor();
    m_ui->按钮1->setEnabled(true);
    m_ui->按钮17->setEnabled(!m_running);
    const CompensationTexts texts = compensationTexts(CompensationKind::DischargeStatistics);
    switch (result.outcome) {
    case ImportOutcome::Imported:
        m_pairs = nameTotalPairs(result.table);
        reconcileList();
        break;
    case ImportOutcome::Cancelled:
        messageBox(this, q(texts.cancelled), q("错误"), MsgButtons::Ok, MsgIcon::Information);
        break;
    case ImportOutcome::WorkbookUnreadable:
        // Reported, and the list stays as it is: reconciling it with an older list would remove
        // the wrong patients.
        messageBox(this, q(texts.unreadable), q("错误"), MsgButtons::Ok, MsgIcon::Error);
        break;
    case ImportOutcome::Declined:
    case ImportOutcome::SheetMissing:
        break;
    }
}

} // namespace ostrel
