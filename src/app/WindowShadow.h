#pragma once
// A drop shadow around a window: a separate click-through translucent window that follows its
// owner (moves, resizes, shows, hides) and hides while the owner is maximised or minimised.
#include <QColor>
#include <QWidget>

namespace ostrel {

// Adds (on) or removes (off) the shadow of `owner`.  `size` 0 means 5.
void setWindowShadow(QWidget* owner, const QColor& colour, int size, bool on);
// The shadow window of `owner`, null when it has none.
QWidget* windowShadow(QWidget* owner);

class WindowShadow : public QWidget {
    Q_OBJECT
public:
    WindowShadow(QWidget* owner, const QColor& colour, int size);
    void place();
    QColor colour() const { return m_colour; }
    int shadowSize() const { return m_size; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* m_owner;
    QColor m_colour;
    int m_size;
};

} // namespace ostrel
