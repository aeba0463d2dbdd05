#pragma once
// The record writer's left pane: the doctor, the template search, tree and count, the fields a
// new template is saved under and the quick buttons.  The window wires it to the template store.
#include "record/TemplateTree.h"

#include <QWidget>

#include <memory>

namespace Ui {
class TemplatePane;
}

namespace ostrel {

class TemplatePane : public QWidget {
    Q_OBJECT
public:
    // Each tree item holds its record's ID (Qt::UserRole) and the version read with it.
    static constexpr int kVersionRole = Qt::UserRole + 1;

    explicit TemplatePane(QWidget* parent = nullptr);
    ~TemplatePane() override;

    Ui::TemplatePane& ui() { return *m_ui; }

    // Shows the tree (categories expanded) and offers its categories in "属于系统", none chosen.
    void showTemplates(const TemplateTree& tree);
    // "共有模板：" n个
    void showCount(int records);
    // Where the templates come from, under the count (hidden when empty: the local table).
    void showSource(const QString& text);
    // Selects the first item in tree order whose name holds the keyword and gives the tree the
    // focus; false (nothing changed) when none does.
    bool selectFirstMatch();
    // The maker's web site as the link under the buttons.
    void showWebAddress(const QString& address);

private:
    std::unique_ptr<Ui::TemplatePane> m_ui;
};

} // namespace ostrel
