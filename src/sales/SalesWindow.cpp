/*
 * Runs the cash register over a SaleSheet. Keys in the entry box add, select and remove lines, and
 * the payment box feeds the sheet. showSheet then redraws the grid, the totals, the payment and
 * the change from the sheet. Posting goes through a confirmation window whose callback calls post,
 * which stores the record in today's table, empties the sheet and recounts the receipt number. A
 * one-second timer keeps the clock label current, and that label's text becomes the stored sale
 * time.
 */
#include "sales/SalesWindow.h"

#include "core/HisSession.h"
#include "sales/SalesConfirmWindow.h"
#include "sales/SalesFiles.h"
#include "sales/SalesStatisticsWindow.h"
#include "sales/SalesTable.h"
#include "ui/ControlNames.h"
#include "ui/Dates.h"
#include "ui/Keys.h"
#include "ui/MessageBox.h"
#include "ui/Text.h"
#include "ui_SalesWindow.h"

#include <QEvent>
#include <QKeyEvent>
#include <QShortcut>
#include <QTimer>

#include <algorithm>

namespace ostrel {
namespace {


QTableWidgetItem* cell(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    // Without ItemIsEditable the cells can be selected but not typed into.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

} // namespace

SalesWindow::SalesWindow(const Workbench& services, QWidget* parent)
    : QMainWindow(parent), m_ui(std::make_unique<Ui::SalesWindow>()), m_services(services)
{
    m_ui->setupUi(this);
    nameForm(this);
    setUpGrid();
    connectKeys();

    const auto path = salesFilePath(m_services.his.account(), m_services.login.networkEdition, now());
    // Made at opening, so an empty table is there before the first count or posting.
    if (path) SalesTable::ensureExists(*path);
    else messageBox(this, q(kBadAccountMessage), q("错误"), MsgButtons::Ok, MsgIcon::Warning);

    updateClock();
    refreshReceiptNumber();
    m_clockTimer = new QTimer(this);
    connect(m_clockTimer, &QTimer::timeout, this, &SalesWindow::updateClock);
    m_clockTimer->start(1000);
    m_ui->编辑框3->setFocus();
}

SalesWindow::~SalesWindow() { m_services.windows.showMainWindow(); }

void SalesWindow::setUpGrid()
{
    const QString headings[] = {q("序号"), q("价格"), q("合计")};
    // Row 0 holds the headings and sale lines start at row 1, which is why line indices elsewhere
    // are the row minus 1.
    for (int column = 0; column < 3; ++column) m_ui->高级表格->setItem(0, column, cell(headings[column]));
    m_ui->编辑框3->installEventFilter(this);
}

void SalesWindow::connectKeys()
{
    const auto toPayment = [this] { m_ui->编辑框2->setFocus(); };
    connect(m_ui->菜单_入账, &QAction::triggered, this, &SalesWindow::requestPosting);
    connect(m_ui->菜单_录单, &QAction::triggered, this, [this] { m_ui->编辑框3->setFocus(); });
    connect(m_ui->菜单_付款, &QAction::triggered, this, toPayment);
    connect(m_ui->按钮_入账, &QPushButton::clicked, this, &SalesWindow::requestPosting);
    connect(m_ui->按钮_销售记录, &QPushButton::clicked, this, &SalesWindow::openStatistics);
    connect(new QShortcut(QKeySequence(Qt::Key_F8), this), &QShortcut::activated, this, &SalesWindow::requestPosting);
    connect(new QShortcut(QKeySequence(Qt::Key_F6), this), &QShortcut::activated, this, toPayment);
    // Each edit of the payment updates the sheet and the change shown straight away.
    connect(m_ui->编辑框2, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_sheet.setPayment(utf8(text));
        showChange();
    });
    connect(m_ui->编辑框2, &QLineEdit::returnPressed, this, [this] {
        if (!m_ui->编辑框2->text().isEmpty()) requestPosting();
    });
}

DateTime SalesWindow::now() const { return localTime(m_services.clock); }

void SalesWindow::updateClock() { m_ui->标签5->setText(q(formatDate("yy-mm-dd hh:tt:ss", now()))); }

bool SalesWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_ui->编辑框3 && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Auto-repeated presses and releases are passed on without being recorded or acted on.
        if (key->isAutoRepeat()) return QMainWindow::eventFilter(watched, event);
        // A release counts only after its press reached this box: the release of the Enter that
        // confirmed a posting in another window must not act here.
        if (event->type() == QEvent::KeyPress) {
            m_pressedKey = key->key();
        } else if (key->key() == m_pressedKey) {
            m_pressedKey = 0;
            // Keys act on release, once per physical press.
            onEntryKey(key->key());
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void SalesWindow::onEntryKey(int key)
{
    QLineEdit* entry = m_ui->编辑框3;
    if (isEnterKey(key)) {
        if (entry->text().isEmpty()) {
            // Enter on an empty entry box moves to the payment box and empties it for the amount
            // handed over.
            m_ui->编辑框2->setFocus();
            m_ui->编辑框2->clear();
            return;
        }
        m_sheet.addLine(utf8(entry->text()));
        entry->clear();
        // The new line becomes the current row. Selecting the payment, which now equals the total,
        // lets the cashier type over it.
        showSheet(static_cast<int>(m_sheet.lines().size()));
        m_ui->编辑框2->selectAll();
    } else if (key == Qt::Key_Up) {
        moveCurrentRow(-1);
    } else if (key == Qt::Key_Down) {
        moveCurrentRow(1);
    } else if (key == Qt::Key_Delete) {
        removeCurrentRow();
    }
}

void SalesWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // When the window becomes active again, for instance after the confirm window closes, focus
    // returns to the entry box.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) m_ui->编辑框3->setFocus();
}

void SalesWindow::moveCurrentRow(int step)
{
    QTableWidget* grid = m_ui->高级表格;
    if (grid->rowCount() < 2) return;
    // Clamped to row 1 through the last row, so from row 1 Up stays on row 1.
    grid->setCurrentCell(std::clamp(grid->currentRow() + step, 1, grid->rowCount() - 1), 0);
}

void SalesWindow::removeCurrentRow()
{
    const int row = m_ui->高级表格->currentRow();
    if (row < 1 || row >= m_ui->高级表格->rowCount()) return;   // the heading row stays
    m_sheet.removeLine(static_cast<std::size_t>(row - 1));
    // The same row now shows the next line, or the last one; removing row 3 of 3 selects row 2,
    // and removing the only line selects nothing.
    showSheet(std::min(row, static_cast<int>(m_sheet.lines().size())));
}

// The grid, the totals and the payment as the sheet holds them; `currentRow` 0 selects no line.
void SalesWindow::showSheet(int currentRow)
{
    QTableWidget* grid = m_ui->高级表格;
    const auto& lines = m_sheet.lines();
    // One row per line plus the heading row; rows left over from a longer sheet are dropped.
    grid->setRowCount(static_cast<int>(lines.size()) + 1);
    for (int row = 1; row < grid->rowCount(); ++row) {
        const SaleSheet::Line& line = lines[static_cast<std::size_t>(row - 1)];
        grid->setItem(row, 0, cell(QString::number(row)));
        grid->setItem(row, 1, cell(q(line.price)));
        grid->setItem(row, 2, cell(q(line.amount)));
    }
    if (currentRow >= 1) grid->setCurrentCell(currentRow, 0);
    else grid->setCurrentItem(nullptr);
    m_ui->标签24->setText(q(m_sheet.total()));
    m_ui->标签10->setText(q(m_sheet.total()));
    // Blocks textChanged so writing the sheet's own payment back does not feed setPayment again;
    // the change is shown explicitly below.
    const QSignalBlocker quiet(m_ui->编辑框2);
    m_ui->编辑框2->setText(q(m_sheet.payment()));
    showChange();
}

void SalesWindow::showChange() { m_ui->标签18->setText(q(m_sheet.change())); }

void SalesWindow::refreshReceiptNumber()
{
    const DateTime today = now();
    int count = 0;
    if (const auto path = salesFilePath(m_services.his.account(), m_services.login.networkEdition, today)) {
        // A missing or unreadable table counts as 0 sales, giving the suffix "-1".
        if (const auto stored = SalesTable::recordCount(*path)) count = *stored;
    }
    m_ui->标签3->setText(q(receiptNumber(today, count)));
}

void SalesWindow::requestPosting()
{
    if (m_ui->编辑框2->text().isEmpty()) return;
    // The texts are taken from the labels now; the callback posts the sheet as it stands when
    // confirm is chosen.
    auto* confirm = new SalesConfirmWindow(m_ui->标签3->text(), m_ui->编辑框2->text(), m_ui->标签18->text(),
                                           [this] { post(); }, this);
    confirm->setAttribute(Qt::WA_DeleteOnClose);
    // open shows the window modally without blocking, and WA_DeleteOnClose frees it once it
    // closes.
    confirm->open();
}

bool SalesWindow::post()
{
    if (!m_sheet.postable()) {
        messageBox(this, q("总金额或者付款金额有误，请核对正确后入账！"), q("错误"), MsgButtons::Ok, MsgIcon::Warning);
        return false;
    }
    const auto path = salesFilePath(m_services.his.account(), m_services.login.networkEdition, now());
    if (!path) {
        messageBox(this, q(kBadAccountMessage), q("错误"), MsgButtons::Ok, MsgIcon::Warning);
        return false;
    }
    // Receipt and time come from the labels, so the stored time is the clock text from the last
    // tick.
    const SaleRecord sale = m_sheet.record(utf8(m_ui->标签3->text()), utf8(m_ui->标签5->text()),
                                           m_services.login.displayName);
    m_ui->编辑框4->setText(q(sale.content));
    // A table that cannot be written keeps the sale on the screen, so the cashier can try again.
    if (!SalesTable::append(*path, sale)) {
        m_ui->编辑框4->clear();
        messageBox(this, q("入账失败"), q("错误"), MsgButtons::Ok, MsgIcon::Warning);
        return false;
    }
    m_ui->编辑框4->clear();
    m_ui->编辑框1->setText(q("0"));
    m_sheet.clear();
    // Redraws with no current line, then recounts the receipt number from the table.
    showSheet(0);
    refreshReceiptNumber();
    return true;
}

void SalesWindow::openStatistics()
{
    auto* statistics = new SalesStatisticsWindow(m_services, this);
    statistics->setAttribute(Qt::WA_DeleteOnClose);
    statistics->open();
}

} // namespace ostrel
