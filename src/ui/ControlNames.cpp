#include "ui/ControlNames.h"

#include <QAccessible>

namespace ostrel {

void nameForm(QWidget* root)
{
    const auto children = root->findChildren<QWidget*>();
    for (QWidget* w : children) {
        const QString name = w->objectName();
        if (name.isEmpty() || name.startsWith(QLatin1String("qt_"))) continue;
        if (w->accessibleDescription().isEmpty()) w->setAccessibleDescription(name);
        // A picture keeps the word it stands for (namePicture); a label with text speaks it.
        if (auto* label = qobject_cast<QLabel*>(w)) {
            const bool picture = label->text().isEmpty() && !label->pixmap().isNull();
            if (!picture) label->setAccessibleName(QString());
        }
    }
}

QStringList labelsNotSpeakingTheirText(const QWidget* root)
{
    QStringList wrong;
    auto check = [&wrong](const QLabel* label) {
        // A picture shows no text: it speaks nothing or the word it stands for (namePicture).
        if (label->text().isEmpty() && (label->accessibleName().isEmpty() || !label->pixmap().isNull())) return;
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(const_cast<QLabel*>(label));
        const QString spoken = face ? face->text(QAccessible::Name) : label->accessibleName();
        // A fixed name is wrong unless it is the very text; an empty one lets the text be spoken.
        const bool fixedElsewhere = !label->accessibleName().isEmpty() && label->accessibleName() != label->text();
        if (fixedElsewhere || spoken.isEmpty() != label->text().isEmpty())
            wrong << label->objectName() + QLatin1String(": \"") + spoken + QLatin1String("\" / \"") + label->text() + QLatin1Char('"');
    };
    if (auto* self = qobject_cast<const QLabel*>(root)) check(self);
    for (const QLabel* label : root->findChildren<QLabel*>()) check(label);
    return wrong;
}

} // namespace ostrel
