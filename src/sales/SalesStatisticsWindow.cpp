#include "sales/SalesStatisticsWindow.h"

#include "core/AppState.h"
#include "core/TimeFormat.h"
#include "sales/SalesFiles.h"
#include "sales/SalesStatistics.h"
#include "ui/MessageBox.h"
#include "ui/ControlNames.h"
#include "ui/Dates.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace ostrel {
SalesStatisticsWindow::SalesStatisticsWindow(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("销售统计表"));
    setModal(true);

    auto* conditions = new QGroupBox(QStringLiteral("销售统计条件查询"), this);
    auto* grid = new QGridLayout(conditions);
    auto* firstLabel = new QLabel(QStringLiteral("销售日期："), conditions);
    m_firstDay = tagged(new QDateEdit(QDate::currentDate(), conditions), QStringLiteral("日期框1"),
                        QStringLiteral("销售日期"));
    auto* lastLabel = new QLabel(QStringLiteral("至"), conditions);
    m_lastDay = tagged(new QDateEdit(QDate::currentDate(), conditions), QStringLiteral("日期框2"), QStringLiteral("至"));
    for (QDateEdit* box : {m_firstDay, m_lastDay}) {
        box->setCalendarPopup(true);
        box->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    }
    firstLabel->setBuddy(m_firstDay);
    lastLabel->setBuddy(m_lastDay);
    auto* sellerLabel = new QLabel(QStringLiteral("销售人员："), conditions);
    m_seller = tagged(new QComboBox(conditions), QStringLiteral("组合框1"), QStringLiteral("销售人员"));
    m_seller->addItem(QString::fromStdString(appState().login.displayName));
    m_seller->setCurrentIndex(0);
    sellerLabel->setBuddy(m_seller);
    auto* fill = tagged(new QPushButton(QStringLiteral("统计"), conditions), QStringLiteral("按钮_统计"),
                        QStringLiteral("统计"));
    grid->addWidget(firstLabel, 0, 0);
    grid->addWidget(m_firstDay, 0, 1);
    grid->addWidget(lastLabel, 0, 2);
    grid->addWidget(m_lastDay, 0, 3);
    grid->addWidget(sellerLabel, 0, 4);
    grid->addWidget(m_seller, 0, 5);
    grid->addWidget(fill, 0, 6);

    m_list = tagged(new QTreeWidget(this), QStringLiteral("超级列表框1"), QStringLiteral("销售记录"));
    m_list->setRootIsDecorated(false);
    m_list->setHeaderLabels({QStringLiteral("序号"), QStringLiteral("单据号"), QStringLiteral("销售内容"),
                             QStringLiteral("总金额"), QStringLiteral("付款"), QStringLiteral("找零"),
                             QStringLiteral("实收"), QStringLiteral("销售时间"), QStringLiteral("销售人员"),
                             QStringLiteral("冲账"), QStringLiteral("冲账时间"), QStringLiteral("冲账人员")});
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    const int widths[] = {40, 110, 200, 60, 60, 60, 60, 140, 70, 50, 70, 70};
    for (int column = 0; column < 12; ++column) m_list->setColumnWidth(column, widths[column]);

    m_menu = new QMenu(QStringLiteral("菜单"), this);
    m_menu->setObjectName(QStringLiteral("菜单"));
    connect(m_menu->addAction(QStringLiteral("统计合计")), &QAction::triggered, this, &SalesStatisticsWindow::makeTotals);
    connect(m_menu->addAction(QStringLiteral("清空数据库")), &QAction::triggered, this,
            &SalesStatisticsWindow::clearDatabase);
    connect(m_list, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { m_menu->popup(m_list->viewport()->mapToGlobal(at)); });
    connect(fill, &QPushButton::clicked, this, &SalesStatisticsWindow::startFill);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(conditions);
    layout->addWidget(m_list, 1);
    resize(900, 480);
}

SalesStatisticsWindow::~SalesStatisticsWindow() { m_fill.stop(); }

void SalesStatisticsWindow::startFill()
{
    m_fill.stop();
    m_list->clear();
    const DateTime last = toDay(m_lastDay->date());
    if (lastDayAfterNow(last, nowLocal())) {
        messageBox(this, QStringLiteral("结束时间不能超过今天，请核对！"), QStringLiteral("错误"), MsgButtons::Ok,
                   MsgIcon::Error);
        return;
    }
    const std::string account = appState().his.account();
    if (!isUsableAccountFolder(account)) {
        messageBox(this, QString::fromUtf8(kBadAccountMessage), QStringLiteral("错误"), MsgButtons::Ok,
                   MsgIcon::Warning);
        return;
    }
    const DateTime first = toDay(m_firstDay->date());
    const bool network = appState().login.networkEdition;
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
        for (const std::string& text : row) cells << QString::fromStdString(text);
        items << new QTreeWidgetItem(cells);
    }
    m_list->addTopLevelItems(items);
}

void SalesStatisticsWindow::makeTotals()
{
    if (m_list->topLevelItemCount() == 0) {
        messageBox(this, QStringLiteral("当前无任何数据，无需统计！"), QStringLiteral("提示"));
        return;
    }
    std::vector<SalesRow> rows;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = m_list->topLevelItem(i);
        SalesRow row;
        for (int column = 0; column < m_list->columnCount(); ++column) row.push_back(item->text(column).toStdString());
        rows.push_back(std::move(row));
    }
    appendRows({salesTotalsRow(rows, appState().login.displayName)});
}

void SalesStatisticsWindow::clearDatabase()
{
    messageBox(this, QStringLiteral("超级管理员方可清除，超级管理员功能开发中。"), QStringLiteral("提示"));
}

} // namespace ostrel
