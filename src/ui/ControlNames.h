#pragma once
// Every control keeps its form name as its object name, carries its label words as its accessible
// name and its form name as its accessible description: tests, screen readers and automation all
// find it that way.  A label is the exception: it never carries fixed words, so the accessibility
// layer speaks what it shows now ("2个", a status line, the doctor's name) and not what it showed
// when the window was built.
#include <QLabel>
#include <QString>
#include <QStringList>

#include <type_traits>

class QComboBox;

namespace ostrel {

// A combo box speaks the item on screen as its value and selected item, and the accessibility
// layer is told at each change of item.  nameForm and tagged do it for the boxes they name.
void followItemOnScreen(QComboBox* combo);

template <class W> W* tagged(W* widget, const QString& formName, const QString& accessibleName)
{
    widget->setObjectName(formName);
    if constexpr (!std::is_base_of_v<QLabel, W>) widget->setAccessibleName(accessibleName);
    widget->setAccessibleDescription(formName);
    if constexpr (std::is_base_of_v<QComboBox, W>) followItemOnScreen(widget);
    return widget;
}

// A label that shows a picture and no text speaks the word the picture stands for ("登录",
// the product's name under a logo).  Call it after nameForm.
inline QLabel* namePicture(QLabel* label, const QString& words)
{
    label->setAccessibleName(words);
    if (label->accessibleDescription().isEmpty()) label->setAccessibleDescription(label->objectName());
    return label;
}

// After a Designer form's setupUi: every named control under `root` gets its form name as its
// accessible description, labels lose any fixed accessible name (they speak their text) and
// combo boxes speak the item on screen as value and selected item, told at each change of item.
void nameForm(QWidget* root);

// The labels under `root` (object names) whose accessible name is not what they show: empty when
// every label speaks its current text.
QStringList labelsNotSpeakingTheirText(const QWidget* root);

} // namespace ostrel
