#pragma once
// Keys the windows handle themselves.
#include <QEvent>
#include <QKeyEvent>

namespace ostrel {

// A key press or release of Return or the keypad's Enter.
inline bool isEnterKey(const QEvent* event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
    const int key = static_cast<const QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace ostrel
