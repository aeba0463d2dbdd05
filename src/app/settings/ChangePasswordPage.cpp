/*
 * Changes a local user's password from the four boxes through a fresh UserStore on each click. It
 * then shows the outcome, marks the repeat box yellow and moves the focus as the result says.
 */
#include "app/settings/ChangePasswordPage.h"

#include "ui_ChangePasswordPage.h"

#include "app/UserStore.h"
#include "app/settings/AccountBoxes.h"
#include "ui/ControlNames.h"

namespace ostrel {

ChangePasswordPage::ChangePasswordPage(QWidget* parent) : QWidget(parent), m_ui(std::make_unique<Ui::ChangePasswordPage>())
{
    m_ui->setupUi(this);
    nameForm(this);
    connect(m_ui->超级按钮11, &QPushButton::clicked, this, &ChangePasswordPage::confirm);
}

ChangePasswordPage::~ChangePasswordPage() = default;

void ChangePasswordPage::confirm()
{
    UserStore store;
    const UserResult r = store.changePassword(boxText(m_ui->编辑框6), boxText(m_ui->编辑框7), boxText(m_ui->编辑框8),
                                              boxText(m_ui->编辑框9));
    showUserOutcome(window(), r);
    if (r.markRepeat) markRepeat(m_ui->编辑框9);
    // Only the two new-password boxes take the focus; any other focus value moves nothing.
    if (r.focus == UserField::NewPassword) m_ui->编辑框8->setFocus();
    if (r.focus == UserField::RepeatNewPassword) m_ui->编辑框9->setFocus();
}

} // namespace ostrel
