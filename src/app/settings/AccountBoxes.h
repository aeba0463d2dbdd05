#pragma once
// What the account pages of the settings window (and the login window) share: their boxes' text
// for the user table, the yellow of a repeated password that does not match, and the box that
// shows what the user table said.
#include "app/UserStore.h"
#include "ui/MessageBox.h"
#include "ui/Text.h"

#include <QColor>
#include <QLineEdit>
#include <QPalette>

#include <string>

namespace ostrel {

inline std::string boxText(const QLineEdit* box) { return utf8(box->text()); }

inline void markRepeat(QLineEdit* box)
{
    QPalette pal = box->palette();
    pal.setColor(QPalette::Base, QColor(216, 216, 0));
    box->setPalette(pal);
}

// Shows the outcome's message, if any, in a box owned by `owner`.
inline void showUserOutcome(QWidget* owner, const UserResult& outcome)
{
    if (outcome.message.empty()) return;
    const MsgIcon icon = outcome.icon == UserResult::Icon::Warning ? MsgIcon::Warning
                         : outcome.icon == UserResult::Icon::Error ? MsgIcon::Error
                                                                    : MsgIcon::None;
    messageBox(owner, q(outcome.message), q(outcome.caption), MsgButtons::Ok, icon);
}

} // namespace ostrel
