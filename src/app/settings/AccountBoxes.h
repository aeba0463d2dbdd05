#pragma once
// What the account pages of the settings window share: their boxes' text for the user table, and
// the yellow of a repeated password that does not match.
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

} // namespace ostrel
