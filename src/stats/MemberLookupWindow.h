#pragma once
// "农合信息": the members insured under one cooperative-insurance card, shown modally.  The member
// request and the list fill run on a worker started when the window is created.
#include "ui/ListFill.h"
#include "ui/Workbench.h"

#include <QDialog>

#include <memory>
#include <string>
#include <vector>

namespace Ui {
class MemberLookupWindow;
}

namespace ostrel {

class MemberLookupWindow : public QDialog {
    Q_OBJECT
public:
    MemberLookupWindow(const Workbench& services, const std::string& cardNumber, QWidget* parent = nullptr);
    ~MemberLookupWindow() override;

    // "编号查询": asks for the card number; an empty or cancelled answer ends there, otherwise the
    // members of that card are shown modally over `owner`.
    static void lookUp(const Workbench& services, QWidget* owner);

    // True until the rows have reached the list.
    bool filling() const { return m_fill.running(); }

signals:
    // The list holds the card's members (none for a card without members or a failed request).
    void filled();

private:
    using Rows = std::vector<std::vector<std::string>>;

    std::unique_ptr<Ui::MemberLookupWindow> m_ui;
    ListFill<Rows> m_fill{this};
};

} // namespace ostrel
