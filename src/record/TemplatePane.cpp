/*
 * Puts store data into the pane's widgets and reads the search back. It builds the tree items,
 * each carrying its ID and version, fills the category box, and sets the count, source and web
 * link labels.
 */
#include "record/TemplatePane.h"

#include "ui/ControlNames.h"
#include "ui/Text.h"
#include "ui_TemplatePane.h"

#include <QTreeWidgetItemIterator>

namespace ostrel {

TemplatePane::TemplatePane(QWidget* parent) : QWidget(parent), m_ui(std::make_unique<Ui::TemplatePane>())
{
    m_ui->setupUi(this);
    nameForm(this);
}

TemplatePane::~TemplatePane() = default;

void TemplatePane::showTemplates(const TemplateTree& tree)
{
    QTreeWidget* view = m_ui->树型框1;
    QComboBox* systems = m_ui->组合框3;
    view->clear();
    systems->clear();
    // Node index to item; buildTemplateTree gives every parent a lower index than its children, so
    // made[node.parent] is always set when it is used.
    std::vector<QTreeWidgetItem*> made(tree.nodes.size(), nullptr);
    QList<QTreeWidgetItem*> top;
    for (std::size_t i = 0; i < tree.nodes.size(); ++i) {
        const auto& node = tree.nodes[i];
        auto* item = new QTreeWidgetItem(QStringList(q(node.item.name)));
        item->setData(0, Qt::UserRole, QVariant::fromValue<qlonglong>(node.item.id));
        item->setData(0, kVersionRole, QVariant::fromValue<qlonglong>(node.item.version));
        made[i] = item;
        if (node.parent < 0) top.append(item);
        else made[node.parent]->addChild(item);
    }
    view->addTopLevelItems(top);
    // Expansion is set once the items are in the view, because Qt's setExpanded needs the item
    // added to its tree widget; only items with children are expanded.
    for (std::size_t i = 0; i < tree.nodes.size(); ++i)
        if (tree.nodes[i].parent >= 0) made[tree.nodes[i].parent]->setExpanded(true);
    // Categories are the FID-0 nodes, each offered with its record ID as item data.
    for (int c : tree.categories)
        systems->addItem(q(tree.nodes[c].item.name), QVariant::fromValue<qlonglong>(tree.nodes[c].item.id));
    systems->setCurrentIndex(-1);
}

void TemplatePane::showCount(int records) { m_ui->标签75->setText(QString::number(records) + q("个")); }

void TemplatePane::showSource(const QString& text)
{
    QLabel* label = m_ui->标签_模板来源;
    label->setText(text);
    label->setAccessibleName(text);
    label->setVisible(!text.isEmpty());
}

bool TemplatePane::selectFirstMatch()
{
    std::vector<QTreeWidgetItem*> items;
    std::vector<std::string> names;
    // The iterator walks in pre-order, the same order findTemplate searches, so `hit` indexes
    // `items` directly.
    for (QTreeWidgetItemIterator it(m_ui->树型框1); *it; ++it) {
        items.push_back(*it);
        names.push_back(utf8((*it)->text(0)));
    }
    // An empty keyword selects the first item with a non-empty name.
    const int hit = findTemplate(names, utf8(m_ui->编辑框32->text()));
    if (hit < 0) return false;
    m_ui->树型框1->setCurrentItem(items[hit]);
    m_ui->树型框1->setFocus();
    return true;
}

void TemplatePane::showWebAddress(const QString& address)
{
    // The address is HTML-escaped before it goes into both the href and the visible text of the
    // rich-text link.
    m_ui->标签_官网->setText(QStringLiteral("<a href=\"%1\">官方web网站:%1</a>").arg(address.toHtmlEscaped()));
}

} // namespace ostrel
