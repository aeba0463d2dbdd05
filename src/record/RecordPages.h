#pragma once
// The record writer's pages: the admission record, the discharge record, the paediatric admission
// form (typed into, never filled, read or saved) and the first course record, one tab each.
#include <QWidget>

#include <memory>

class QTabWidget;

namespace Ui {
class RecordPages;
}

namespace ostrel {

class RecordPages : public QWidget {
    Q_OBJECT
public:
    explicit RecordPages(QWidget* parent = nullptr);
    ~RecordPages() override;

    QTabWidget* tabs() const;
    // Brings the page holding `box` to the front, scrolls it into view and gives it the focus.
    void showAndFocus(QWidget* box);

private:
    std::unique_ptr<Ui::RecordPages> m_ui;
};

} // namespace ostrel
