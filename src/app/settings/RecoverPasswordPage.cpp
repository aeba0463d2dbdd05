/*
 * Sets a new password from the account, doctor's name and hint boxes through a fresh UserStore on
 * each click. It then shows the outcome and marks or focuses the new-password boxes as the result
 * says.
 */
#include "app/settings/RecoverPasswordPage.h"

#include "ui_RecoverPasswordPage.h"

#include "app/UserStore.h"
#include "app/settings/AccountBoxes.h"
#include "ui/ControlNames.h"

namespace ostrel {

RecoverPasswordPage::RecoverPasswordPage(QWidget* parent) : QWidget(parent), m_ui(std::make_unique<Ui::RecoverPasswordPage>())
{
    m_ui->setupUi(this);
    nameForm(this);
    connect(m_ui->超级按钮12, &QPushButton::clicked, this, &RecoverPasswordPage::confirm);
}

RecoverPasswordPage::~RecoverPasswordPage() = default;

void RecoverPasswordPage::confirm()
{
    UserStore store;
    const UserResult r = store.recoverPassword(boxText(m_ui->编辑框10), boxText(m_ui->编辑框11), boxText(m_ui->编辑框12),
                                               boxText(m_ui->编辑框13), boxText(m_ui->编辑框14));
    showUserOutcome(window(), r);
    if (r.markRepeat) markRepeat(m_ui->编辑框14);
    // Focus values other than the two new-password boxes move nothing.
    if (r.focus == UserField::NewPassword) m_ui->编辑框13->setFocus();
    if (r.focus == UserField::RepeatNewPassword) m_ui->编辑框14->setFocus();
}

} // namespace ostrel
