#pragma once
// The record writer's left pane: the doctor, the template search, tree and count, the fields a
// new template is saved under and the quick buttons.  The window wires it to the template store.
#include <QWidget>

#include <memory>

namespace Ui {
class TemplatePane;
}

namespace ostrel {

class TemplatePane : public QWidget {
    Q_OBJECT
public:
    explicit TemplatePane(QWidget* parent = nullptr);
    ~TemplatePane() override;

    Ui::TemplatePane& ui() { return *m_ui; }
    // The maker's web site as the link under the buttons.
    void showWebAddress(const QString& address);

private:
    std::unique_ptr<Ui::TemplatePane> m_ui;
};

} // namespace ostrel
