#pragma once
// A window as a screen reader meets it: the walk of its accessibility tree that the window tests
// share.  A label speaks what it shows now, a picture speaks the word it stands for, a combo box
// the item on screen (also after a change of item), and every control a person uses carries its
// words as accessible name and its form name as description.
#include "ui/ControlNames.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTabWidget>
#include <QTextEdit>
#include <QWidget>

namespace ostrel::test {

// A control a person uses; its accessible name and description are checked.
inline bool isControl(const QWidget* w)
{
    if (qobject_cast<const QHeaderView*>(w)) return false;
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w) ||
           qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
           qobject_cast<const QAbstractItemView*>(w) || qobject_cast<const QPlainTextEdit*>(w) ||
           qobject_cast<const QTextEdit*>(w) || qobject_cast<const QTabWidget*>(w) ||
           // a chart and a PDF page: a reader takes them as one thing each
           w->inherits("QGraphicsView") || w->inherits("QPdfView");
}

// A control whose child widgets are its own parts (a combo box's line edit, a date box's editor,
// a list's viewport), not controls of their own.
inline bool hasParts(const QWidget* w) { return isControl(w) && !qobject_cast<const QTabWidget*>(w); }

inline bool isPicture(const QLabel* label) { return label->text().isEmpty() && !label->pixmap().isNull(); }

// Controls of `window` a person can reach now: visible, enabled, not a part of another control and
// not one of Qt's own pieces.
inline QList<QWidget*> usableControls(QWidget* window)
{
    QList<QWidget*> found;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (w->isWindow() || !w->isVisible() || !w->isEnabled() || !isControl(w)) continue;
        if (w->objectName().startsWith(QLatin1String("qt_"))) continue;
        bool part = false;
        for (QWidget* up = w->parentWidget(); up && up != window && !part; up = up->parentWidget())
            part = hasParts(up) || up->isWindow();
        if (!part) found << w;
    }
    return found;
}

// The widgets a screen reader reaches from `face`, down to the controls (not into their parts).
inline void reach(QAccessibleInterface* face, QSet<const QWidget*>& reached)
{
    for (int i = 0; i < face->childCount(); ++i) {
        QAccessibleInterface* child = face->child(i);
        auto* w = child ? qobject_cast<QWidget*>(child->object()) : nullptr;
        if (!w || w->isWindow() || reached.contains(w)) continue;
        reached.insert(w);
        if (!hasParts(w)) reach(child, reached);
    }
}

inline QString spokenName(const QWidget* w)
{
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(const_cast<QWidget*>(w));
    return face ? face->text(QAccessible::Name) : QString();
}

// What a reader hears from a combo box that is wrong for the item on screen: empty when its value
// (and its name, unless that is its label words) and the selected item of its list are that item.
inline QString itemOnScreenFault(QComboBox* combo)
{
    if (combo->currentIndex() < 0) return {};
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(combo);
    if (!face) return QStringLiteral("no accessible interface");
    const QString shown = combo->currentText();
    const auto quote = [](const QString& text) { return QLatin1Char('"') + text + QLatin1Char('"'); };
    const QString value = face->text(QAccessible::Value);
    if (value != shown) return QLatin1String("value ") + quote(value) + QLatin1String(" while ") + quote(shown) + QLatin1String(" is on screen");
    const QString name = face->text(QAccessible::Name);
    if (name != shown && name != combo->accessibleName())
        return QLatin1String("name ") + quote(name) + QLatin1String(" while ") + quote(shown) + QLatin1String(" is on screen");
    QStringList selected;
    for (int i = 0; i < face->childCount(); ++i) {
        QAccessibleInterface* list = face->child(i);
        if (!list || !list->tableInterface()) continue;
        for (QAccessibleInterface* cell : list->tableInterface()->selectedCells()) selected << cell->text(QAccessible::Name);
    }
    if (selected != QStringList{shown})
        return QLatin1String("selected item ") + quote(selected.join(QLatin1String("\", \""))) + QLatin1String(" while ") +
               quote(shown) + QLatin1String(" is on screen");
    return {};
}

// The combo-box faults of `window` as it is and after a change of item: each box with two items
// or more is moved to the next item and back.
inline QStringList comboBoxFaults(QWidget* window)
{
    QStringList faults;
    for (QWidget* w : usableControls(window)) {
        auto* combo = qobject_cast<QComboBox*>(w);
        if (!combo) continue;
        QString fault = itemOnScreenFault(combo);
        const int was = combo->currentIndex();
        if (fault.isEmpty() && combo->count() >= 2) {
            combo->setCurrentIndex(was + 1 < combo->count() ? was + 1 : 0);
            fault = itemOnScreenFault(combo);
            if (!fault.isEmpty()) fault += QLatin1String(", after a change of item");
            combo->setCurrentIndex(was);
            if (fault.isEmpty()) fault = itemOnScreenFault(combo);
        }
        if (!fault.isEmpty()) faults << combo->objectName() + QLatin1String(": ") + fault;
    }
    return faults;
}

// What a screen reader gets wrong in `window` now, one line a control: "<control>: <fault>".
inline QStringList accessibilityFaults(QWidget* window)
{
    QStringList faults;
    for (const QString& label : labelsNotSpeakingTheirText(window))
        faults << label + QLatin1String(": a label not speaking what it shows");

    QSet<const QWidget*> reached;
    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(window);
    if (!root) return faults << QStringLiteral("window: no accessible interface");
    reach(root, reached);

    for (QWidget* w : usableControls(window)) {
        const QString name = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
        if (w->objectName().isEmpty()) faults << name + QLatin1String(": no form name");
        if (w->accessibleName().isEmpty()) faults << name + QLatin1String(": no accessible name");
        if (w->accessibleDescription() != w->objectName())
            faults << name + QLatin1String(": accessible description \"") + w->accessibleDescription() +
                          QLatin1String("\" is not the form name");
        if (!reached.contains(w)) faults << name + QLatin1String(": not in the accessibility tree");
    }
    faults << comboBoxFaults(window);
    for (QLabel* label : window->findChildren<QLabel*>()) {
        if (!label->isVisible() || !isPicture(label)) continue;
        if (spokenName(label).isEmpty()) faults << label->objectName() + QLatin1String(": a picture with no words");
        if (label->accessibleDescription() != label->objectName())
            faults << label->objectName() + QLatin1String(": picture's description is not its form name");
    }
    return faults;
}

// The faults of the window as it is now, then those new on every tab of every tab box it
// shows, each line led by where it was seen.  A fault already in `seen` (a case that looks at
// the window again passes the same set) is not named again.
inline QStringList faultsOnEveryTab(QWidget* window, const QString& where, QSet<QString>& seen)
{
    QStringList faults;
    auto note = [&faults, &seen, window](const QString& at) {
        for (const QString& fault : accessibilityFaults(window))
            if (!seen.contains(fault)) {
                seen.insert(fault);
                faults << at + QLatin1String(": ") + fault;
            }
    };
    note(where);
    for (QTabWidget* tabs : window->findChildren<QTabWidget*>()) {
        if (!tabs->isVisible()) continue;
        const int was = tabs->currentIndex();
        for (int i = 0; i < tabs->count(); ++i) {
            if (i == was) continue;
            tabs->setCurrentIndex(i);
            note(where + QLatin1String(", tab \"") + tabs->tabText(i) + QLatin1Char('"'));
        }
        tabs->setCurrentIndex(was);
    }
    return faults;
}

inline QStringList faultsOnEveryTab(QWidget* window, const QString& where, QSet<QString>&& seen = {})
{
    return faultsOnEveryTab(window, where, seen);
}

// The control tree of `window` as text, one widget a line, indented by depth: class, form name,
// accessible name and description, what it shows, shown/enabled and place.  Two builds of a window
// that look and speak the same give the same text.  Qt's own pieces (tab stacks, viewports, scroll
// bars), whose place follows the layout's timing, are not written, but the form's widgets inside
// them are (the pages of a tab box, the contents of a scroll area).
inline QString shownText(const QWidget* w)
{
    if (auto* label = qobject_cast<const QLabel*>(w)) return label->text();
    if (auto* button = qobject_cast<const QAbstractButton*>(w))
        return button->text() + QLatin1String(!button->isCheckable() ? "" : button->isChecked() ? " [on]" : " [off]");
    if (auto* edit = qobject_cast<const QLineEdit*>(w)) return edit->text();
    if (auto* combo = qobject_cast<const QComboBox*>(w)) return combo->currentText();
    if (auto* memo = qobject_cast<const QPlainTextEdit*>(w)) return memo->toPlainText();
    if (auto* rich = qobject_cast<const QTextEdit*>(w)) return rich->toPlainText();
    if (auto* spin = qobject_cast<const QAbstractSpinBox*>(w)) return spin->text();
    if (auto* tabs = qobject_cast<const QTabWidget*>(w)) {
        QStringList names;
        for (int i = 0; i < tabs->count(); ++i) names << tabs->tabText(i);
        return names.join(QLatin1Char('|')) + QLatin1String(" @") + QString::number(tabs->currentIndex());
    }
    return {};
}

inline void controlTree(const QWidget* w, int depth, QString& out, bool written = true)
{
    if (written)
        out += QString(depth * 2, QLatin1Char(' ')) + QLatin1String(w->metaObject()->className()) + QLatin1Char(' ') +
               w->objectName() + QLatin1String(" name=\"") + w->accessibleName() + QLatin1String("\" description=\"") +
               w->accessibleDescription() + QLatin1String("\" shows=\"") + shownText(w) + QLatin1String("\" ") +
               QLatin1String(w->isVisible() ? "shown" : "hidden") + QLatin1String(w->isEnabled() ? " enabled " : " disabled ") +
               QStringLiteral("%1,%2 %3x%4\n").arg(w->x()).arg(w->y()).arg(w->width()).arg(w->height());
    for (const QObject* c : w->children()) {
        auto* child = qobject_cast<const QWidget*>(c);
        if (!child || child->isWindow() || qobject_cast<const QScrollBar*>(child)) continue;
        const bool qtPiece = child->objectName().startsWith(QLatin1String("qt_"));
        controlTree(child, qtPiece ? depth : depth + 1, out, !qtPiece);
    }
}

inline QString controlTree(const QWidget* window)
{
    QString out;
    controlTree(window, 0, out);
    return out;
}

} // namespace ostrel::test
