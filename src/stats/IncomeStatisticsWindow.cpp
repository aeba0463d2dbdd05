/*
 * Shows the HIS income report of a chosen period in a list and a chart, computes the pay from the
 * list, and exports the stored table. startStatistics clears the list, chart, table and export
 * button and starts m_statistics with a worker that fetches the report and posts it. showTable
 * then fills the list, keeps the table in m_table and clears m_running. computePay reads the list
 * back as text rather than m_table, while exportData works from m_table and m_period and does
 * nothing during a run or an export.
 */
#include "stats/IncomeStatisticsWindow.h"

#include "core/HisSession.h"
#include "core/net/Curl.h"
#include "stats/Period.h"
#include "stats/StatisticsExporting.h"
#include "stats/StatsCharts.h"
#include "ui/charts/ChartView.h"
#include "ui/ControlNames.h"
#include "ui/Dates.h"
#include "ui/MessageBox.h"
#include "ui/Text.h"
#include "ui_IncomeStatisticsWindow.h"

#include <QDate>
#include <QHeaderView>
#include <QTreeWidgetItem>

#include <stop_token>

namespace ostrel {

// The dates start on the month before the clock's today, and the chart is built from an empty
// table so it is there before any run.
IncomeStatisticsWindow::IncomeStatisticsWindow(const Workbench& services, QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::IncomeStatisticsWindow>()), m_services(services)
{
    m_ui->setupUi(this);
    nameForm(this);
    setHeight(kShortHeight);
    // Until a run ends, the list has one untitled label column, 110 wide like column 0 in
    // showTable.
    m_ui->超级列表框1->setColumnCount(1);
    m_ui->超级列表框1->setHeaderLabels({QString()});
    m_ui->超级列表框1->setColumnWidth(0, 110);

    const auto [first, last] = previousMonth(toDay(m_services.clock.today()));
    m_ui->开始日期框->setDate(toQDate(first));
    m_ui->结束日期框->setDate(toQDate(last));

    m_ui->收入图表->showData(incomeChart(IncomeTable{}));

    connect(m_ui->按钮16, &QPushButton::clicked, this, &IncomeStatisticsWindow::startStatistics);
    connect(m_ui->按钮2, &QPushButton::clicked, this, &IncomeStatisticsWindow::computePay);
    connect(m_ui->按钮_导出, &QPushButton::clicked, this, &IncomeStatisticsWindow::exportData);
}

// Stops any statistics run, then shows the main window again.
IncomeStatisticsWindow::~IncomeStatisticsWindow()
{
    m_statistics.stop();
    m_services.windows.showMainWindow();
}

void IncomeStatisticsWindow::setHeight(int height) { setFixedSize(width(), height); }

void IncomeStatisticsWindow::startStatistics()
{
    // A click during a run is ignored; only showTable clears m_running.
    if (m_running) return;
    m_running = true;
    setHeight(kShortHeight);
    m_ui->按钮16->setEnabled(false);
    m_ui->按钮16->setText(q("统计中"));
    m_ui->按钮16->setAccessibleName(q("统计中"));
    m_ui->绩效结果框->clear();
    m_ui->超级列表框1->clear();
    m_ui->超级列表框1->setColumnCount(1);
    m_ui->超级列表框1->setHeaderLabels({QString()});
    m_ui->收入图表->showData(incomeChart(IncomeTable{}));
    // The old table goes with the list, and export stays off until showTable has a new one.
    m_table = {};
    m_ui->按钮_导出->setEnabled(false);

    IncomeQuery query;
    query.organisation = m_services.his.organisationCode();
    query.firstDay = toDay(m_ui->开始日期框->date());
    query.lastDay = toDay(m_ui->结束日期框->date());
    query.hospitalName = m_services.login.hospitalName;
    query.displayName = m_services.login.displayName;
    query.today = toDay(m_services.clock.today());
    // The period is taken from the dates when the run starts, so the export names the period that
    // was asked for.
    m_period = statisticsPeriod(formatDate("yy-mm-dd", query.firstDay), formatDate("yy-mm-dd", query.lastDay));
    // The worker gets the session pointer and a copy of the query, not the window, so it touches
    // no widget; a stopped run posts nothing.
    HisSession* his = &m_services.his;
    m_statistics.start(
        [his, query](std::stop_token stop, const auto& post) {
            net::StopCancelToken cancel(stop);
            IncomeTable table = fetchIncomeReport(*his, query, &cancel);
            if (!stop.stop_requested()) post(std::move(table));
        },
        [this](const IncomeTable& table) { showTable(table); });
}

void IncomeStatisticsWindow::showTable(const IncomeTable& table)
{
    QTreeWidget* list = m_ui->超级列表框1;
    const IncomeGrid grid = incomeGrid(table);
    // There is one column per header cell plus the label column: 3 header cells give 4 columns,
    // 110 wide for the labels and 68 for each value.
    const int columns = static_cast<int>(table.header.size()) + 1;
    list->setColumnCount(columns);
    QStringList titles;
    for (int column = 0; column < columns; ++column) titles << QString();
    list->setHeaderLabels(titles);
    list->setColumnWidth(0, 110);
    for (int column = 1; column < columns; ++column) list->setColumnWidth(column, 68);
    QList<QTreeWidgetItem*> items;
    // The grid's first row is the header row, so the list holds one item more than the table has
    // data rows.
    for (const auto& row : grid) {
        QStringList cells;
        for (const std::string& cell : row) cells << q(cell);
        items << new QTreeWidgetItem(cells);
    }
    list->addTopLevelItems(items);
    m_ui->收入图表->showData(incomeChart(table));
    m_table = table;
    m_ui->按钮_导出->setEnabled(!m_export.busy());

    m_running = false;
    m_ui->按钮16->setEnabled(true);
    m_ui->按钮16->setText(q("统计收入"));
    m_ui->按钮16->setAccessibleName(q("统计收入"));
    setHeight(kTallHeight);
    // The fee cells point at the last row, the report's totals.
    const QString rows = QString::number(list->topLevelItemCount());
    // Rows count from 1 in computePay, so the item count is the last row: a header row and 5 data
    // rows give 6.
    m_ui->编辑框1->setText(rows);
    m_ui->编辑框4->setText(rows);
    emit statisticsFinished();
}

void IncomeStatisticsWindow::computePay()
{
    QTreeWidget* list = m_ui->超级列表框1;
    // The grid is rebuilt from the list as shown, each row with the list's full column count, so
    // row 1 is the header row as in incomeGrid.
    IncomeGrid grid;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        std::vector<std::string> row;
        for (int column = 0; column < list->columnCount(); ++column) row.push_back(utf8(list->topLevelItem(i)->text(column)));
        grid.push_back(std::move(row));
    }
    auto text = [](QLineEdit* box) { return utf8(box->text()); };
    PayInputs in;
    in.westernRow = text(m_ui->编辑框1);
    in.westernColumn = text(m_ui->编辑框2);
    in.chineseRow = text(m_ui->编辑框4);
    in.chineseColumn = text(m_ui->编辑框3);
    in.essentialShare = text(m_ui->基药占比框);
    in.subsidyRatio = text(m_ui->基药补差比框);
    in.staffFund = text(m_ui->人员经费框);
    in.publicHealthFund = text(m_ui->公卫经费框);
    in.expenses = text(m_ui->开支框);
    in.persons = text(m_ui->上班人数框);
    const PayOutcome out = ostrel::computePay(grid, in);
    m_ui->药品收入框->setText(q(out.drugIncome));
    m_ui->药品利润框->setText(q(out.drugProfit));
    m_ui->预留款框->setText(q(out.reserve));
    m_ui->纯收入框->setText(q(out.netIncome));
    // The four amounts are already shown; on a bad head count the result box keeps what it had.
    if (out.problem != PersonsProblem::None) {
        messageBox(this, q(out.problem == PersonsProblem::Empty ? kPersonsEmpty : kPersonsNotPositive),
                   q("提示"));
        m_ui->上班人数框->setFocus();
        return;
    }
    m_ui->绩效结果框->setText(q(out.result));
}

} // namespace ostrel

namespace ostrel {

void IncomeStatisticsWindow::exportData()
{
    if (m_running || m_export.busy()) return;
    StatisticsSheet sheet;
    sheet.period = m_period;
    // The empty first heading stands over the label column, as column 0 of the list does.
    sheet.headings.push_back("");
    for (const std::string& heading : m_table.header) sheet.headings.push_back(chartLabel(heading));
    for (const auto& row : m_table.rows) {
        std::vector<std::string> cells;
        for (const std::string& cell : row) cells.push_back(chartLabel(cell));
        sheet.rows.push_back(std::move(cells));
    }
    // When this returns true the button goes off; the callback turns it back on only when no
    // statistics run is going, because showTable enables it otherwise.
    if (exportStatisticsAsked(this, m_export, m_services, StatisticsKind::Income, q("保存收入统计"), std::move(sheet),
                              {m_ui->收入图表}, [this](bool saved) {
                                  m_ui->按钮_导出->setEnabled(!m_running);
                                  emit exportFinished(saved);
                              }))
        m_ui->按钮_导出->setEnabled(false);
}

const ChartView* IncomeStatisticsWindow::chart() const { return m_ui->收入图表; }

} // namespace ostrel
