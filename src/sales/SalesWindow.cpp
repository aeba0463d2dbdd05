#include "sales/SalesWindow.h"

#include "core/AppState.h"
#include "core/NumberFormat.h"
#include "core/TimeFormat.h"
#include "sales/SalesConfirmWindow.h"
#include "sales/SalesFiles.h"
#include "sales/SalesStatisticsWindow.h"
#include "sales/SalesTable.h"
#include "ui/MessageBox.h"
#include "ui/ControlNames.h"

#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QShortcut>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace ostrel {
namespace {

std::string utf8(const QString& text) { return text.toStdString(); }
QString qt(const std::string& text) { return QString::fromStdString(text); }
bool isEnter(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

QTableWidgetItem* cell(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

} // namespace

SalesWindow::SalesWindow(QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("销售系统"));
    buildUi();

    const auto path = salesFilePath(appState().his.account(), appState().login.networkEdition, nowLocal());
    if (path) SalesTable::ensureExists(*path);
    else messageBox(this, QString::fromUtf8(kBadAccountMessage), QStringLiteral("错误"), MsgButtons::Ok, MsgIcon::Warning);

    updateClock();
    refreshReceiptNumber();
    m_clockTimer = new QTimer(this);
    connect(m_clockTimer, &QTimer::timeout, this, &SalesWindow::updateClock);
    m_clockTimer->start(1000);
    m_entry->setFocus();
}

SalesWindow::~SalesWindow()
{
    if (appState().showMainWindow) appState().showMainWindow();
}

void SalesWindow::buildUi()
{
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);

    auto* head = new QHBoxLayout;
    head->addWidget(new QLabel(QStringLiteral("单据编号"), central));
    m_receipt = tagged(new QLabel(central), QStringLiteral("标签3"), QStringLiteral("单据编号"));
    head->addWidget(m_receipt);
    head->addStretch();
    head->addWidget(new QLabel(QStringLiteral("销售时间"), central));
    m_clock = tagged(new QLabel(central), QStringLiteral("标签5"), QStringLiteral("销售时间"));
    head->addWidget(m_clock);
    layout->addLayout(head);

    m_grid = tagged(new QTableWidget(1, 3, central), QStringLiteral("高级表格"), QStringLiteral("销售明细"));
    m_grid->horizontalHeader()->hide();
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setFocusPolicy(Qt::NoFocus);
    const QString headings[] = {QStringLiteral("序号"), QStringLiteral("价格"), QStringLiteral("合计")};
    for (int column = 0; column < 3; ++column) m_grid->setItem(0, column, cell(headings[column]));
    layout->addWidget(m_grid, 1);

    auto* entryRow = new QHBoxLayout;
    auto* entryLabel = new QLabel(QStringLiteral("录单："), central);
    m_entry = tagged(new QLineEdit(central), QStringLiteral("编辑框3"), QStringLiteral("录单"));
    entryLabel->setBuddy(m_entry);
    entryRow->addWidget(entryLabel);
    entryRow->addWidget(m_entry, 1);
    layout->addLayout(entryRow);

    auto* sums = new QGroupBox(QStringLiteral("统计信息"), central);
    auto* sumsGrid = new QGridLayout(sums);
    sumsGrid->addWidget(new QLabel(QStringLiteral("总金额："), sums), 0, 0);
    m_total = tagged(new QLabel(QStringLiteral("0"), sums), QStringLiteral("标签24"), QStringLiteral("总金额"));
    sumsGrid->addWidget(m_total, 0, 1);
    sumsGrid->addWidget(new QLabel(QStringLiteral("元"), sums), 0, 2);
    sumsGrid->addWidget(new QLabel(QStringLiteral("需付款："), sums), 1, 0);
    m_due = tagged(new QLabel(QStringLiteral("0"), sums), QStringLiteral("标签10"), QStringLiteral("需付款"));
    sumsGrid->addWidget(m_due, 1, 1);
    sumsGrid->addWidget(new QLabel(QStringLiteral("元"), sums), 1, 2);
    sumsGrid->addWidget(new QLabel(QStringLiteral("优惠：(F3)"), sums), 2, 0);
    m_discount = tagged(new QLineEdit(QStringLiteral("0"), sums), QStringLiteral("编辑框1"), QStringLiteral("优惠"));
    m_discount->hide();
    sumsGrid->addWidget(m_discount, 2, 1);

    auto* pay = new QGroupBox(QStringLiteral("付款"), central);
    auto* payGrid = new QGridLayout(pay);
    auto* paymentLabel = new QLabel(QStringLiteral("付款："), pay);
    m_payment = tagged(new QLineEdit(QStringLiteral("0"), pay), QStringLiteral("编辑框2"), QStringLiteral("付款"));
    paymentLabel->setBuddy(m_payment);
    payGrid->addWidget(paymentLabel, 0, 0);
    payGrid->addWidget(m_payment, 0, 1);
    payGrid->addWidget(new QLabel(QStringLiteral("元 (F6)"), pay), 0, 2);
    payGrid->addWidget(new QLabel(QStringLiteral("找零："), pay), 1, 0);
    m_change = tagged(new QLabel(QStringLiteral("0"), pay), QStringLiteral("标签18"), QStringLiteral("找零"));
    payGrid->addWidget(m_change, 1, 1);
    payGrid->addWidget(new QLabel(QStringLiteral("元"), pay), 1, 2);

    auto* boxes = new QHBoxLayout;
    boxes->addWidget(sums);
    boxes->addWidget(pay);
    layout->addLayout(boxes);

    auto* buttons = new QHBoxLayout;
    const struct {
        const char* text;
        const char* formName;
    } idle[] = {{"挂单（F4）", "按钮_挂单"}, {"提单（F5）", "按钮_提单"}, {"冲账", "按钮_冲账"}, {"对账", "按钮_对账"}};
    for (const auto& b : idle) {
        const QString text = QString::fromUtf8(b.text);
        buttons->addWidget(tagged(new QPushButton(text, central), QString::fromUtf8(b.formName), text));
    }
    auto* postButton = tagged(new QPushButton(QStringLiteral("入账(F8)"), central), QStringLiteral("按钮_入账"),
                              QStringLiteral("入账"));
    auto* recordsButton = tagged(new QPushButton(QStringLiteral("销售记录"), central), QStringLiteral("按钮_销售记录"),
                                 QStringLiteral("销售记录"));
    buttons->addWidget(postButton);
    buttons->addWidget(recordsButton);
    layout->addLayout(buttons);
    for (QPushButton* button : central->findChildren<QPushButton*>()) button->setFocusPolicy(Qt::TabFocus);

    m_content = tagged(new QLineEdit(central), QStringLiteral("编辑框4"), QStringLiteral("销售内容"));
    m_content->setMaxLength(1 << 30);
    m_content->hide();
    setCentralWidget(central);

    auto* menu = menuBar()->addMenu(QStringLiteral("快捷菜单"));
    menu->setObjectName(QStringLiteral("快捷菜单"));
    connect(menu->addAction(QStringLiteral("入账")), &QAction::triggered, this, &SalesWindow::requestPosting);
    connect(menu->addAction(QStringLiteral("录单")), &QAction::triggered, this, [this] { m_entry->setFocus(); });
    connect(menu->addAction(QStringLiteral("付款")), &QAction::triggered, this, [this] { m_payment->setFocus(); });

    connect(postButton, &QPushButton::clicked, this, &SalesWindow::requestPosting);
    connect(recordsButton, &QPushButton::clicked, this, &SalesWindow::openStatistics);
    connect(new QShortcut(QKeySequence(Qt::Key_F8), this), &QShortcut::activated, this, &SalesWindow::requestPosting);
    connect(new QShortcut(QKeySequence(Qt::Key_F6), this), &QShortcut::activated, this,
            [this] { m_payment->setFocus(); });
    connect(m_payment, &QLineEdit::textChanged, this, &SalesWindow::updateChange);
    connect(m_payment, &QLineEdit::returnPressed, this, [this] {
        if (!m_payment->text().isEmpty()) requestPosting();
    });
    m_entry->installEventFilter(this);
    resize(640, 520);
}

void SalesWindow::updateClock() { m_clock->setText(qt(formatDate("yy-mm-dd hh:tt:ss", nowLocal()))); }

bool SalesWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_entry && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->isAutoRepeat()) return QMainWindow::eventFilter(watched, event);
        // A release counts only after its press reached this box: the release of the Enter that
        // confirmed a posting in another window must not act here.
        if (event->type() == QEvent::KeyPress) {
            m_pressedKey = key->key();
            return QMainWindow::eventFilter(watched, event);
        }
        if (key->key() != m_pressedKey) return QMainWindow::eventFilter(watched, event);
        m_pressedKey = 0;
        if (isEnter(key->key())) {
            if (!m_entry->text().isEmpty()) {
                addLine(m_entry->text());
            } else {
                m_payment->setFocus();
                m_payment->clear();
            }
        } else if (key->key() == Qt::Key_Up) {
            moveCurrentRow(-1);
        } else if (key->key() == Qt::Key_Down) {
            moveCurrentRow(1);
        } else if (key->key() == Qt::Key_Delete) {
            removeCurrentRow();
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void SalesWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) m_entry->setFocus();
}

void SalesWindow::addLine(const QString& amount)
{
    const int row = m_grid->rowCount();
    m_grid->insertRow(row);
    m_grid->setItem(row, 0, cell(QString()));
    m_grid->setItem(row, 1, cell(amount));
    m_grid->setItem(row, 2, cell(amount));
    renumber();
    m_entry->clear();
    m_grid->setCurrentCell(row, 0);
    recompute();
    m_payment->selectAll();
}

void SalesWindow::moveCurrentRow(int step)
{
    if (m_grid->rowCount() < 2) return;
    const int row = std::clamp(m_grid->currentRow() + step, 1, m_grid->rowCount() - 1);
    m_grid->setCurrentCell(row, 0);
}

void SalesWindow::removeCurrentRow()
{
    const int row = m_grid->currentRow();
    if (row < 1 || row >= m_grid->rowCount()) return;   // the heading row stays
    m_grid->removeRow(row);
    const int next = std::min(row, m_grid->rowCount() - 1);
    if (next >= 1) m_grid->setCurrentCell(next, 0);
    else m_grid->setCurrentItem(nullptr);
    renumber();
    recompute();
}

void SalesWindow::renumber()
{
    for (int row = 1; row < m_grid->rowCount(); ++row) m_grid->item(row, 0)->setText(QString::number(row));
}

void SalesWindow::recompute()
{
    const int current = m_grid->currentRow();
    if (current >= 1 && current < m_grid->rowCount())
        m_grid->item(current, 2)->setText(qt(formatG13(parseDouble(utf8(m_grid->item(current, 1)->text())))));
    double total = 0;
    for (int row = 1; row < m_grid->rowCount(); ++row) total += parseDouble(utf8(m_grid->item(row, 2)->text()));
    const QString text = qt(formatG13(total));
    m_total->setText(text);
    m_due->setText(text);
    m_payment->setText(text);
    m_change->setText(QStringLiteral("0"));
}

void SalesWindow::updateChange()
{
    const double change = parseDouble(utf8(m_payment->text())) - parseDouble(utf8(m_due->text()));
    m_change->setText(qt(formatG13(change)));
}

void SalesWindow::refreshReceiptNumber()
{
    const DateTime today = nowLocal();
    int count = 0;
    if (const auto path = salesFilePath(appState().his.account(), appState().login.networkEdition, today)) {
        if (const auto stored = SalesTable::recordCount(*path)) count = *stored;
    }
    m_receipt->setText(qt(receiptNumber(today, count)));
}

void SalesWindow::requestPosting()
{
    if (m_payment->text().isEmpty()) return;
    auto* confirm = new SalesConfirmWindow(m_receipt->text(), m_payment->text(), m_change->text(),
                                           [this] { post(); }, this);
    confirm->setAttribute(Qt::WA_DeleteOnClose);
    confirm->open();
}

bool SalesWindow::post()
{
    if (m_total->text() == QStringLiteral("0") || m_payment->text().isEmpty()) {
        messageBox(this, QStringLiteral("总金额或者付款金额有误，请核对正确后入账！"), QStringLiteral("错误"),
                   MsgButtons::Ok, MsgIcon::Warning);
        return false;
    }
    const auto path = salesFilePath(appState().his.account(), appState().login.networkEdition, nowLocal());
    if (!path) {
        messageBox(this, QString::fromUtf8(kBadAccountMessage), QStringLiteral("错误"), MsgButtons::Ok,
                   MsgIcon::Warning);
        return false;
    }

    std::vector<std::vector<std::string>> rows;
    for (int row = 0; row < m_grid->rowCount(); ++row) {
        std::vector<std::string> cells;
        for (int column = 0; column < 3; ++column) {
            const QTableWidgetItem* item = m_grid->item(row, column);
            cells.push_back(item ? utf8(item->text()) : std::string());
        }
        rows.push_back(std::move(cells));
    }
    const std::string content = saleContent(rows);
    m_content->setText(qt(content));

    SaleRecord sale;
    sale.receipt = utf8(m_receipt->text());
    sale.content = content;
    sale.total = parseSingle(utf8(m_total->text()));
    sale.payment = parseSingle(utf8(m_payment->text()));
    sale.change = parseSingle(utf8(m_change->text()));
    sale.received = receivedAmount(utf8(m_payment->text()), utf8(m_change->text()));
    sale.time = utf8(m_clock->text());
    sale.seller = appState().login.displayName;

    // A table that cannot be written keeps the sale on the screen, so the cashier can try again.
    if (!SalesTable::append(*path, sale)) {
        m_content->clear();
        messageBox(this, QStringLiteral("入账失败"), QStringLiteral("错误"), MsgButtons::Ok, MsgIcon::Warning);
        return false;
    }
    clearSale();
    refreshReceiptNumber();
    return true;
}

void SalesWindow::clearSale()
{
    m_content->clear();
    const QString zero = QStringLiteral("0");
    m_total->setText(zero);
    m_due->setText(zero);
    m_discount->setText(zero);
    m_change->setText(zero);
    m_payment->setText(zero);
    m_grid->setRowCount(1);
}

void SalesWindow::openStatistics()
{
    auto* statistics = new SalesStatisticsWindow(this);
    statistics->setAttribute(Qt::WA_DeleteOnClose);
    statistics->open();
}

} // namespace ostrel
