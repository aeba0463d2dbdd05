/*
 * Draws a drop shadow as a separate frameless, click-through top-level window that follows its
 * owner. setWindowShadow makes one shadow per owner and keeps it in a dynamic property on the
 * owner, which windowShadow reads back. Each move, resize, show, hide or state change of the owner
 * calls place, which sizes, masks and repaints the shadow.
 */
#include "app/WindowShadow.h"

#include "app/Pictures.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariant>

namespace ostrel {
namespace {

// Dynamic property names: the first two are set on the owner, and the colour and size are set on
// the shadow itself.
constexpr const char* kShadowProperty = "Halvex.WndShadow";
constexpr const char* kProcProperty = "Halvex.WndShadow.Proc";
constexpr const char* kColourProperty = "Halvex.WndShadow.Color";
constexpr const char* kSizeProperty = "Halvex.WndShadow.Size";

} // namespace

QWidget* windowShadow(QWidget* owner)
{
    if (!owner) return nullptr;
    // Null when the property is unset or holds something other than a widget.
    return qobject_cast<QWidget*>(owner->property(kShadowProperty).value<QObject*>());
}

WindowShadow::WindowShadow(QWidget* owner, const QColor& colour, int size)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowTransparentForInput |
                           Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint),
      m_owner(owner), m_colour(colour), m_size(size)
{
    setObjectName("Halvex.Shadow");
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setEnabled(false);
    // Black is stored as 0, and any other colour as its RGB without alpha; pure red, for example,
    // gives 0xFF0000.
    setProperty(kColourProperty, colour == Qt::black ? 0 : int(colour.rgb() & 0xFFFFFF));
    setProperty(kSizeProperty, size);
    owner->installEventFilter(this);
    // A shadow whose owner is destroyed deletes itself on a later pass of the event loop.
    connect(owner, &QObject::destroyed, this, &QObject::deleteLater);
}

void WindowShadow::place()
{
    const Qt::WindowStates st = m_owner->windowState();
    if (m_owner->isVisible() && !(st & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen))) {
        // A 400×300 frame at (100,100) with size 5 gives a 410×310 shadow at (95,95).
        setGeometry(m_owner->frameGeometry().adjusted(-m_size, -m_size, m_size, m_size));
        // Only the ring around the owner belongs to the shadow window.  Without a compositing
        // window manager its translucent pixels show as opaque, and a full rectangle stacked
        // above the owner would hide the owner completely.
        setMask(QRegion(rect()).subtracted(QRegion(rect().adjusted(m_size, m_size, -m_size, -m_size))));
        if (!isVisible()) show();
        update();
    } else {
        hide();
    }
}

bool WindowShadow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_owner) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::WindowStateChange:
            place();
            break;
        default:
            break;
        }
    }
    // The owner's events are only watched, never consumed, because the base filter lets them
    // through.
    return QObject::eventFilter(watched, event);
}

void WindowShadow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Source mode wipes the previous frame to full transparency, and drawing then goes back to
    // normal blending.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(rect(), Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    const int s = m_size;
    const QRect inner = rect().adjusted(s, s, -s, -s);
    // Only black at size 5 or 10 has a stored image; every other colour or size gets the drawn
    // outlines.
    if (m_colour == Qt::black && (s == 5 || s == 10)) {
        // The stored image as a nine-patch: corners as they are, edges stretched.
        const QImage& img = pictures::blackShadow(s);
        const int w = width(), h = height();
        // Corners are read at offsets 0 and s+1 of the image, and each edge stretches the
        // one-pixel row or column at offset s.
        p.drawImage(QRect(0, 0, s, s), img, QRect(0, 0, s, s));
        p.drawImage(QRect(w - s, 0, s, s), img, QRect(s + 1, 0, s, s));
        p.drawImage(QRect(0, h - s, s, s), img, QRect(0, s + 1, s, s));
        p.drawImage(QRect(w - s, h - s, s, s), img, QRect(s + 1, s + 1, s, s));
        p.drawImage(QRect(s, 0, w - 2 * s, s), img, QRect(s, 0, 1, s));
        p.drawImage(QRect(s, h - s, w - 2 * s, s), img, QRect(s, s + 1, 1, s));
        p.drawImage(QRect(0, s, s, h - 2 * s), img, QRect(0, s, s, 1));
        p.drawImage(QRect(w - s, s, s, h - 2 * s), img, QRect(s + 1, s, s, 1));
        return;
    }
    // Nested one-pixel rounded outlines, opacity rising from the outermost inwards.
    p.setRenderHint(QPainter::Antialiasing);
    // The clip keeps the outlines off the owner's area, as the mask in place does for the whole
    // window.
    p.setClipRegion(QRegion(rect()).subtracted(QRegion(inner)));
    // Outline i gets alpha step*(i+1). Size 5 gives 20, 40 and so on up to 100 at the innermost;
    // size 10 gives 15 up to 150.
    const double step = (s >= 9 ? 150.0 : 100.0) / s;
    for (int i = 0; i < s; ++i) {
        QColor c = m_colour;
        c.setAlpha(qBound(0, int(step * (i + 1)), 255));
        p.setPen(QPen(c, 1));
        p.setBrush(Qt::NoBrush);
        // The half-pixel inset centres the one-pixel pen on pixel ring i, and the corner radius
        // shrinks by one per ring.
        const QRectF r = QRectF(rect()).adjusted(i + 0.5, i + 0.5, -i - 0.5, -i - 0.5);
        p.drawRoundedRect(r, s - i, s - i);
    }
}

void setWindowShadow(QWidget* owner, const QColor& colour, int size, bool on)
{
    if (!owner) return;
    auto* shadow = qobject_cast<WindowShadow*>(windowShadow(owner));
    // Off deletes the shadow and clears both owner properties, so a later call with on builds a
    // new one.
    if (!on) {
        if (shadow) {
            owner->removeEventFilter(shadow);
            delete shadow;
        }
        owner->setProperty(kShadowProperty, QVariant());
        owner->setProperty(kProcProperty, QVariant());
        return;
    }
    // An existing shadow keeps the colour and size it was built with; only a new shadow takes
    // these arguments, with a size of 0 or below meaning 5.
    if (!shadow) {
        shadow = new WindowShadow(owner, colour, size > 0 ? size : 5);
        owner->setProperty(kShadowProperty, QVariant::fromValue<QObject*>(shadow));
        owner->setProperty(kProcProperty, true);
    }
    shadow->place();
}

} // namespace ostrel
