/*
 * Lists drugs from the shared cache, filling the list on a worker in batches; a new search stops
 * the current fill and replaces it. The worker sees only the immutable cache and its own needle,
 * and the rows reach the list through appendRows, numbered by m_listedRows. Choosing a row copies
 * its name and formula into the edit boxes. 计算 derives the weight from the age when the age option
 * is checked, then multiplies it into the formula. Deleting a row removes only its list item,
 * after the user retypes its 数据库编号.
 */
#include "calculators/ChildDosageWindow.h"

#include "ui_ChildDosageWindow.h"

#include "core/NumberFormat.h"
#include "core/SettingsFile.h"
#include "calculators/ChildDrugTable.h"
#include "ui/ControlNames.h"
#include "ui/Dialogs.h"
#include "ui/MessageBox.h"
#include "ui/Text.h"

#include <QEvent>

namespace ostrel {
namespace {

// Columns of the drug list.
enum Column { ColRow, ColName, ColUnit, ColRange, ColNumber, ColFormula, ColPinyin };

// Matches per posted batch, so a long result reaches the list in several steps.
constexpr std::size_t kBatch = 200;

} // namespace

ChildDosageWindow::ChildDosageWindow(const Workbench& services, QWidget* parent)
    : QWidget(parent), m_services(services), m_ui(std::make_unique<Ui::ChildDosageWindow>())
{
    m_ui->setupUi(this);
    nameForm(this);
    const int widths[] = {40, 110, 50, 200, 70, 90, 70};
    for (int column = 0; column < 7; ++column) m_ui->超级列表框1->setColumnWidth(column, widths[column]);
    connectControls();
    // Without a readable table the cache stays empty and every search lists nothing; with one,
    // this empty name search lists every drug whose name is not empty.
    if (auto rows = ChildDrugTable::load(runPath("mydata/etyy.edb"))) {
        m_cache = std::make_shared<const DrugCache>(std::move(*rows));
        startFill(QString(), DrugSearchKind::Name);
    } else {
        m_cache = std::make_shared<const DrugCache>();
    }
    // Typing starts a search of the kind the first character asks for.
    connect(m_ui->编辑框1, &QLineEdit::textChanged, this,
            [this](const QString& text) { startFill(text, drugSearchKind(utf8(text))); });
}

ChildDosageWindow::~ChildDosageWindow()
{
    // The fill is stopped first, while the list it feeds still exists.
    m_fill.stop();
    m_services.windows.showMainWindow();
}

void ChildDosageWindow::connectControls()
{
    connect(m_ui->按钮_计算, &QPushButton::clicked, this, &ChildDosageWindow::calculate);
    connect(m_ui->按钮_删除选中药品, &QPushButton::clicked, this, &ChildDosageWindow::removeSelected);
    connect(m_ui->超级列表框1, &QTreeWidget::currentItemChanged, this, [this] { showChosen(); });
    connect(m_ui->年龄_单选框, &QRadioButton::clicked, this, [this] { m_ui->编辑框_年龄->setFocus(); });
    connect(m_ui->体重_单选框, &QRadioButton::clicked, this, [this] { m_ui->编辑框_体重->setFocus(); });
    // Watched for focus, so that eventFilter can clear the search box or check the matching
    // option.
    for (QLineEdit* box : {m_ui->编辑框1, m_ui->编辑框_年龄, m_ui->编辑框_体重}) box->installEventFilter(this);
}

bool ChildDosageWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn) {
        // Clearing emits textChanged, so focusing the search box starts a fresh pinyin search with
        // an empty needle, which lists every drug that has a pinyin code.
        if (watched == m_ui->编辑框1 && !m_ui->编辑框1->text().isEmpty()) m_ui->编辑框1->clear();
        else if (watched == m_ui->编辑框_年龄) m_ui->年龄_单选框->setChecked(true);
        else if (watched == m_ui->编辑框_体重) m_ui->体重_单选框->setChecked(true);
    }
    return QWidget::eventFilter(watched, event);
}

void ChildDosageWindow::startFill(const QString& text, DrugSearchKind kind)
{
    // The old fill is stopped before the list is emptied and the numbering reset, so the new
    // results count from 1.
    m_fill.stop();
    m_ui->超级列表框1->clear();
    m_listedRows = 0;
    m_fill.start(
        [cache = m_cache, needle = utf8(text), kind](std::stop_token stop, const auto& post) {
            const std::vector<std::size_t> found = cache->search(needle, kind, [&stop] { return stop.stop_requested(); });
            // For example, 450 matches are posted as batches of 200, 200 and 50.
            for (std::size_t from = 0; from < found.size() && !stop.stop_requested(); from += kBatch)
                post(std::vector<std::size_t>(found.begin() + from, found.begin() + std::min(found.size(), from + kBatch)));
        },
        [this](const std::vector<std::size_t>& batch) { appendRows(batch); });
}

void ChildDosageWindow::appendRows(const std::vector<std::size_t>& found)
{
    QList<QTreeWidgetItem*> items;
    for (std::size_t index : found) {
        const DrugRow& drug = m_cache->rows()[index];
        // The count runs on across batches, so a second batch starts at 201.
        items << new QTreeWidgetItem(QStringList{QString::number(++m_listedRows), q(drug.name), q(drug.unit),
                                                 q(drug.range), q(drug.number), q(drug.formula), q(drug.pinyin)});
    }
    m_ui->超级列表框1->addTopLevelItems(items);
}

void ChildDosageWindow::showChosen()
{
    const QTreeWidgetItem* item = m_ui->超级列表框1->currentItem();
    if (!item) return;
    m_ui->编辑框_名称->setText(item->text(ColName));
    m_ui->编辑框_公式->setText(item->text(ColFormula));
}

void ChildDosageWindow::calculate()
{
    const QTreeWidgetItem* item = m_ui->超级列表框1->currentItem();
    // A current item that is not selected counts as no choice.
    if (!item || !item->isSelected()) {
        messageBox(this, q("请在左边选择你需要计算用量的药品。"), q("提示"), MsgButtons::Ok,
                   MsgIcon::Information);
        return;
    }
    // Any edit made to the formula box is replaced by the row's formula before computing.
    showChosen();
    if (item->text(ColName).isEmpty()) return;

    if (m_ui->年龄_单选框->isChecked()) {
        if (m_ui->编辑框_年龄->text().isEmpty()) {
            messageBox(this, q("年龄不能为空，请重新输入！"), q("错误"), MsgButtons::Ok,
                       MsgIcon::Error);
            m_ui->编辑框_年龄->setFocus();
            return;
        }
        // Any unit text other than 月 counts as years.
        const bool months = m_ui->组合框1->currentText() == q("月");
        const float age = parseSingle(utf8(m_ui->编辑框_年龄->text()));
        // The estimate is written into the weight box first, since computeDose reads the weight
        // from that box.
        m_ui->编辑框_体重->setText(q(formatG13(weightFromAge(age, months))));
        computeDose(item->text(ColUnit));
    } else if (m_ui->体重_单选框->isChecked()) {
        if (m_ui->编辑框_体重->text().isEmpty()) {
            messageBox(this, q("体重不能为空，请重新输入！"), q("错误"), MsgButtons::Ok,
                       MsgIcon::Error);
            m_ui->编辑框_体重->setFocus();
            return;
        }
        computeDose(item->text(ColUnit));
    }
}

void ChildDosageWindow::computeDose(const QString& unit)
{
    // The weight box text, as typed, stands in for 体重 in the formula.
    const auto dose = doseText(utf8(m_ui->编辑框_公式->text()), utf8(m_ui->编辑框_体重->text()), utf8(unit));
    if (!dose) {
        m_ui->编辑框_用量->clear();
        messageBox(this, q("该药品的计算公式不完整（至少需要两个因数，如：体重*10），无法计算用量！"),
                   q("错误"), MsgButtons::Ok, MsgIcon::Warning);
        return;
    }
    m_ui->编辑框_用量->setText(q(*dose));
}

void ChildDosageWindow::removeSelected()
{
    QTreeWidgetItem* item = m_ui->超级列表框1->currentItem();
    if (!item || !item->isSelected()) {
        messageBox(this, q("您未选中任何一条数据，请确认！"), q("提示"), MsgButtons::Ok,
                   MsgIcon::Information);
        return;
    }
    if (item->text(ColNumber).isEmpty()) {
        messageBox(this, q("您选择的数据是空行，请选择有数据的行！"), q("提示"),
                   MsgButtons::Ok, MsgIcon::Information);
        return;
    }
    const auto typed = inputBox(this, q("请输入欲删除数据的数据库编号！"), q("确认删除？"),
                                q("数据库编号"));
    // A cancelled dialog counts as 0.
    if (sameDrugNumber(typed ? utf8(*typed) : std::string("0"), utf8(item->text(ColNumber)))) {
        // Only the list item goes; the cache keeps the row, so the next search shows it again.
        delete item;
    } else {
        messageBox(this, q("您输入的数据库编号与您选中的数据库编号不一致，请确认！"),
                   q("错误"), MsgButtons::Ok, MsgIcon::Warning);
    }
}

} // namespace ostrel
