/*
 * Lists the sales of the logged-in account over the picked days and can append a totals row.
 * startFill checks the end date and the account, then starts a worker that reads the tables
 * through readSalesDays and hands each day's rows to appendRows. Starting again stops the previous
 * fill first. The context menu offers totals built from the texts already in the list, and a
 * clearing entry that only shows a notice.
 */
#include "sales/SalesStatisticsWindow.h"

#include "core/HisSession.h"
#include "core/TimeFormat.h"
#include "sales/SalesFiles.h"
#include "sales/SalesStatistics.h"
#include "ui/ControlNames.h"
#include "ui/Dates.h"
#include "ui/MessageBox.h"
#include "ui/Text.h"
#include "ui_SalesStatisticsWindow.h"

#include <QMenu>

namespace ostrel {

SalesStatisticsWindow::SalesStatisticsWindow(const Workbench& services, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::SalesStatisticsWindow>()), m_services(services)
{
    m_ui->setupUi(this);
    nameForm(this);
    const QDate today = m_services.clock.today();
    m_ui->日期框1->setDate(today);
    m_ui->日期框2->setDate(today);
    m_ui->组合框1->addItem(q(m_services.login.displayName));
    m_ui->组合框1->setCurrentIndex(0);
    // One width per column of the twelve-field sales row, in table order.
    const int widths[] = {40, 110, 200, 60, 60, 60, 60, 140, 70, 50, 70, 70};
    for (int column = 0; column < 12; ++column) m_ui->超级列表框1->setColumnWidth(column, widths[column]);

    m_menu = new QMenu(q("菜单"), this);
    m_menu->setObjectName(q("菜单"));
    connect(m_menu->addAction(q("统计合计")), &QAction::triggered, this, &SalesStatisticsWindow::makeTotals);
    connect(m_menu->addAction(q("清空数据库")), &QAction::triggered, this, &SalesStatisticsWindow::clearDatabase);
    connect(m_ui->超级列表框1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { m_menu->popup(m_ui->超级列表框1->viewport()->mapToGlobal(at)); });
    connect(m_ui->按钮_统计, &QPushButton::clicked, this, &SalesStatisticsWindow::startFill);
}

// Stops any running fill while the list it appends to still exists.
SalesStatisticsWindow::~SalesStatisticsWindow() { m_fill.stop(); }

void SalesStatisticsWindow::startFill()
{
    m_fill.stop();
    // Cleared before the checks below, so an error leaves the list empty.
    m_ui->超级列表框1->clear();
    const DateTime last = toDay(m_ui->日期框2->date());
    if (lastDayAfterNow(last, localTime(m_services.clock))) {
        messageBox(this, q("结束时间不能超过今天，请核对！"), q("错误"), MsgButtons::Ok, MsgIcon::Error);
        return;
    }
    const std::string account = m_services.his.account();
    if (!isUsableAccountFolder(account)) {
        messageBox(this, q(kBadAccountMessage), q("错误"), MsgButtons::Ok, MsgIcon::Warning);
        return;
    }
    const DateTime first = toDay(m_ui->日期框1->date());
    const bool network = m_services.login.networkEdition;
    // Account, edition and days are captured by copy, so the worker uses none of the window's
    // members; the stop token becomes the predicate that readSalesDays polls.
    m_fill.start(
        [account, network, first, last](std::stop_token stop, const auto& post) {
            readSalesDays(account, network, first, last, [&stop] { return stop.stop_requested(); }, post);
        },
        [this](const std::vector<SalesRow>& rows) { appendRows(rows); });
}

void SalesStatisticsWindow::appendRows(const std::vector<std::vector<std::string>>& rows)
{
    QList<QTreeWidgetItem*> items;
    for (const auto& row : rows) {
        QStringList cells;
        for (const std::string& text : row) cells << q(text);
        items << new QTreeWidgetItem(cells);
    }
    m_ui->超级列表框1->addTopLevelItems(items);
}

void SalesStatisticsWindow::makeTotals()
{
    QTreeWidget* list = m_ui->超级列表框1;
    if (list->topLevelItemCount() == 0) {
        messageBox(this, q("当前无任何数据，无需统计！"), q("提示"));
        return;
    }
    std::vector<SalesRow> rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = list->topLevelItem(i);
        SalesRow row;
        // Rows are rebuilt from the list texts, so the totals cover whatever rows the list shows
        // at that moment.
        for (int column = 0; column < list->columnCount(); ++column) row.push_back(utf8(item->text(column)));
        rows.push_back(std::move(row));
    }
    appendRows({salesTotalsRow(rows, m_services.login.displayName)});
}

void SalesStatisticsWindow::clearDatabase()
{
    messageBox(this, q("超级管理员方可清除，超级管理员功能开发中。"), q("提示"));
}

} // namespace ostrel
