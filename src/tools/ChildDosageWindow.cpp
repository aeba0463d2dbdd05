/*
 * Loads the drug table from "mydata/etyy.edb" into a shared, immutable DrugCache, using an empty
 * cache if loading fails, and lists every drug. Each edit of the search box restarts a background
 * search, and the matching row indexes come back in batches of 200 that are appended to the list.
 * Choosing a row copies its name and formula into the info boxes. "计算" derives the weight from the
 * age in age mode and passes formula, weight and unit to doseText. "删除选中药品" removes a list row
 * only after the user retypes its database number.
 */
#include "tools/ChildDosageWindow.h"

#include "core/AppState.h"
#include "core/NumberFormat.h"
#include "core/SettingsFile.h"
#include "tools/ChildDrugTable.h"
#include "ui/Dialogs.h"
#include "ui/MessageBox.h"
#include "ui/ControlNames.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace ostrel {
namespace {

// Columns of the drug list.
enum Column { ColRow, ColName, ColUnit, ColRange, ColNumber, ColFormula, ColPinyin };

// This converts with QString::fromStdString, which reads the bytes as UTF-8.
QString qt(const std::string& text) { return QString::fromStdString(text); }

// Matches are posted this many at a time; for example, 450 matches arrive as 200, 200 and 50, so
// the list fills in steps.
constexpr std::size_t kBatch = 200;

} // namespace

ChildDosageWindow::ChildDosageWindow(QWidget* parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("儿童药量计算"));
    buildUi();
    // On a failed load an empty cache is still created, so m_cache is never null for startFill and
    // appendRows, and searches simply find nothing.
    if (auto rows = ChildDrugTable::load(runPath("mydata/etyy.edb"))) {
        m_cache = std::make_shared<const DrugCache>(std::move(*rows));
        startFill(QString(), DrugSearchKind::Name);
    } else {
        m_cache = std::make_shared<const DrugCache>();
    }
    // Typing starts a search of the kind the first character asks for.
    connect(m_search, &QLineEdit::textChanged, this,
            [this](const QString& text) { startFill(text, drugSearchKind(text.toStdString())); });
}

ChildDosageWindow::~ChildDosageWindow()
{
    // The fill is stopped before the members go, since its reply callback uses `this`; the main
    // window is then shown only if a callback is set.
    m_fill.stop();
    if (appState().showMainWindow) appState().showMainWindow();
}

void ChildDosageWindow::buildUi()
{
    auto* searchLabel = new QLabel(QStringLiteral("请输项目："), this);
    m_search = tagged(new QLineEdit(this), QStringLiteral("编辑框1"), QStringLiteral("请输项目"));
    searchLabel->setBuddy(m_search);
    m_list = tagged(new QTreeWidget(this), QStringLiteral("超级列表框1"), QStringLiteral("药品列表"));
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setHeaderLabels({QStringLiteral("序号"), QStringLiteral("药物名称"), QStringLiteral("规格"),
                             QStringLiteral("剂量范围"), QStringLiteral("数据库编号"), QStringLiteral("计算公式"),
                             QStringLiteral("拼音编码")});
    const int widths[] = {40, 110, 50, 200, 70, 90, 70};
    for (int column = 0; column < 7; ++column) m_list->setColumnWidth(column, widths[column]);

    auto* left = new QVBoxLayout;
    auto* searchRow = new QHBoxLayout;
    searchRow->addWidget(searchLabel);
    searchRow->addWidget(m_search, 1);
    left->addLayout(searchRow);
    left->addWidget(m_list, 1);

    auto* info = new QGroupBox(QStringLiteral("药品信息"), this);
    auto* grid = new QGridLayout(info);
    grid->addWidget(new QLabel(QStringLiteral("患者信息"), info), 0, 0, 1, 4);
    m_ageRadio = tagged(new QRadioButton(QStringLiteral("年龄："), info), QStringLiteral("年龄_单选框"),
                        QStringLiteral("年龄"));
    m_age = tagged(new QLineEdit(info), QStringLiteral("编辑框_年龄"), QStringLiteral("年龄"));
    m_ageUnit = tagged(new QComboBox(info), QStringLiteral("组合框1"), QStringLiteral("年龄单位"));
    m_ageUnit->addItems({QStringLiteral("月"), QStringLiteral("岁")});
    // The age unit defaults to "岁" (index 1).
    m_ageUnit->setCurrentIndex(1);
    grid->addWidget(m_ageRadio, 1, 0);
    grid->addWidget(m_age, 1, 1);
    grid->addWidget(m_ageUnit, 1, 2);
    m_weightRadio = tagged(new QRadioButton(QStringLiteral("体重："), info), QStringLiteral("体重_单选框"),
                           QStringLiteral("体重"));
    m_weight = tagged(new QLineEdit(info), QStringLiteral("编辑框_体重"), QStringLiteral("体重"));
    grid->addWidget(m_weightRadio, 2, 0);
    grid->addWidget(m_weight, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("KG"), info), 2, 2);
    // Neither radio starts checked, so calculate does nothing past refreshing the boxes until a
    // click or focusing the age or weight box picks a mode.
    auto* radios = new QButtonGroup(this);
    radios->addButton(m_ageRadio);
    radios->addButton(m_weightRadio);

    // Each entry pairs a caption and form name with the member that receives the created box; the
    // boxes go into grid rows 3 to 5.
    const struct {
        const char* label;
        const char* formName;
        QLineEdit** box;
    } boxes[] = {{"药物名称：", "编辑框_名称", &m_name}, {"计算公式：", "编辑框_公式", &m_formula},
                 {"应该用量：", "编辑框_用量", &m_dose}};
    int row = 3;
    for (const auto& b : boxes) {
        const QString label = QString::fromUtf8(b.label);
        auto* caption = new QLabel(label, info);
        *b.box = tagged(new QLineEdit(info), QString::fromUtf8(b.formName), label.chopped(1));
        caption->setBuddy(*b.box);
        grid->addWidget(caption, row, 0);
        grid->addWidget(*b.box, row, 1, 1, 2);
        ++row;
    }

    auto* buttons = new QGridLayout;
    const struct {
        const char* text;
        const char* formName;
    } buttonDefs[] = {{"计算", "按钮_计算"},
                      {"删除选中药品", "按钮_删除选中药品"},
                      {"增加药品", "按钮_增加药品"},
                      {"修改计算信息", "按钮_修改计算信息"},
                      {"同步网络数据", "按钮_同步网络数据"}};
    std::vector<QPushButton*> made;
    for (std::size_t i = 0; i < std::size(buttonDefs); ++i) {
        const QString text = QString::fromUtf8(buttonDefs[i].text);
        made.push_back(tagged(new QPushButton(text, this), QString::fromUtf8(buttonDefs[i].formName), text));
        // Buttons are laid two per row at row i/2, column i%2, so the fifth one sits alone at row
        // 2, column 0.
        buttons->addWidget(made.back(), static_cast<int>(i / 2), static_cast<int>(i % 2));
    }
    connect(made[0], &QPushButton::clicked, this, &ChildDosageWindow::calculate);
    connect(made[1], &QPushButton::clicked, this, &ChildDosageWindow::removeSelected);

    auto* right = new QVBoxLayout;
    right->addWidget(info);
    right->addLayout(buttons);
    right->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 3);
    layout->addLayout(right, 2);

    // Any change of the current item refreshes the name and formula boxes.
    connect(m_list, &QTreeWidget::currentItemChanged, this, [this] { showChosen(); });
    connect(m_ageRadio, &QRadioButton::clicked, this, [this] { m_age->setFocus(); });
    connect(m_weightRadio, &QRadioButton::clicked, this, [this] { m_weight->setFocus(); });
    for (QLineEdit* box : {m_search, m_age, m_weight}) box->installEventFilter(this);
    resize(900, 520);
}

bool ChildDosageWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn) {
        // Focusing a non-empty search box clears it, which fires textChanged and restarts a full
        // listing. Focusing the age or weight box selects its radio, so the last box entered
        // decides the mode.
        if (watched == m_search && !m_search->text().isEmpty()) m_search->clear();
        else if (watched == m_age) m_ageRadio->setChecked(true);
        else if (watched == m_weight) m_weightRadio->setChecked(true);
    }
    return QWidget::eventFilter(watched, event);
}

void ChildDosageWindow::startFill(const QString& text, DrugSearchKind kind)
{
    // The previous fill is stopped before the list and the row counter are reset for the new
    // search.
    m_fill.stop();
    m_list->clear();
    m_listedRows = 0;
    m_fill.start(
        [cache = m_cache, needle = text.toStdString(), kind](std::stop_token stop, const auto& post) {
            const std::vector<std::size_t> found = cache->search(needle, kind, [&stop] { return stop.stop_requested(); });
            // Posting stops at the first batch after a stop request; a search cut short posts
            // nothing from where it stopped.
            for (std::size_t from = 0; from < found.size() && !stop.stop_requested(); from += kBatch)
                post(std::vector<std::size_t>(found.begin() + from, found.begin() + std::min(found.size(), from + kBatch)));
        },
        [this](const std::vector<std::size_t>& batch) { appendRows(batch); });
}

void ChildDosageWindow::appendRows(const std::vector<std::size_t>& found)
{
    QList<QTreeWidgetItem*> items;
    for (std::size_t index : found) {
        // Indexes refer to m_cache's rows, which is the same cache the worker searched, since
        // m_cache is set only in the constructor.
        const DrugRow& drug = m_cache->rows()[index];
        // The row number continues across batches through m_listedRows, so the numbering runs 1 to
        // n over the whole result.
        items << new QTreeWidgetItem(QStringList{QString::number(++m_listedRows), qt(drug.name), qt(drug.unit),
                                                 qt(drug.range), qt(drug.number), qt(drug.formula), qt(drug.pinyin)});
    }
    m_list->addTopLevelItems(items);
}

void ChildDosageWindow::showChosen()
{
    const QTreeWidgetItem* item = m_list->currentItem();
    if (!item) return;
    m_name->setText(item->text(ColName));
    m_formula->setText(item->text(ColFormula));
}

void ChildDosageWindow::calculate()
{
    const QTreeWidgetItem* item = m_list->currentItem();
    // A current item need not be selected, so both conditions are required.
    if (!item || !item->isSelected()) {
        messageBox(this, QStringLiteral("请在左边选择你需要计算用量的药品。"), QStringLiteral("提示"), MsgButtons::Ok,
                   MsgIcon::Information);
        return;
    }
    showChosen();
    // A row without a name ends the calculation silently, after the boxes were refreshed.
    if (item->text(ColName).isEmpty()) return;

    if (m_ageRadio->isChecked()) {
        if (m_age->text().isEmpty()) {
            messageBox(this, QStringLiteral("年龄不能为空，请重新输入！"), QStringLiteral("错误"), MsgButtons::Ok,
                       MsgIcon::Error);
            m_age->setFocus();
            return;
        }
        // The unit is judged by the combo's text: "月" means months and anything else years.
        const bool months = m_ageUnit->currentText() == QStringLiteral("月");
        const float age = parseSingle(m_age->text().toStdString());
        // The derived weight is written into the weight box, and computeDose reads it back from
        // there, so the dose uses the formatted weight text.
        m_weight->setText(qt(formatG13(weightFromAge(age, months))));
        computeDose(item->text(ColUnit));
    } else if (m_weightRadio->isChecked()) {
        if (m_weight->text().isEmpty()) {
            messageBox(this, QStringLiteral("体重不能为空，请重新输入！"), QStringLiteral("错误"), MsgButtons::Ok,
                       MsgIcon::Error);
            m_weight->setFocus();
            return;
        }
        // In weight mode the weight box is used exactly as typed.
        computeDose(item->text(ColUnit));
    }
}

void ChildDosageWindow::computeDose(const QString& unit)
{
    const auto dose = doseText(m_formula->text().toStdString(), m_weight->text().toStdString(), unit.toStdString());
    // doseText gives no value when the formula cannot be used; the dose box is then cleared so no
    // stale dose remains.
    if (!dose) {
        m_dose->clear();
        messageBox(this, QStringLiteral("该药品的计算公式不完整（至少需要两个因数，如：体重*10），无法计算用量！"),
                   QStringLiteral("错误"), MsgButtons::Ok, MsgIcon::Warning);
        return;
    }
    m_dose->setText(qt(*dose));
}

void ChildDosageWindow::removeSelected()
{
    QTreeWidgetItem* item = m_list->currentItem();
    if (!item || !item->isSelected()) {
        messageBox(this, QStringLiteral("您未选中任何一条数据，请确认！"), QStringLiteral("提示"), MsgButtons::Ok,
                   MsgIcon::Information);
        return;
    }
    // Rows without a database number are refused before any confirmation is asked.
    if (item->text(ColNumber).isEmpty()) {
        messageBox(this, QStringLiteral("您选择的数据是空行，请选择有数据的行！"), QStringLiteral("提示"),
                   MsgButtons::Ok, MsgIcon::Information);
        return;
    }
    // The typed number must match the row's number according to sameDrugNumber before the row is
    // removed.
    const auto typed = inputBox(this, QStringLiteral("请输入欲删除数据的数据库编号！"), QStringLiteral("确认删除？"),
                                QStringLiteral("数据库编号"));
    // A cancelled dialog counts as 0.
    if (sameDrugNumber(typed ? typed->toStdString() : std::string("0"), item->text(ColNumber).toStdString())) {
        // Deleting a QTreeWidgetItem takes it out of the list.
        delete item;
    } else {
        messageBox(this, QStringLiteral("您输入的数据库编号与您选中的数据库编号不一致，请确认！"),
                   QStringLiteral("错误"), MsgButtons::Ok, MsgIcon::Warning);
    }
}

} // namespace ostrel
