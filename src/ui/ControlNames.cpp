#include "ui/ControlNames.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QComboBox>
#include <QItemSelectionModel>

namespace ostrel {
namespace {

// The item on screen becomes the selected item of the box's list (Qt moves that selection only
// when the list pops up) and the accessibility layer hears of the change: of the value, and of
// the name, which on this platform is the item on screen.
void tellItemOnScreen(QComboBox* combo)
{
    if (QItemSelectionModel* selection = combo->view() ? combo->view()->selectionModel() : nullptr) {
        const QModelIndex item = combo->model()->index(combo->currentIndex(), combo->modelColumn(), combo->rootModelIndex());
        if (item.isValid())
            selection->setCurrentIndex(item, QItemSelectionModel::ClearAndSelect);
        else
            selection->clear();
    }
    QAccessibleEvent named(combo, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&named);
    QAccessibleValueChangeEvent value(combo, combo->currentText());
    QAccessible::updateAccessibility(&value);
}

} // namespace

void followItemOnScreen(QComboBox* combo)
{
    static const char* const kFollowing = "ostrelFollowsItemOnScreen";
    if (combo->property(kFollowing).toBool()) return;
    combo->setProperty(kFollowing, true);
    QObject::connect(combo, &QComboBox::currentIndexChanged, combo, [combo] { tellItemOnScreen(combo); });
    tellItemOnScreen(combo);
}

void nameForm(QWidget* root)
{
    const auto children = root->findChildren<QWidget*>();
    for (QWidget* w : children) {
        const QString name = w->objectName();
        if (name.isEmpty() || name.startsWith(QLatin1String("qt_"))) continue;
        if (w->accessibleDescription().isEmpty()) w->setAccessibleDescription(name);
        if (auto* combo = qobject_cast<QComboBox*>(w)) followItemOnScreen(combo);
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
