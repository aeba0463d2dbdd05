/*
 * Adds a local user from the page's five boxes through a fresh UserStore on each click, then shows
 * what the table answered.
 */
#include "app/settings/AddUserPage.h"

#include "ui_AddUserPage.h"

#include "app/UserStore.h"
#include "app/settings/AccountBoxes.h"
#include "ui/ControlNames.h"
#include "ui/MessageBox.h"

namespace ostrel {

AddUserPage::AddUserPage(QWidget* parent) : QWidget(parent), m_ui(std::make_unique<Ui::AddUserPage>())
{
    m_ui->setupUi(this);
    nameForm(this);
    connect(m_ui->超级按钮10, &QPushButton::clicked, this, &AddUserPage::confirm);
}

AddUserPage::~AddUserPage() = default;

void AddUserPage::confirm()
{
    UserStore store;
    // The repeat box loses any earlier yellow mark before each new try.
    m_ui->编辑框4->setPalette(QPalette());
    auto add = [&](bool emptyHintAccepted) {
        return store.addUser(boxText(m_ui->编辑框1), boxText(m_ui->编辑框2), boxText(m_ui->编辑框3), boxText(m_ui->编辑框4),
                             boxText(m_ui->编辑框5), emptyHintAccepted);
    };
    UserResult r = add(false);
    // An empty hint first comes back as a question. Yes adds again with the empty hint accepted;
    // on No the first result stands, and its focus decides whether the hint box gets the focus.
    if (r.asksEmptyHint && messageBox(window(), q(kEmptyHintQuestion), q("提示"), MsgButtons::YesNo) == MsgAnswer::Yes)
        r = add(true);
    showUserOutcome(window(), r);
    if (r.markRepeat) markRepeat(m_ui->编辑框4);
    if (r.focus == UserField::Hint) m_ui->编辑框5->setFocus();
}

} // namespace ostrel
