#pragma once
// Message boxes with an exact caption, button set and icon, and a scripted mode for tests: while a
// ScriptedDialogs object lives, no box, input box or file dialog is shown; each one is recorded and
// answered from the queue the test filled beforehand, so nothing modal ever blocks.
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

namespace ostrel {

enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore };
// Warning is the exclamation icon, Error the stop icon.
enum class MsgIcon { None, Information, Question, Warning, Error };
enum class MsgAnswer { Ok, Cancel, Yes, No, Retry, Abort, Ignore };

// Shows a modal message box owned by `parent` (may be null) and returns the button pressed.
// An empty caption shows the default caption ("信息：" unless setDefaultCaption changed it).
// Closing the box without a button gives Cancel where the box has one, No for Yes/No, else Ok.
// From a worker thread the box is shown on the UI thread and the call waits for the answer, so
// the UI thread must never wait for such a worker.
MsgAnswer messageBox(QWidget* parent, const QString& text, const QString& caption = QString(),
                     MsgButtons buttons = MsgButtons::Ok, MsgIcon icon = MsgIcon::None);
inline MsgAnswer messageBox(const QString& text, const QString& caption = QString(),
                            MsgButtons buttons = MsgButtons::Ok, MsgIcon icon = MsgIcon::None)
{
    return messageBox(nullptr, text, caption, buttons, icon);
}

// The caption used when a message gives none.  The updater sets it to the empty text.
void setDefaultCaption(const QString& caption);
QString defaultCaption();

// Texts of the buttons, as the user sees them ("确定", "取消", "是(&Y)", ...).
QString buttonText(MsgAnswer button);

// --- Scripted mode --------------------------------------------------------------------------

struct ShownMessage {
    QString text;
    QString caption;            // as shown (the default caption filled in)
    MsgButtons buttons = MsgButtons::Ok;
    MsgIcon icon = MsgIcon::None;
    QPointer<QWidget> owner;    // the parent passed in; null when none (or since destroyed)
    bool hadOwner = false;      // whether a parent was passed at all
    MsgAnswer answer = MsgAnswer::Ok;
};

struct ShownInput {
    QString prompt;
    QString caption;
    QString initialText;
    bool password = false;
    std::optional<QString> answer;   // nullopt: cancelled
};

enum class FileDialogKind { Open, Save };

struct ShownFileDialog {
    FileDialogKind kind = FileDialogKind::Open;
    QString title;
    QString filter;             // as passed: "description|pattern|description|pattern"
    QString defaultExtension;   // save dialogs
    QString initialPath;
    QString answer;             // empty: cancelled
};

// While an object of this type lives, every message box, input box and file dialog is recorded
// and answered from the queues below instead of being shown.  An empty queue answers with the
// first button of a message box (Ok, Yes, Retry or Abort), cancels an input box and cancels a
// file dialog.  Objects alive at the same time share one script; when the last one goes, scripted
// mode ends and everything recorded or queued is dropped.
class ScriptedDialogs {
public:
    ScriptedDialogs();
    ~ScriptedDialogs();
    ScriptedDialogs(const ScriptedDialogs&) = delete;
    ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;

    static bool active();

    // Next answers, taken in the order queued.
    void answer(MsgAnswer button);
    void answerInput(std::optional<QString> text);     // nullopt cancels
    void answerFile(const QString& path);              // empty cancels

    // Everything shown since the start (or the last clear), oldest first.
    std::vector<ShownMessage> messages() const;
    std::vector<ShownInput> inputs() const;
    std::vector<ShownFileDialog> fileDialogs() const;
    // The last message shown; a default ShownMessage with empty text when none.
    ShownMessage lastMessage() const;
    // Answers still queued and not consumed.
    int pendingAnswers() const;
    void clear();
};

namespace detail {
// Used by the dialog helpers of ui/Dialogs.h.
bool scriptedInput(const ShownInput& shown, std::optional<QString>& answer);
bool scriptedFile(const ShownFileDialog& shown, QString& answer);
} // namespace detail

} // namespace ostrel
