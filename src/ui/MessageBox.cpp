/*
 * Routes every message box through one check: while a ScriptedDialogs object lives, messageBox and
 * the input and file helpers take their answers from the shared Script queues and record what
 * would have been shown; otherwise messageBox builds a QMessageBox itself, moving to the
 * application's thread first when called from another one. The Script and the default caption are
 * process-wide, and each is guarded by its own mutex because worker threads reach both.
 */
#include "ui/MessageBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QPushButton>
#include <QThread>

#include <deque>
#include <mutex>

namespace ostrel {
namespace {

// The one scripted state behind all ScriptedDialogs objects and the detail helpers; every field is
// read and written only while holding mutex.
struct Script {
    std::mutex mutex;
    int users = 0;   // ScriptedDialogs objects alive
    // True from the first ScriptedDialogs construction until the last one is destroyed; while it
    // is false, messageBox and the detail helpers show real dialogs.
    bool active = false;
    // Each deque is consumed from the front, one entry per dialog of its kind; an empty deque
    // means the default answer, not an error.
    std::deque<MsgAnswer> answers;
    std::deque<std::optional<QString>> inputAnswers;
    std::deque<QString> fileAnswers;
    std::vector<ShownMessage> messages;
    std::vector<ShownInput> inputs;
    std::vector<ShownFileDialog> files;

    // Drops the queues and records but leaves users and active alone, so clear() inside a test
    // keeps scripted mode on.
    void reset()
    {
        answers.clear();
        inputAnswers.clear();
        fileAnswers.clear();
        messages.clear();
        inputs.clear();
        files.clear();
    }
};

Script& script()
{
    static Script s;
    return s;
}

// The caption needs a lock because messageBox reads it before deciding which thread shows the box,
// so worker threads read it too.
std::mutex g_captionMutex;
QString g_defaultCaption = QStringLiteral("信息：");

// The order here is the order of the buttons in the box, and it makes the first button both the
// default button and the scripted answer when the queue is empty.
std::vector<MsgAnswer> buttonsOf(MsgButtons buttons)
{
    switch (buttons) {
    case MsgButtons::Ok: return {MsgAnswer::Ok};
    case MsgButtons::OkCancel: return {MsgAnswer::Ok, MsgAnswer::Cancel};
    case MsgButtons::YesNo: return {MsgAnswer::Yes, MsgAnswer::No};
    case MsgButtons::YesNoCancel: return {MsgAnswer::Yes, MsgAnswer::No, MsgAnswer::Cancel};
    case MsgButtons::RetryCancel: return {MsgAnswer::Retry, MsgAnswer::Cancel};
    case MsgButtons::AbortRetryIgnore: return {MsgAnswer::Abort, MsgAnswer::Retry, MsgAnswer::Ignore};
    }
    // Reached only for a value outside the enumerators; falling back to Ok keeps front() valid on
    // a non-empty vector.
    return {MsgAnswer::Ok};
}

// What closing the box without pressing a button means.
MsgAnswer closeAnswer(MsgButtons buttons)
{
    const auto set = buttonsOf(buttons);
    for (MsgAnswer a : set)
        if (a == MsgAnswer::Cancel) return a;
    // Checked after the Cancel loop, so these cases apply only to sets without Cancel: YesNo gives
    // No, AbortRetryIgnore gives Abort, and Ok gives Ok.
    if (buttons == MsgButtons::YesNo) return MsgAnswer::No;
    if (buttons == MsgButtons::AbortRetryIgnore) return MsgAnswer::Abort;
    return MsgAnswer::Ok;
}

// Retry and Ignore count as accepting and Abort as rejecting, so in AbortRetryIgnore, Abort is the
// only rejecting button.
QMessageBox::ButtonRole roleOf(MsgAnswer a)
{
    switch (a) {
    case MsgAnswer::Ok: return QMessageBox::AcceptRole;
    case MsgAnswer::Cancel: return QMessageBox::RejectRole;
    case MsgAnswer::Yes: return QMessageBox::YesRole;
    case MsgAnswer::No: return QMessageBox::NoRole;
    case MsgAnswer::Retry: return QMessageBox::AcceptRole;
    case MsgAnswer::Abort: return QMessageBox::RejectRole;
    case MsgAnswer::Ignore: return QMessageBox::AcceptRole;
    }
    return QMessageBox::AcceptRole;
}

QMessageBox::Icon qtIcon(MsgIcon icon)
{
    switch (icon) {
    case MsgIcon::None: return QMessageBox::NoIcon;
    case MsgIcon::Information: return QMessageBox::Information;
    case MsgIcon::Question: return QMessageBox::Question;
    case MsgIcon::Warning: return QMessageBox::Warning;
    case MsgIcon::Error: return QMessageBox::Critical;
    }
    return QMessageBox::NoIcon;
}

// Blocks in exec() until the box closes, then maps the clicked QPushButton back to its MsgAnswer
// through the pairs kept while adding the buttons.
MsgAnswer showBox(QWidget* parent, const QString& text, const QString& caption, MsgButtons buttons, MsgIcon icon)
{
    QMessageBox box(parent);
    box.setWindowTitle(caption);
    // Turns Windows line breaks into single newlines, so "a\r\nb" reaches the box as "a\nb".
    box.setText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    // Plain text, so a message holding angle brackets is shown as typed instead of being read as
    // rich text.
    box.setTextFormat(Qt::PlainText);
    box.setIcon(qtIcon(icon));
    box.setAccessibleName(caption);
    std::vector<std::pair<QPushButton*, MsgAnswer>> pushButtons;
    for (MsgAnswer a : buttonsOf(buttons)) {
        QPushButton* b = box.addButton(buttonText(a), roleOf(a));
        // The accessible name drops the mnemonic suffix: "是(&Y)" is named "是", while "确定" has no
        // bracket and keeps its whole text.
        b->setAccessibleName(buttonText(a).section(QLatin1Char('('), 0, 0));
        pushButtons.emplace_back(b, a);
    }
    // buttonsOf never returns an empty set, so front() exists; this makes the first button the one
    // Enter presses.
    box.setDefaultButton(pushButtons.front().first);
    // Esc and the close button: QMessageBox picks the single button, else the Cancel/No/Abort one,
    // which is what closeAnswer() reports when nothing was clicked.
    const MsgAnswer onClose = closeAnswer(buttons);
    box.exec();
    // When clickedButton matches none of the added buttons, the loop falls through and onClose is
    // returned.
    const auto* clicked = box.clickedButton();
    for (auto& [b, a] : pushButtons)
        if (b == clicked) return a;
    return onClose;
}

} // namespace

void setDefaultCaption(const QString& caption)
{
    std::lock_guard lock(g_captionMutex);
    g_defaultCaption = caption;
}

QString defaultCaption()
{
    std::lock_guard lock(g_captionMutex);
    return g_defaultCaption;
}

QString buttonText(MsgAnswer button)
{
    switch (button) {
    case MsgAnswer::Ok: return QStringLiteral("确定");
    case MsgAnswer::Cancel: return QStringLiteral("取消");
    case MsgAnswer::Yes: return QStringLiteral("是(&Y)");
    case MsgAnswer::No: return QStringLiteral("否(&N)");
    case MsgAnswer::Retry: return QStringLiteral("重试(&R)");
    case MsgAnswer::Abort: return QStringLiteral("中止(&A)");
    case MsgAnswer::Ignore: return QStringLiteral("忽略(&I)");
    }
    return {};
}

MsgAnswer messageBox(QWidget* parent, const QString& text, const QString& caption, MsgButtons buttons, MsgIcon icon)
{
    // The default caption is filled in before either branch runs, so a scripted record shows the
    // same caption a real box would.
    const QString shownCaption = caption.isEmpty() ? defaultCaption() : caption;
    {
        Script& s = script();
        std::lock_guard lock(s.mutex);
        if (s.active) {
            const auto allowed = buttonsOf(buttons);
            // With no queued answer, the first allowed button is used (Yes for YesNoCancel); a
            // queued answer is used as it stands, even when this box has no such button.
            MsgAnswer answer = allowed.front();
            if (!s.answers.empty()) {
                answer = s.answers.front();
                s.answers.pop_front();
            }
            // hadOwner is kept apart from the QPointer because the pointer turns null once the
            // parent is destroyed.
            s.messages.push_back(ShownMessage{text, shownCaption, buttons, icon, QPointer<QWidget>(parent),
                                              parent != nullptr, answer});
            return answer;
        }
    }
    auto* app = QCoreApplication::instance();
    // Off the UI thread, the box is built on the application's thread. BlockingQueuedConnection
    // holds this thread until the lambda has run, which is why the lambda may capture locals by
    // reference. The thread check keeps that blocking call from being made on the UI thread
    // itself.
    if (app && QThread::currentThread() != app->thread()) {
        // Preset to the close answer in case invokeMethod returns without running the lambda.
        MsgAnswer answer = closeAnswer(buttons);
        QMetaObject::invokeMethod(
            app, [&] { answer = showBox(parent, text, shownCaption, buttons, icon); }, Qt::BlockingQueuedConnection);
        return answer;
    }
    return showBox(parent, text, shownCaption, buttons, icon);
}

// --- Scripted mode --------------------------------------------------------------------------

ScriptedDialogs::ScriptedDialogs()
{
    Script& s = script();
    std::lock_guard lock(s.mutex);
    // Only the first of several live objects wipes the script, so a nested object keeps the outer
    // object's queues and records.
    if (s.users++ == 0) s.reset();
    s.active = true;
}

ScriptedDialogs::~ScriptedDialogs()
{
    Script& s = script();
    std::lock_guard lock(s.mutex);
    // The last object to go drops everything before turning scripted mode off, so the next user
    // starts with empty queues.
    if (--s.users == 0) {
        s.reset();
        s.active = false;
    }
}

bool ScriptedDialogs::active()
{
    Script& s = script();
    std::lock_guard lock(s.mutex);
    return s.active;
}

void ScriptedDialogs::answer(MsgAnswer button)
{
    Script& s = script();
    std::lock_guard lock(s.mutex);
    s.answers.push_back(button);
}

void ScriptedDialogs::answerInput(std::optional<QString> text)
{
    Script& s = script();
    std::lock_guard lock(s.mutex);
    s.inputAnswers.push_back(std::move(text));
}

void ScriptedDialogs::answerFile(const QString& path)
{
    Script& s = script();
    std::lock_guard lock(s.mutex);
    s.fileAnswers.push_back(path);
}

std::vector<ShownMessage> ScriptedDialogs::messages() const
{
    Script& s = script();
    std::lock_guard lock(s.mutex);
    return s.messages;
}

std::vector<ShownInput> ScriptedDialogs::inputs() const
{
    Script& s = script();
    std::lock_guard lock(s.mutex);
    return s.inputs;
}

std::vector<ShownFileDialog> ScriptedDialogs::fileDialogs() const
{
    Script& s = script();
    std::lock_guard lock(s.mutex);
    return s.files;
}

ShownMessage ScriptedDialogs::lastMessage() const
{
    Script& s = script();
    std::lock_guard lock(s.mutex);
    // A default ShownMessage has empty text, Ok buttons, no icon and no owner.
    return s.messages.empty() ? ShownMessage{} : s.messages.back();
}

int ScriptedDialogs::pendingAnswers() const
{
    Script& s = script();
    std::lock_guard lock(s.mutex);
    // One total over the three queues: two queued button answers and one file answer give 3.
    return static_cast<int>(s.answers.size() + s.inputAnswers.size() + s.fileAnswers.size());
}

// Clears the queues and records of every live object at once, since they all share the script.
void ScriptedDialogs::clear()
{
    Script& s = script();
    std::lock_guard lock(s.mutex);
    s.reset();
}

namespace detail {

// Returns false when scripted mode is off, telling the caller to show the real dialog. Otherwise,
// answer is the next queued text, or nullopt (cancelled) when the queue is empty, and the record
// stores that same answer.
bool scriptedInput(const ShownInput& shown, std::optional<QString>& answer)
{
    Script& s = script();
    std::lock_guard lock(s.mutex);
    if (!s.active) return false;
    answer.reset();
    if (!s.inputAnswers.empty()) {
        answer = s.inputAnswers.front();
        s.inputAnswers.pop_front();
    }
    ShownInput record = shown;
    record.answer = answer;
    s.inputs.push_back(std::move(record));
    return true;
}

// Same contract as scriptedInput, with an empty path as the cancel answer.
bool scriptedFile(const ShownFileDialog& shown, QString& answer)
{
    Script& s = script();
    std::lock_guard lock(s.mutex);
    if (!s.active) return false;
    answer.clear();
    if (!s.fileAnswers.empty()) {
        answer = s.fileAnswers.front();
        s.fileAnswers.pop_front();
    }
    ShownFileDialog record = shown;
    record.answer = answer;
    s.files.push_back(std::move(record));
    return true;
}

} // namespace detail
} // namespace ostrel
