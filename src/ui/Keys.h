#pragma once
// Keys the windows handle themselves.
#include <QEvent>
#include <QKeyEvent>

namespace ostrel {

// Return or the keypad's Enter.
inline bool isEnterKey(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

// A key press or release of Return or the keypad's Enter.
inline bool isEnterKey(const QEvent* event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
    return isEnterKey(static_cast<const QKeyEvent*>(event)->key());
}

} // namespace ostrel
