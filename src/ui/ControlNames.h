#pragma once
// Every control keeps its form name as its object name, carries its label words as its accessible
// name and its form name as its accessible description: tests, screen readers and automation all
// find it that way.
#include <QString>

namespace ostrel {

template <class W> W* tagged(W* widget, const QString& formName, const QString& accessibleName)
{
    widget->setObjectName(formName);
    widget->setAccessibleName(accessibleName);
    widget->setAccessibleDescription(formName);
    return widget;
}

} // namespace ostrel
