/*
 * Shows the modal input box and the file dialogs, each first offered to the scripted-dialog queue:
 * when that takes the call, its recorded answer returns and nothing appears on screen.
 * runFileDialog serves both the open and the save dialog, which differ only in accept mode,
 * overwrite confirmation and default suffix. qtNameFilters turns the "|"-separated filter text
 * into QFileDialog name filters. chooseWorkbook and settleCompensationSettings wrap these for a
 * compensation import.
 */
#include "ui/Dialogs.h"

#include "ui/Text.h"
#include "ui/Workbench.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>

namespace ostrel {

std::optional<QString> inputBox(QWidget* parent, const QString& prompt, const QString& caption,
                                const QString& initialText, bool password)
{
    std::optional<QString> answer;
    // When scripted, answer holds the queued reply, nullopt standing for a cancel.
    if (detail::scriptedInput(ShownInput{prompt, caption, initialText, password, std::nullopt}, answer))
        return answer;

    QInputDialog box(parent);
    box.setInputMode(QInputDialog::TextInput);
    box.setWindowTitle(caption);
    // CRLF becomes LF so each line break in the prompt is shown once.
    box.setLabelText(QString(prompt).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    box.setTextValue(initialText);
    box.setTextEchoMode(password ? QLineEdit::Password : QLineEdit::Normal);
    box.setOkButtonText(QStringLiteral("确定"));
    box.setCancelButtonText(QStringLiteral("取消"));
    box.setAccessibleName(caption);
    if (auto* edit = box.findChild<QLineEdit*>()) {
        edit->setAccessibleName(prompt);
        edit->setAccessibleDescription(caption);
    }
    // A cancel gives nullopt, so the caller can tell it from accepted empty text.
    if (box.exec() != QDialog::Accepted) return std::nullopt;
    return box.textValue();
}

QStringList qtNameFilters(const QString& filter)
{
    QStringList result;
    const QStringList parts = filter.split(QLatin1Char('|'));
    // Reads pairs; a trailing description without a pattern is dropped. Example:
    // "A|*.xls;*.xlsx|B|*.*" gives "A (*.xls *.xlsx)" and "B (*)".
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& p : patterns) {
            p = p.trimmed();
            if (p == QLatin1String("*.*")) p = QStringLiteral("*");
        }
        result << parts[i] + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return result;
}

namespace {

QString runFileDialog(QWidget* parent, FileDialogKind kind, const QString& title, const QString& filter,
                      const QString& defaultExtension, const QString& initialPath)
{
    QString answer;
    if (detail::scriptedFile(ShownFileDialog{kind, title, filter, defaultExtension, initialPath, QString()}, answer))
        return answer;

    QFileDialog dialog(parent, title, initialPath);
    dialog.setNameFilters(qtNameFilters(filter));
    if (kind == FileDialogKind::Open) {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        // AnyFile lets the open dialog accept a name that does not exist.
        dialog.setFileMode(QFileDialog::AnyFile);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // The caller asks before replacing, as exportLists does.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
        dialog.setDefaultSuffix(defaultExtension);
    }
    if (dialog.exec() != QDialog::Accepted) return QString();
    const QStringList chosen = dialog.selectedFiles();
    return chosen.isEmpty() ? QString() : chosen.front();
}

} // namespace

QString openFileDialog(QWidget* parent, const QString& title, const QString& filter, const QString& initialPath)
{
    return runFileDialog(parent, FileDialogKind::Open, title, filter, QString(), initialPath);
}

QString saveFileDialog(QWidget* parent, const QString& title, const QString& filter,
                       const QString& defaultExtension, const QString& initialPath)
{
    return runFileDialog(parent, FileDialogKind::Save, title, filter, defaultExtension, initialPath);
}

std::string chooseWorkbook(QWidget* owner, const std::string& title, const std::string& filter)
{
    // The chosen path in UTF-8; empty text when the dialog was cancelled.
    return utf8(openFileDialog(owner, q(title), q(filter)));
}

bool settleCompensationSettings(QWidget* owner, WindowRegistry& windows, const std::string& question)
{
    // Any answer but Yes returns false without opening the settings.
    if (messageBox(owner, q(question), q("错误"), MsgButtons::YesNo) != MsgAnswer::Yes) return false;
    windows.openSettings(owner, SettingsPage::Compensation);
    return true;
}

} // namespace ostrel
