/*
 * Shows a CheckResult in five lists, one tab each, and hands every action to the Hooks the opening
 * report gave. fill() rebuilds all lists and button states from m_result after each change:
 * construction, showResult, an accepted suggestion, a recheck. m_acceptedAny only ever turns true;
 * from then on the tolerance box and 重新核对 stay disabled. Export runs on the m_export Background,
 * and its completion runs on the UI thread only while the window still exists. present() keeps one
 * window per report through a QPointer, reusing it while it is open.
 */
#include "ui/CheckResultWindow.h"

#include "core/Settings.h"
#include "core/SettingsFile.h"
#include "ui/ControlNames.h"
#include "ui/Dialogs.h"
#include "ui/MessageBox.h"
#include "ui/Text.h"
#include "ui_CheckResultWindow.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QTreeWidget>

#include <algorithm>

namespace ostrel {
namespace {

// Description and pattern pairs separated by "|", the format qtNameFilters reads; exportLists
// passes "xls" as the default extension.
constexpr const char* kFilter = "Excel文件（*.xls）|*.xls|所有文件（*.*）|*.*";

// The first suggestion of `result` that can be accepted; suggested.size() when none can.
std::size_t firstAcceptable(const CheckResult& result)
{
    // Scans in order, e.g. three suggestions of which only index 2 is acceptable give 2; none
    // acceptable gives 3, which fill compares with the size to disable 接受建议.
    std::size_t i = 0;
    while (i < result.suggested.size() && !result.acceptable(i)) ++i;
    return i;
}

bool anyAccepted(const CheckResult& result)
{
    // Counts acceptances already in the result, including ones made before the window opened.
    return std::any_of(result.matched.begin(), result.matched.end(), [](const CheckMatch& m) { return m.accepted; });
}

} // namespace

CheckResultWindow::CheckResultWindow(const Workbench& services, CheckResult result, Hooks hooks, QWidget* parent)
    : QWidget(parent, Qt::Window), m_ui(std::make_unique<Ui::CheckResultWindow>()), m_services(services),
      m_result(std::move(result)), m_hooks(std::move(hooks)), m_acceptedAny(anyAccepted(m_result))
{
    m_ui->setupUi(this);
    nameForm(this);
    // The tolerance is stored as decimal text and shown in the box as a double.
    m_ui->容差_数字框->setValue(Decimal::parse(m_services.settings.read(setting::CheckTolerance)).toDouble());
    connect(m_ui->接受建议_按钮, &QPushButton::clicked, this, &CheckResultWindow::acceptSuggestion);
    connect(m_ui->重新核对_按钮, &QPushButton::clicked, this, &CheckResultWindow::recheck);
    connect(m_ui->导出_按钮, &QPushButton::clicked, this, &CheckResultWindow::exportLists);
    connect(m_ui->关闭_按钮, &QPushButton::clicked, this, &QWidget::close);
    fill();
}

CheckResultWindow::~CheckResultWindow() = default;

void CheckResultWindow::present(QPointer<CheckResultWindow>& window, bool imported, const Workbench& services,
                                const CheckResult& result, const std::function<Hooks()>& makeHooks, QWidget* owner)
{
    if (!imported) {
        messageBox(owner, q("尚未导入补偿数据，无核对结果！"), q("提示"));
        return;
    }
    if (window) {
        window->showResult(result);
        window->raise();
        window->activateWindow();
        return;
    }
    // makeHooks is called only when a new window is built; a reused window keeps its first hooks.
    window = new CheckResultWindow(services, result, makeHooks(), owner);
    // When the window closes it is deleted, the QPointer turns null, and the next present() builds
    // a new one.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
}

void CheckResultWindow::showResult(CheckResult result)
{
    m_result = std::move(result);
    // ORed so a recheck result with no acceptances cannot lift the lock set earlier.
    m_acceptedAny = m_acceptedAny || anyAccepted(m_result);
    fill();
}

void CheckResultWindow::fill()
{
    m_ui->计数_标签->setText(q(m_result.summary()));
    QTreeWidget* lists[] = {m_ui->匹配_列表框, m_ui->建议_列表框, m_ui->表中未匹配_列表框, m_ui->报表未补偿_列表框,
                            m_ui->未读取_列表框};
    // Table t goes to list t and tab t, so the lists above must stay in the order checkTables
    // returns them.
    const std::vector<CheckTable> tables = checkTables(m_result);
    for (std::size_t t = 0; t < tables.size(); ++t) {
        QTreeWidget* list = lists[t];
        QStringList headings;
        for (const std::string& h : tables[t].headings) headings << q(h);
        list->clear();
        list->setColumnCount(headings.size());
        list->setHeaderLabels(headings);
        QList<QTreeWidgetItem*> items;
        for (const auto& row : tables[t].rows) {
            QStringList cells;
            for (const std::string& c : row) cells << q(c);
            items << new QTreeWidgetItem(cells);
        }
        // A withdrawn suggestion stays in sight, greyed, its reason saying why.
        if (list == m_ui->建议_列表框)
            for (std::size_t i = 0; i < m_result.suggested.size() && i < static_cast<std::size_t>(items.size()); ++i)
                items[static_cast<int>(i)]->setDisabled(m_result.suggested[i].withdrawn);
        list->addTopLevelItems(items);
        list->header()->resizeSections(QHeaderView::ResizeToContents);
        // The tab title carries the row count, e.g. a table with 12 rows gets its title followed
        // by "（12）".
        m_ui->分组_选项卡->setTabText(static_cast<int>(t),
                                     q(tables[t].title) + q("（") + QString::number(tables[t].rows.size()) + q("）"));
    }
    // Buttons are disabled when their hook is empty, so an opener can leave out an action.
    m_ui->接受建议_按钮->setEnabled(firstAcceptable(m_result) < m_result.suggested.size() && m_hooks.accept);
    m_ui->重新核对_按钮->setEnabled(!m_acceptedAny && m_hooks.recheck);
    m_ui->容差_数字框->setEnabled(!m_acceptedAny);
    m_ui->导出_按钮->setEnabled(!m_export.busy() && m_hooks.exportTo);
}

void CheckResultWindow::acceptSuggestion()
{
    if (!m_hooks.accept) return;
    QTreeWidget* list = m_ui->建议_列表框;
    const QList<QTreeWidgetItem*> selected = list->selectedItems();
    // The first selected row's position in the list is taken as the suggestion index; with nothing
    // selected the first acceptable one is used.
    const int chosen = selected.isEmpty() ? -1 : list->indexOfTopLevelItem(selected.front());
    const std::size_t index = chosen < 0 ? firstAcceptable(m_result) : static_cast<std::size_t>(chosen);
    if (!m_result.acceptable(index)) return;
    // Copied before m_result.accept changes the suggestions, so the signal carries what was
    // accepted.
    const CheckSuggestion suggestion = m_result.suggested[index];
    // The report writes first: a row it no longer has stays a suggestion.
    if (!m_hooks.accept(suggestion)) return;
    m_result.accept(index);
    m_acceptedAny = true;
    fill();
    // Tab 1 holds 建议_列表框, so the clerk stays on the suggestions and sees the withdrawn ones
    // greyed.
    m_ui->分组_选项卡->setCurrentIndex(1);
    emit suggestionAccepted(suggestion);
}

void CheckResultWindow::recheck()
{
    if (m_acceptedAny || !m_hooks.recheck) return;
    // Rounded to two decimals through text, e.g. 1.5 becomes "1.50", so the stored text and the
    // recheck use the same value.
    const Decimal tolerance = Decimal::parse(QString::number(m_ui->容差_数字框->value(), 'f', 2).toStdString());
    m_services.settings.write(setting::CheckTolerance, tolerance.text());
    // showResult reapplies the acceptance lock and refills every list.
    showResult(m_hooks.recheck(tolerance));
}

void CheckResultWindow::exportLists()
{
    if (m_export.busy() || !m_hooks.exportTo) return;
    const QString path = saveFileDialog(this, q("导出核对结果"), q(kFilter), q("xls"));
    if (path.isEmpty()) return;
    // The save dialog does not ask before replacing, so the question is asked here; anything but
    // Yes abandons the export.
    if (QFileInfo::exists(path) &&
        messageBox(this, q("当前文件已经存在，是否需要替换？"), q("提示"), MsgButtons::YesNo, MsgIcon::Question) !=
            MsgAnswer::Yes)
        return;
    m_ui->导出_按钮->setEnabled(false);
    setCursor(Qt::BusyCursor);
    // The worker captures copies of the hook, the path and the result and never touches the
    // window.
    m_export.run([exportTo = m_hooks.exportTo, target = utf8(path), result = m_result](std::stop_token) {
        return exportTo(target, result);
    },
                 [this](bool saved) {
                     unsetCursor();
                     m_ui->导出_按钮->setEnabled(true);
                     if (saved)
                         messageBox(this, q("恭喜您，导出成功！"), q("信息："), MsgButtons::Ok, MsgIcon::Information);
                     else
                         messageBox(this, q("无法创建导出文件，数据未导出，请确认所选位置可以写入！"), q("错误"),
                                    MsgButtons::Ok, MsgIcon::Error);
                     emit exportFinished(saved);
                 });
}

} // namespace ostrel
