/*
 * Switches the whole application between the system look and three coloured looks. The first
 * applyStyle records the style name and palette in use before anything changes, so Plain can
 * restore them later. A coloured look switches to Fusion and installs a palette built from that
 * look's Scheme. g_current keeps the last choice for currentStyle.
 */
#include "ui/Styles.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>

#include <optional>

namespace ostrel {
namespace {

// Stored once and never replaced, so repeated switches return to the starting look rather than to
// an earlier coloured one.
struct SystemLook {
    QString styleName;
    QPalette palette;
};

// The look the program started with, taken before the first change.
std::optional<SystemLook> g_system;
VisualStyle g_current = VisualStyle::Plain;

void rememberSystemLook()
{
    if (!g_system) g_system = SystemLook{QApplication::style()->name(), QApplication::palette()};
}

struct Scheme {
    // Base colours of one look; buildPalette derives Midlight, Shadow, LinkVisited and the
    // disabled colours from them.
    QColor window, button, base, alternateBase, highlight, light, mid, dark, tooltip;
};

Scheme schemeOf(VisualStyle style)
{
    switch (style) {
    case VisualStyle::Blue:
        return {QColor(0xDB, 0xE7, 0xF6), QColor(0xC3, 0xD8, 0xF1), QColor(0xFF, 0xFF, 0xFF), QColor(0xEE, 0xF4, 0xFC),
                QColor(0x1F, 0x5F, 0xB4), QColor(0xF4, 0xF8, 0xFD), QColor(0x9D, 0xB9, 0xDE), QColor(0x5C, 0x7E, 0xAD),
                QColor(0xF2, 0xF7, 0xFF)};
    case VisualStyle::Green:
        return {QColor(0xE0, 0xF0, 0xDC), QColor(0xC6, 0xE3, 0xBE), QColor(0xFF, 0xFF, 0xFF), QColor(0xF0, 0xF8, 0xEE),
                QColor(0x2E, 0x7D, 0x32), QColor(0xF5, 0xFB, 0xF3), QColor(0xA0, 0xC8, 0x96), QColor(0x5E, 0x8C, 0x55),
                QColor(0xF4, 0xFB, 0xF1)};
    case VisualStyle::Silver:
        return {QColor(0xE4, 0xE6, 0xEA), QColor(0xD2, 0xD5, 0xDB), QColor(0xFF, 0xFF, 0xFF), QColor(0xF2, 0xF3, 0xF5),
                QColor(0x50, 0x5A, 0x68), QColor(0xF7, 0xF8, 0xF9), QColor(0xA9, 0xAE, 0xB7), QColor(0x6E, 0x75, 0x80),
                QColor(0xF8, 0xF8, 0xFA)};
    case VisualStyle::Plain: break;
    }
    // Plain has no scheme; its default-constructed colours go unused, since both callers handle
    // Plain before reaching buildPalette.
    return {};
}

QPalette buildPalette(const Scheme& s)
{
    const QColor text(0x1A, 0x1A, 0x1A);
    const QColor disabledText(0x80, 0x80, 0x80);
    QPalette p;
    p.setColor(QPalette::Window, s.window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, s.base);
    p.setColor(QPalette::AlternateBase, s.alternateBase);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, s.button);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Highlight, s.highlight);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Light, s.light);
    // darker(105) divides the brightness by 1.05, so Midlight sits just below Light; Shadow uses
    // 160 for a much deeper tone of Dark.
    p.setColor(QPalette::Midlight, s.light.darker(105));
    p.setColor(QPalette::Mid, s.mid);
    p.setColor(QPalette::Dark, s.dark);
    p.setColor(QPalette::Shadow, s.dark.darker(160));
    p.setColor(QPalette::ToolTipBase, s.tooltip);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, disabledText);
    p.setColor(QPalette::Link, s.highlight);
    p.setColor(QPalette::LinkVisited, s.highlight.darker(130));
    // Only the Disabled group is overridden here, so greyed-out text and highlight differ from the
    // active ones while the other roles stay shared.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabledText);
    p.setColor(QPalette::Disabled, QPalette::Highlight, s.mid);
    return p;
}

} // namespace

QPalette stylePalette(VisualStyle style)
{
    if (style == VisualStyle::Plain) {
        // Before any applyStyle, no system look is stored yet, so the application's current
        // palette stands in for it.
        if (g_system) return g_system->palette;
        return QApplication::palette();
    }
    return buildPalette(schemeOf(style));
}

void applyStyle(int style)
{
    rememberSystemLook();
    // Values outside 1 to 3 fall back to Plain: 2 gives Green, while 0, 4 or -1 give Plain.
    const VisualStyle chosen = (style >= 1 && style <= 3) ? static_cast<VisualStyle>(style) : VisualStyle::Plain;
    if (chosen == VisualStyle::Plain) {
        // rememberSystemLook above guarantees g_system is set. The style is reset only when it has
        // changed, which skips a needless restyle of every widget.
        if (QApplication::style()->name() != g_system->styleName) QApplication::setStyle(g_system->styleName);
        QApplication::setPalette(g_system->palette);
    } else {
        // Fusion draws every control from the palette, so the colours reach all of them.
        if (QApplication::style()->name().compare(QStringLiteral("fusion"), Qt::CaseInsensitive) != 0)
            QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QApplication::setPalette(buildPalette(schemeOf(chosen)));
    }
    // Stored after the switch, so currentStyle reports Plain for any out-of-range number passed
    // in.
    g_current = chosen;
}

VisualStyle currentStyle() { return g_current; }

} // namespace ostrel
