/*
 * A modal dialog that starts a worker on construction to fetch a card's members and fills its list
 * when the rows are posted. lookUp asks for the card number and runs the dialog, and the
 * destructor stops any fetch still going once the dialog closes.
 */
#include "stats/MemberLookupWindow.h"

#include "core/HisSession.h"
#include "core/TextRoutines.h"
#include "stats/MemberLookup.h"
#include "ui/ControlNames.h"
#include "ui/Dialogs.h"
#include "ui/Text.h"
#include "ui_MemberLookupWindow.h"

namespace ostrel {

MemberLookupWindow::MemberLookupWindow(const Workbench& services, const std::string& cardNumber, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::MemberLookupWindow>())
{
    m_ui->setupUi(this);
    nameForm(this);
    setObjectName(q("MemberLookupWindow"));
    // The eight widths match the eight cells of each memberRows row.
    const int widths[] = {120, 90, 70, 50, 50, 90, 150, 110};
    for (int column = 0; column < 8; ++column) m_ui->超级列表框1->setColumnWidth(column, widths[column]);

    HisSession* his = &services.his;
    m_fill.start(
        [his, cardNumber](std::stop_token stop, const auto& post) {
            const std::string cut = requestMembers(*his, cardNumber, stop);
            // A stopped fetch posts nothing, so neither rows nor filled reach a closing dialog.
            if (!stop.stop_requested()) post(memberRows(cut));
        },
        [this](const Rows& rows) {
            QList<QTreeWidgetItem*> items;
            for (const auto& row : rows) {
                QStringList cells;
                for (const std::string& cell : row) cells << q(cell);
                items << new QTreeWidgetItem(cells);
            }
            m_ui->超级列表框1->addTopLevelItems(items);
            // This is emitted even when no rows came, so waiters also finish on an empty answer.
            emit filled();
        });
}

MemberLookupWindow::~MemberLookupWindow() { m_fill.stop(); }

void MemberLookupWindow::lookUp(const Workbench& services, QWidget* owner)
{
    const auto answer = inputBox(owner, q("请输入新农合编号查询！"), q("查询"));
    if (!answer) return;
    const std::string card = Trim(utf8(*answer));
    if (card.empty()) return;
    // The dialog lives on the stack; exec blocks until it closes, then the destructor stops the
    // fetch.
    MemberLookupWindow window(services, card, owner);
    window.exec();
}

} // namespace ostrel
