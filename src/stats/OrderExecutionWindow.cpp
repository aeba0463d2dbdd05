/*
 * Reads the user's department codes and the in-ward answer once on a worker at construction, and
 * keeps the query button disabled until that answer is posted back and stored. Each query then
 * runs on a second worker fill. In single mode one padded inpatient number gives one row;
 * otherwise the stored answer is expanded into ward rows, which are checked and posted to the list
 * one at a time. addBatch turns every posted batch into list items, and on the batch marked last
 * it writes the status and count and emits queryFinished. The context menu and Ctrl+C copy cells
 * of the list's current item.
 */
#include "stats/OrderExecutionWindow.h"

#include "core/HisSession.h"
#include "core/InstallSettings.h"
#include "core/net/Curl.h"
#include "his/HisLogin.h"
#include "ui/ControlNames.h"
#include "ui/Dates.h"
#include "ui/MessageBox.h"
#include "ui/Text.h"
#include "ui_OrderExecutionWindow.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QKeyEvent>

namespace ostrel {
namespace {

// These are list column indexes used by the copy actions and "查此人医嘱": the patient's name and the
// inpatient number.
constexpr int kNameColumn = 0;
constexpr int kNumberColumn = 2;

} // namespace

OrderExecutionWindow::OrderExecutionWindow(const Workbench& services, QWidget* returnTo)
    : m_ui(std::make_unique<Ui::OrderExecutionWindow>()), m_services(services), m_returnTo(returnTo)
{
    m_ui->setupUi(this);
    nameForm(this);
    setObjectName(q("OrderExecutionWindow"));
    // The day defaults to the workbench clock's today and the filter to executed orders; query()
    // reads both.
    m_ui->日期框1->setDate(m_services.clock.today());
    m_ui->组合框1->setCurrentIndex(FilterExecuted);
    m_ui->超级列表框1->clear();
    // There is one width per list column, so the loop bound of 7 must match the array length.
    const int widths[] = {80, 60, 100, 100, 90, 90, 200};
    for (int column = 0; column < 7; ++column) m_ui->超级列表框1->setColumnWidth(column, widths[column]);
    // This starts in ward mode, with the number box and its label hidden and the filter shown. It
    // is called directly because the toggled connection below only reacts to later changes.
    setSingleMode(false);
    buildMenu();

    connect(m_ui->单选框2, &QRadioButton::toggled, this, &OrderExecutionWindow::setSingleMode);
    connect(m_ui->按钮1, &QPushButton::clicked, this, &OrderExecutionWindow::query);
    connect(m_ui->编辑框1, &QLineEdit::returnPressed, this, &OrderExecutionWindow::query);
    // This is started last, since the opening reply callback writes to widgets that setupUi
    // creates.
    startOpening();
}

void OrderExecutionWindow::buildMenu()
{
    m_menu = new QMenu(q("右键菜单"), this);
    m_menu->setObjectName(q("右键菜单"));
    QAction* copyName = m_menu->addAction(q("复制患者姓名"));
    copyName->setObjectName(q("复制患者姓名"));
    QAction* copyNumber = m_menu->addAction(q("复制住院号"));
    copyNumber->setObjectName(q("复制住院号"));
    QAction* checkOne = m_menu->addAction(q("查此人医嘱"));
    checkOne->setObjectName(q("查此人医嘱"));
    // The copy actions go through copyCell, so they do nothing when the list has no current item.
    connect(copyName, &QAction::triggered, this, [this] { copyCell(kNameColumn); });
    connect(copyNumber, &QAction::triggered, this, [this] { copyCell(kNumberColumn); });
    connect(checkOne, &QAction::triggered, this, &OrderExecutionWindow::checkThisPatient);
    // For scroll areas such as this list, customContextMenuRequested gives viewport coordinates,
    // hence the mapping through viewport() to place the popup at the cursor.
    connect(m_ui->超级列表框1, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        m_menu->popup(m_ui->超级列表框1->viewport()->mapToGlobal(at));
    });
    // Ctrl+C copies the name, not the current cell as the list itself would.
    m_ui->超级列表框1->installEventFilter(this);
}

// The opening requests: the user's departments, then their inpatients.
void OrderExecutionWindow::startOpening()
{
    m_ui->按钮1->setEnabled(false);
    m_ui->标签3->setText(q("查询中..."));
    m_ui->标签4->clear();
    // The worker captures only a pointer to the session, never `this` or a widget; the destructor
    // stops this fill before the window's members go.
    HisSession* his = &m_services.his;
    m_open.start(
        [his](std::stop_token stop, const auto& post) {
            HisSession& session = *his;
            // The cancel token carries the same stop request into the department read.
            net::StopCancelToken cancel(stop);
            const std::string departments = readDepartmentCodes(session, &cancel);
            // This check between the two requests keeps a stopped fill from starting the second
            // one, and the answer is posted only if no stop was requested.
            if (stop.stop_requested()) return;
            std::string answer = requestInWardAnswer(session, departments, stop);
            if (!stop.stop_requested()) post(std::move(answer));
        },
        [this](const std::string& answer) {
            // This runs on the UI side; storing the answer and clearing m_opening is what lets
            // query() proceed.
            m_inWardAnswer = answer;
            m_opening = false;
            m_ui->按钮1->setEnabled(true);
            m_ui->标签3->clear();
            emit opened();
        });
}

OrderExecutionWindow::~OrderExecutionWindow()
{
    // Both fills are stopped first because their reply callbacks use `this`. m_returnTo is a
    // QPointer, so if that widget was deleted the main window is shown instead.
    m_query.stop();
    m_open.stop();
    if (m_returnTo) m_returnTo->show();
    else m_services.windows.showMainWindow();
}

bool OrderExecutionWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Only copy key presses on the list are taken, and returning true consumes them so the list
    // does not handle them as well; every other event passes on.
    if (watched == m_ui->超级列表框1 && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
        copyCell(kNameColumn);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void OrderExecutionWindow::setSingleMode(bool single)
{
    // The number box is enabled and visible only in single mode, and the filter combo only in ward
    // mode.
    m_ui->编辑框1->setEnabled(single);
    m_ui->编辑框1->setVisible(single);
    m_ui->标签1->setVisible(single);
    m_ui->组合框1->setVisible(!single);
}

void OrderExecutionWindow::query()
{
    if (m_opening) return;
    // The previous fill is stopped before the list is cleared, so the list is refilled by this
    // query alone.
    m_query.stop();
    m_ui->标签3->setText(q("查询中..."));
    m_ui->超级列表框1->clear();
    HisSession* his = &m_services.his;
    // The day is read once on the UI thread and captured by value; the worker never reads the date
    // box.
    const DateTime day = toDay(m_ui->日期框1->date());

    if (m_ui->单选框2->isChecked()) {
        if (m_ui->编辑框1->text().isEmpty()) {
            messageBox(this, q("住院号不能为空！"), q("错误"), MsgButtons::Ok, MsgIcon::Error);
            m_ui->编辑框1->setFocus();
            return;
        }
        // The normalised number is written back, so the box shows exactly the number that was
        // queried.
        const std::string number = paddedInpatientNumber(utf8(m_ui->编辑框1->text()));
        m_ui->编辑框1->setText(q(number));
        m_query.start(
            [his, number, day](std::stop_token stop, const auto& post) {
                HisSession& session = *his;
                // This is the same executed-test as in the ward branch: ordersExecuted for one
                // inpatient number on the chosen day, under that request's stop token.
                const ExecutedTest executed = [&session, day](const std::string& n, std::stop_token st) {
                    return ordersExecuted(session, n, day, st);
                };
                WardRow row = queryPatient(session, number, day, executed, stop);
                // A single-patient result is one batch marked both last and single, so addBatch
                // finishes at once and clears the count label.
                if (!stop.stop_requested()) post(Batch{{std::move(row)}, true, true});
            },
            [this](const Batch& batch) { addBatch(batch); });
        return;
    }

    // The answer, the filter index and the in-flight window are copied here because the worker
    // must not read members or widgets.
    const std::string answer = m_inWardAnswer;
    const int filter = m_ui->组合框1->currentIndex();
    const std::size_t window = static_cast<std::size_t>(requestsInFlight());
    m_query.start(
        [his, answer, day, filter, window](std::stop_token stop, const auto& post) {
            HisSession& session = *his;
            const ExecutedTest executed = [&session, day](const std::string& n, std::stop_token st) {
                return ordersExecuted(session, n, day, st);
            };
            // Each checked row is posted alone as a non-final batch, so the list grows while the
            // ward is processed. The empty final batch is skipped when stopped, so a replaced
            // query never shows "查询完成".
            queryWard(inWardRows(answer), day, filter, window, stop, executed,
                      [&post](WardRow row) { post(Batch{{std::move(row)}, false, false}); });
            if (!stop.stop_requested()) post(Batch{{}, true, false});
        },
        [this](const Batch& batch) { addBatch(batch); });
}

void OrderExecutionWindow::addBatch(const Batch& batch)
{
    QList<QTreeWidgetItem*> items;
    for (const WardRow& row : batch.rows) {
        QStringList cells;
        for (const std::string& cell : row.cells()) cells << q(cell);
        items << new QTreeWidgetItem(cells);
    }
    m_ui->超级列表框1->addTopLevelItems(items);
    // Intermediate batches only add rows. For example, a ward of 30 patients gives 30 one-row
    // batches and then an empty last one, after which the count label reads "共计：30人" from the
    // list's top-level item count.
    if (!batch.last) return;
    m_ui->标签3->setText(q("查询完成"));
    if (batch.single)
        m_ui->标签4->clear();
    else
        m_ui->标签4->setText(q("共计：%1人").arg(m_ui->超级列表框1->topLevelItemCount()));
    emit queryFinished();
}

QString OrderExecutionWindow::selectedCell(int column) const
{
    const QTreeWidgetItem* item = m_ui->超级列表框1->currentItem();
    // This returns an empty string when no row is current.
    return item ? item->text(column) : QString();
}

void OrderExecutionWindow::copyCell(int column)
{
    // Without a current item the clipboard is left as it was rather than being set to empty text.
    if (!m_ui->超级列表框1->currentItem()) return;
    QGuiApplication::clipboard()->setText(selectedCell(column));
}

void OrderExecutionWindow::checkThisPatient()
{
    if (!m_ui->超级列表框1->currentItem()) return;
    // Checking the radio fires toggled and switches to single mode; the row's number is filled in,
    // but the user still has to press "查询".
    m_ui->单选框2->setChecked(true);
    m_ui->编辑框1->setText(selectedCell(kNumberColumn));
}

} // namespace ostrel
