/*
 * Runs the record-writing window. It finds the record and panel boxes by object name and drives
 * the template pane, the patient lookup, the draft journal, the archive and the office writing.
 * Template-store, HIS, archive and office work runs on workers, and each result comes back as a
 * callback posted to the UI thread. restoreOnWorker opens the template store and reads the kept
 * panel, any draft and the archive in one job. Until that job returns, m_store is null, so
 * template actions refuse, and m_restoreDone is false, so box changes start no draft. Each later
 * change starts a one-second single-shot timer that hands a snapshot of the texts to the
 * DraftWriter; a full write, a discard or a chosen close clears the draft.
 */
#include "record/RecordWriterWindow.h"

#include "core/HisSession.h"
#include "core/InstallSettings.h"
#include "core/Settings.h"
#include "core/SettingsFile.h"
#include "core/Version.h"
#include "core/platform/Platform.h"
#include "db/SharedRecordArchive.h"
#include "record/DraftWriter.h"
#include "record/PatientLookup.h"
#include "record/PanelKeys.h"
#include "record/PatientPanel.h"
#include "record/PatientParticulars.h"
#include "record/PrintWindow.h"
#include "record/RecordChecks.h"
#include "record/RecordDocuments.h"
#include "record/RecordKeeping.h"
#include "record/RecordOutput.h"
#include "record/RecordPages.h"
#include "record/RecordWriting.h"
#include "record/TemplateEditing.h"
#include "record/TemplatePane.h"
#include "ui/ControlNames.h"
#include "ui/Dialogs.h"
#include "ui/EditionRule.h"
#include "ui/Keys.h"
#include "ui/MessageBox.h"
#include "ui/ProgramLife.h"
#include "ui/Text.h"
#include "ui/WorkerLink.h"
#include "ui_PatientPanel.h"
#include "ui_RecordWriterWindow.h"
#include "ui_TemplatePane.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QComboBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

namespace ostrel {
namespace {

// A change reaches the draft writer this long after it was made, at the latest.
constexpr int kDraftDelayMs = 1000;

// The final return covers a value outside the listed enumerators, which the switch does not
// handle.
MsgIcon msgIcon(RecordNotice::Icon icon)
{
    switch (icon) {
    case RecordNotice::Icon::None: return MsgIcon::None;
    case RecordNotice::Icon::Information: return MsgIcon::Information;
    case RecordNotice::Icon::Question: return MsgIcon::Question;
    case RecordNotice::Icon::Warning: return MsgIcon::Warning;
    case RecordNotice::Icon::Error: return MsgIcon::Error;
    }
    return MsgIcon::None;
}

} // namespace

// ---- construction ------------------------------------------------------------------------------

RecordWriterWindow::RecordWriterWindow(const Workbench& services, QWidget* parent)
    : QMainWindow(parent), m_services(services), m_ui(std::make_unique<Ui::RecordWriterWindow>())
{
    m_ui->setupUi(this);
    nameForm(this);
    // Once a close is accepted the window is deleted, so the destructor runs and brings the main
    // window back.
    setAttribute(Qt::WA_DeleteOnClose);
    // Must come before the connect calls below, which use m_tree, m_fillButton, m_sex and the
    // other controls found here.
    findControls();
    connectTemplatePane();
    connectPatientPanel();
    connectMenus();

    // 1. Position, when both edges are stored and lie within the screen.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->geometry() : QRect();
    if (const auto at = keptPlace(m_services.settings, area.width(), area.height())) move(at->first, at->second);
    // 2. Title.
    setWindowTitle(q("QuorvinHIS V") + q(kProgramVersion));
    // 3. Names.
    const LoginRecord& login = m_services.login;
    m_labels["标签_医生姓名"]->setText(q(login.displayName));
    // These labels are also in m_labels, so pageTexts hands the hospital name to the document
    // plans along with the boxes.
    for (const char* name : {"标签_医院名称", "标签35", "标签76"}) m_labels[name]->setText(q(login.hospitalName));
    // 4. Focus into the inpatient number.
    m_boxes["编辑框45"]->setFocus();
    // 5. Template store, 6. restore of the patient panel and of a draft left by an unclean end: on a
    // worker, since a shared store may wait seconds for a server that does not answer.
    m_ui->模板窗格->showSource(q("正在读取模板..."));
    // The DraftWriter reports from its own thread, so both callbacks re-post to this window with a
    // queued invokeMethod. The saved callback ignores the number it is given and only emits
    // draftSaved.
    m_drafts = std::make_unique<DraftWriter>(
        std::make_unique<DraftJournal>(runFolder(), installSetting(setting::RecordTablePassword), draftUser()),
        [this](std::uint64_t) { QMetaObject::invokeMethod(this, [this] { emit draftSaved(); }, Qt::QueuedConnection); },
        [this](bool failing) {
            QMetaObject::invokeMethod(this, [this, failing] { showDraftFailing(failing); }, Qt::QueuedConnection);
        });
    // The slot opens the archive only when get() is first called; restoreOnWorker and each
    // document write call it on workers.
    m_archive = std::make_shared<ArchiveSlot>(m_services.settings, false);
    // Carries the archive's outbox reports to the UI thread; the destructor cuts it.
    m_archiveLink = std::make_shared<WorkerLink>(this);
    m_draftTimer = new QTimer(this);
    // Single-shot, and started only when idle, so a burst of typing leads to one save at most
    // kDraftDelayMs after the first change.
    m_draftTimer->setSingleShot(true);
    m_draftTimer->setInterval(kDraftDelayMs);
    connect(m_draftTimer, &QTimer::timeout, this, &RecordWriterWindow::saveDraftNow);
    connect(m_ui->按钮_放弃草稿, &QPushButton::clicked, this, &RecordWriterWindow::discardDraft);
    // Needs m_draftTimer, which is made above, because each tracked change may start it.
    trackChanges();
    // The session ending (SIGTERM, SIGHUP) saves the texts as they are, whatever box is open.
    atSessionEnd(this, [this] { flushDraft(std::chrono::milliseconds(kSessionEndLimitMs / 2)); });
    // Called last because its worker reads m_archive and its result applies a draft through
    // m_drafts and the timer.
    restoreOnWorker();
}

RecordWriterWindow::~RecordWriterWindow()
{
    // The writer's thread ends here, having saved what was handed over; nothing it reports can
    // reach this window afterwards, nor anything the archive's sending thread reports.
    m_drafts.reset();
    m_archiveLink->cut();
    // Runs on every destruction of this window, including the one that follows an accepted close.
    m_services.windows.showMainWindow();
}

std::string RecordWriterWindow::nowText() const
{
    // The time comes from the services' clock, not the system clock, and is formatted as local
    // time. It stamps both drafts and archived records.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(m_services.clock.now().time_since_epoch());
    return utf8(QDateTime::fromMSecsSinceEpoch(ms.count()).toString("yyyy-MM-dd hh:mm:ss"));
}

std::string RecordWriterWindow::draftUser() const
{
    // Drafts belong to the HIS account; when the account is empty, the login's display name is
    // used instead.
    const std::string account = m_services.his.account();
    return account.empty() ? m_services.login.displayName : account;
}

void RecordWriterWindow::findControls()
{
    Ui::TemplatePane& left = m_ui->模板窗格->ui();
    Ui::PatientPanel& right = m_ui->患者面板->ui();
    m_keyword = left.编辑框32;
    m_tree = left.树型框1;
    m_system = left.组合框3;
    m_sex = right.组合框4;
    m_fillButton = right.按钮8;
    m_writeButton = right.按钮_写病历;
    m_admissionBox = right.选择框1;
    m_dischargeBox = right.选择框2;
    // The record and panel boxes by form name (the paediatric form's boxes are nobody's business).
    const QString prefix = q("编辑框");
    // Only QLineEdit and QPlainTextEdit whose names start with 编辑框 are collected, except the
    // keyword box, which is held separately as m_keyword.
    for (auto* box : findChildren<QWidget*>()) {
        if (!qobject_cast<QLineEdit*>(box) && !qobject_cast<QPlainTextEdit*>(box)) continue;
        if (!box->objectName().startsWith(prefix) || box == m_keyword) continue;
        m_boxes[box->objectName()] = box;
        // Only line edits get the filter, so the multi-line boxes keep Qt's usual Enter and Tab
        // handling.
        if (qobject_cast<QLineEdit*>(box)) box->installEventFilter(this);
    }
    // The keyword box, the sex combo and the fill button are filtered too, so that keyStep can
    // move the focus through them.
    for (QWidget* w : {static_cast<QWidget*>(m_keyword), static_cast<QWidget*>(m_sex), static_cast<QWidget*>(m_fillButton)})
        w->installEventFilter(this);
    for (const char* name : {"标签_医生姓名", "标签_医院名称", "标签35", "标签76", "标签75"})
        m_labels[q(name)] = findChild<QLabel*>(q(name));
}

void RecordWriterWindow::connectTemplatePane()
{
    TemplatePane* pane = m_ui->模板窗格;
    Ui::TemplatePane& left = pane->ui();
    connect(left.按钮_查找, &QPushButton::clicked, this, &RecordWriterWindow::findTemplate);
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) { applyTemplate(item); });
    m_treeMenu = new QMenu(this);
    m_treeMenu->setObjectName(q("模板菜单"));
    m_treeMenu->addAction(q("修改名称"), this, &RecordWriterWindow::renameTemplateItem);
    m_treeMenu->addAction(q("删除模板 "), this, &RecordWriterWindow::deleteTemplateItem);
    // Right-clicking outside an item opens no menu. The clicked item is made current first,
    // because rename and delete act on the current item.
    connect(m_tree, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        QTreeWidgetItem* item = m_tree->itemAt(pos);
        if (!item) return;
        m_tree->setCurrentItem(item);
        m_treeMenu->popup(m_tree->viewport()->mapToGlobal(pos));
    });
    connect(left.按钮_添加分类, &QPushButton::clicked, this, &RecordWriterWindow::addCategory);
    connect(left.按钮_另存为模板, &QPushButton::clicked, this, &RecordWriterWindow::saveAsTemplate);
    connect(left.按钮_月经婚育, &QPushButton::clicked, this, &RecordWriterWindow::menstrualQuickButton);
    connect(left.按钮_绝经婚育, &QPushButton::clicked, this, &RecordWriterWindow::menopauseQuickButton);
    pane->showWebAddress(q(installSetting(setting::MakerWeb)));
    connect(left.标签_官网, &QLabel::linkActivated, this,
            [this](const QString& address) { m_services.platform.openAddress(utf8(address)); });
}

void RecordWriterWindow::connectPatientPanel()
{
    Ui::PatientPanel& right = m_ui->患者面板->ui();
    QTabWidget* tabs = m_ui->病历页->tabs();
    // Tab 0 is the admission page and tab 1 the discharge page.
    connect(right.按钮_切换到入院记录, &QPushButton::clicked, this, [tabs] { tabs->setCurrentIndex(0); });
    connect(right.按钮_切换到出院记录, &QPushButton::clicked, this, [tabs] { tabs->setCurrentIndex(1); });
    connect(m_fillButton, &QPushButton::clicked, this, &RecordWriterWindow::fillPatientInfo);
    // clicked fires only on the doctor's clicks, so the choice is stored as it is made. Changes
    // made in code reach only noteChange, through toggled.
    connect(m_admissionBox, &QCheckBox::clicked, this,
            [this](bool on) { keepChoice(m_services.settings, true, on); });
    connect(m_dischargeBox, &QCheckBox::clicked, this,
            [this](bool on) { keepChoice(m_services.settings, false, on); });
    connect(m_writeButton, &QPushButton::clicked, this, &RecordWriterWindow::writeRecords);
    connect(right.按钮_打印, &QPushButton::clicked, this, &RecordWriterWindow::printRecords);
}

void RecordWriterWindow::connectMenus()
{
    const auto handOver = [this](QAction* action, const char* item) {
        connect(action, &QAction::triggered, this, [this, item] { menuItem(q(item)); });
    };
    // "模板添加", "模板删除" and "模板修改" are kept as the doctors know them; the tree's own menu
    // and buttons do this work.
    handOver(m_ui->菜单_程序设置, "程序设置");
    handOver(m_ui->菜单_病历档案, "病历档案");
    // This ends the event loop directly; it does not go through closeEvent or its question.
    connect(m_ui->菜单_退出, &QAction::triggered, this, [] { QCoreApplication::exit(0); });
    handOver(m_ui->菜单_编号查询, "编号查询");
    handOver(m_ui->菜单_医嘱执行情况, "医嘱执行情况");
    // Hidden only when the report actually opened.
    connect(m_ui->菜单_发票报表, &QAction::triggered, this, [this] {
        // menuItem returns false when the edition refuses the item or the main window does not
        // open it; in that case this window stays shown.
        if (menuItem(q("发票报表"))) hide();
    });
    handOver(m_ui->菜单_使用教程, "使用教程");
    handOver(m_ui->菜单_关于, "关于");
    handOver(m_ui->菜单_反馈, "反馈");
    handOver(m_ui->菜单_检查更新, "检查更新");
}

bool RecordWriterWindow::menuItem(const QString& item)
{
    // Two windows are known by their main-window names.
    const QString name = item == q("发票报表") ? q("住院发票报表") : item == q("医嘱执行情况") ? q("医嘱情况") : item;
    if (refusedInThisEdition(this, name, m_services.login.networkEdition)) return false;
    return m_services.windows.menuItem(name, this);
}

// ---- boxes ---------------------------------------------------------------------------------------

QString RecordWriterWindow::boxText(const QString& name) const
{
    // Boxes are looked up first, then labels. An unknown name gives an empty string.
    if (QWidget* w = m_boxes.value(name)) {
        if (auto* line = qobject_cast<QLineEdit*>(w)) return line->text();
        if (auto* memo = qobject_cast<QPlainTextEdit*>(w)) return memo->toPlainText();
    }
    if (QLabel* label = m_labels.value(name)) return label->text();
    return {};
}

void RecordWriterWindow::setBoxText(const QString& name, const QString& text)
{
    QWidget* w = m_boxes.value(name);
    // An unknown name gives null, and qobject_cast of null is null, so nothing is set. Memos have
    // \r\n turned into \n before the text is set.
    if (auto* line = qobject_cast<QLineEdit*>(w)) line->setText(text);
    else if (auto* memo = qobject_cast<QPlainTextEdit*>(w)) memo->setPlainText(QString(text).replace(q("\r\n"), q("\n")));
}

FormTexts RecordWriterWindow::pageTexts() const
{
    FormTexts texts;
    for (auto it = m_boxes.begin(); it != m_boxes.end(); ++it) texts[utf8(it.key())] = utf8(boxText(it.key()));
    // Labels go into the same map after the boxes, keyed by their object names.
    for (auto it = m_labels.begin(); it != m_labels.end(); ++it) texts[utf8(it.key())] = utf8(it.value()->text());
    return texts;
}

void RecordWriterWindow::moveOn(QWidget* next)
{
    next->setFocus();
    // Selecting all lets the next typing replace what the box held.
    if (auto* line = qobject_cast<QLineEdit*>(next)) line->selectAll();
}

// ---- keys ----------------------------------------------------------------------------------------

bool RecordWriterWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn) {
        // Runs the selection with a zero-delay timer so it happens after the focus event has been
        // handled. Returning false lets the focus change go on as normal.
        if (watched == m_keyword || watched == m_boxes.value(q("编辑框45")) || watched == m_boxes.value(q("编辑框37"))) {
            auto* line = static_cast<QLineEdit*>(watched);
            QTimer::singleShot(0, line, [line] { line->selectAll(); });
        }
        return false;
    }
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Every key press is sorted into one of three kinds: Enter, Tab or any other key.
        const PanelKey kind = isEnterKey(key->key())      ? PanelKey::EnterPressed
                              : key->key() == Qt::Key_Tab ? PanelKey::TabPressed
                                                          : PanelKey::Pressed;
        // Returning true consumes the key; returning false lets the control handle it.
        return keyStep(watched, kind, key->text());
    }
    // Of the key releases, only Enter's reaches keyStep; all others pass on.
    if (event->type() == QEvent::KeyRelease && isEnterKey(event)) return keyStep(watched, PanelKey::EnterReleased, {});
    return false;
}

bool RecordWriterWindow::keyStep(QObject* watched, PanelKey key, const QString& typed)
{
    const QString name = watched->objectName();
    // panelKeyStep decides from the box's name, the key, the typed text and this snapshot. The
    // snapshot records whether this box and 编辑框37 are empty, whether a sex is chosen, and the
    // edition.
    const PanelKeyState state{boxText(name).isEmpty(), boxText(q("编辑框37")).isEmpty(), m_sex->currentIndex() >= 0,
                              m_services.login.networkEdition};
    const KeyStep step = panelKeyStep(utf8(name), key, utf8(typed), state);
    switch (step.act) {
    case KeyStep::Act::Pass: return false;
    case KeyStep::Act::Swallow: break;
    case KeyStep::Act::Focus: moveOn(control(step.target)); break;
    case KeyStep::Act::ChooseSex: m_sex->setCurrentIndex(step.sexIndex); break;
    case KeyStep::Act::LookUp: lookUpPatient(); break;
    case KeyStep::Act::Fill: fillPatientInfo(); break;
    }
    // Every act other than Pass consumes the key.
    return true;
}

QWidget* RecordWriterWindow::control(const std::string& name) const
{
    const QString wanted = q(name);
    // The sex combo and the fill button are not in m_boxes, so they are matched by name first.
    if (wanted == m_sex->objectName()) return m_sex;
    if (wanted == m_fillButton->objectName()) return m_fillButton;
    return m_boxes.value(wanted);
}

// ---- template store and tree ------------------------------------------------------------------

namespace {

// The tree as read on the store's worker.
struct TreeRead {
    std::vector<TemplateItem> items;
    StoreStatus status;
    std::optional<int> count;   // when asked for
};

TreeRead readTree(TemplateStore& store, bool withCount)
{
    TreeRead read;
    read.items = store.items();
    read.status = store.status();
    // The record count is read only on request, which spares a store query on plain reloads.
    if (withCount) read.count = store.recordCount();
    return read;
}

} // namespace

// Refuses when the store is not open yet or another job is running. m_templateWaiting marks the
// one running job until its done step clears it, so template jobs never overlap. The worker
// captures its own shared_ptr to the store.
template <class Work, class Done> bool RecordWriterWindow::onTemplateWorker(const char* waiting, Work work, Done done)
{
    if (!templatesReady()) return false;
    m_templateWaiting = q(waiting);
    m_ui->模板窗格->showSource(m_templateWaiting);
    using Post = ListFill<std::function<void()>>::Post;
    using Ask = ListFill<std::function<void()>>::Ask;
    // ask blocks this worker until the UI thread has run the message box and returned its answer.
    // tell always answers true and ignores the result.
    m_templateWork.startAsking(
        [this, store = m_store, shown = dialogue(), work = std::move(work), done = std::move(done)](
            std::stop_token, const Post& post, const Ask& ask) {
            // The doctor is told and asked on the UI thread; this worker waits for the answer.
            const auto tell = [&ask, shown](const RecordNotice& n) {
                ask([shown, n] {
                    shown.tell(n);
                    return true;
                });
            };
            const auto question = [&ask, shown](const RecordNotice& n) { return ask([shown, n] { return shown.ask(n); }); };
            const Dialogue onUi{tell, question};
            auto result = work(*store, onUi);
            // Runs on the UI thread, and only while the window is there.
            post([this, done, result = std::move(result)] {
                // Puts the source line back in place of the waiting text before done runs; done
                // may then replace it itself.
                m_templateWaiting.clear();
                m_ui->模板窗格->showSource(m_sourceText);
                done(result);
                emit templateWorkDone();
            });
        },
        [](const std::function<void()>& arrived) { arrived(); });
    return true;
}

bool RecordWriterWindow::templatesReady()
{
    QString busy;
    // For example, while "正在保存模板..." runs, the doctor reads "正在保存模板，请稍候再试。".
    if (!m_store) busy = q("模板正在读取");
    else if (!m_templateWaiting.isEmpty()) busy = QString(m_templateWaiting).remove(q("..."));
    if (busy.isEmpty()) return true;
    messageBox(this, busy + q("，请稍候再试。"), q("提示"), MsgButtons::Ok, MsgIcon::Information);
    return false;
}

void RecordWriterWindow::loadTemplateTree()
{
    onTemplateWorker(
        "正在读取模板...", [](TemplateStore& store, const Dialogue&) { return readTree(store, false); },
        [this](const TreeRead& read) { showTemplateTree(read.items, read.status); });
}

void RecordWriterWindow::showTemplateTree(const std::vector<TemplateItem>& items, const StoreStatus& status)
{
    // The source line is kept in m_sourceText so it can be shown again after each job's waiting
    // text.
    m_ui->模板窗格->showTemplates(buildTemplateTree(items));
    m_sourceText = q(status.text);
    m_ui->模板窗格->showSource(m_sourceText);
}

Dialogue RecordWriterWindow::dialogue()
{
    // tell shows an OK box; ask shows Yes/No and answers true only for Yes. Both capture this and
    // are meant to run on the UI thread.
    return {[this](const RecordNotice& n) { messageBox(this, q(n.text), q(n.caption), MsgButtons::Ok, msgIcon(n.icon)); },
            [this](const RecordNotice& n) {
                return messageBox(this, q(n.text), q(n.caption), MsgButtons::YesNo, msgIcon(n.icon)) == MsgAnswer::Yes;
            }};
}

void RecordWriterWindow::editTemplates(const char* waiting, std::function<EditEnd(TemplateEditing&)> edit)
{
    struct Edited {
        EditEnd end;
        std::optional<TreeRead> read;
    };
    onTemplateWorker(
        waiting,
        [edit = std::move(edit)](TemplateStore& store, const Dialogue& dialogue) {
            TemplateEditing editing(store, dialogue);
            Edited edited{edit(editing), std::nullopt};
            // The tree is reread when the edit asks for a reload or for a new count. When only the
            // count is wanted, the tree is read but only the count is shown.
            if (edited.end.reload || edited.end.refreshCount) edited.read = readTree(store, edited.end.refreshCount);
            return edited;
        },
        [this](const Edited& edited) {
            if (edited.read && edited.end.reload) showTemplateTree(edited.read->items, edited.read->status);
            if (edited.read && edited.read->count) m_ui->模板窗格->showCount(*edited.read->count);
            const QString focus = q(edited.end.focus);
            if (focus.isEmpty()) return;
            // The edit may name the category combo or a box as its focus target; an empty name
            // leaves the focus where it is.
            if (focus == m_system->objectName()) m_system->setFocus();
            else if (QWidget* box = m_boxes.value(focus)) showAndFocus(box);
        });
}

void RecordWriterWindow::addCategory()
{
    // Checked before the input box, so the doctor is not asked for a name and then refused.
    // onTemplateWorker checks again.
    if (!templatesReady()) return;
    const auto answer = inputBox(this, q("请输入新分类的名字"), q("分类名称"), QString());
    // Cancel gives no value, and nothing is changed.
    if (!answer) return;
    editTemplates("正在添加分类...", [typed = utf8(*answer)](TemplateEditing& editing) { return editing.addCategory(typed); });
}

void RecordWriterWindow::showAndFocus(QWidget* box) { m_ui->病历页->showAndFocus(box); }

void RecordWriterWindow::saveAsTemplate()
{
    // What the boxes hold now is saved; typing on meanwhile changes nothing of it.
    editTemplates("正在保存模板...", [form = pageTexts(), chosen = m_system->currentIndex() >= 0,
                                      categoryId = m_system->currentData().toLongLong(),
                                      categoryName = utf8(m_system->currentText())](TemplateEditing& editing) {
        return editing.saveTemplate(form, chosen, categoryId, categoryName);
    });
}

void RecordWriterWindow::renameTemplateItem()
{
    QTreeWidgetItem* item = m_tree->currentItem();
    if (!item || !templatesReady()) return;
    const auto answer = inputBox(this, q("请填写此项新名称"), q("修改名称"), item->text(0));
    if (!answer) return;
    // The item's id and the version the tree showed for it are passed along with the new name.
    editTemplates("正在修改名称...", [id = item->data(0, Qt::UserRole).toLongLong(),
                                      seen = item->data(0, TemplatePane::kVersionRole).toLongLong(),
                                      typed = utf8(*answer)](TemplateEditing& editing) {
        return editing.rename(id, seen, typed);
    });
}

void RecordWriterWindow::deleteTemplateItem()
{
    QTreeWidgetItem* item = m_tree->currentItem();
    if (!item) return;
    // Whether the item has children is passed as parent. The busy check is done by
    // onTemplateWorker.
    editTemplates("正在删除模板...", [id = item->data(0, Qt::UserRole).toLongLong(),
                                      seen = item->data(0, TemplatePane::kVersionRole).toLongLong(),
                                      shown = utf8(item->text(0)), parent = item->childCount() > 0](TemplateEditing& editing) {
        return editing.remove(id, seen, shown, parent);
    });
}

void RecordWriterWindow::findTemplate()
{
    // When no match is found, the keyword box gets the focus with its text selected, ready for a
    // new word.
    if (m_ui->模板窗格->selectFirstMatch()) return;
    messageBox(this, q("未找到相关病历模板，请使用关键字词查找！"), q("提示"), MsgButtons::Ok, MsgIcon::Information);
    m_keyword->setFocus();
    m_keyword->selectAll();
}

void RecordWriterWindow::applyTemplate(QTreeWidgetItem* item)
{
    const auto clear = [this] {
        for (const char* box : kAppliedBoxes) setBoxText(box, QString());
    };
    // No item clears the applied boxes and reads nothing.
    if (!item) return clear();
    struct Found {
        std::vector<TemplateRecord> matches;   // none for a category or a record gone
        std::string unreadable;                // why the store could not look; empty when it did
    };
    onTemplateWorker(
        "正在打开模板...",
        [id = item->data(0, Qt::UserRole).toLongLong(), name = utf8(item->text(0))](TemplateStore& store, const Dialogue&) {
            Found found;
            const auto record = store.recordById(id);
            if (!record) {
                // unreadable is set only when the store reports itself read-only. A record that is
                // simply gone, or a category, leaves matches empty, and the done step then just
                // clears the boxes.
                if (const StoreStatus status = store.status(); status.readOnly) found.unreadable = status.text;
                return found;
            }
            // Every record that bears the item's name is applied, in the order the store returns
            // them.
            if (!record->isCategory()) found.matches = store.recordsNamed(name);
            return found;
        },
        [this, clear](const Found& found) {
            // The boxes are left as they are when the template cannot be read.
            if (!found.unreadable.empty()) {
                messageBox(this, q("模板读取失败\r\n" + found.unreadable), q("错误"), MsgButtons::Ok, MsgIcon::Error);
                return;
            }
            clear();
            const bool network = m_services.login.networkEdition;
            for (const TemplateRecord& match : found.matches) {
                const FormTexts boxes =
                    templateBoxTexts(match, network, pageTexts(), m_patient.ageYears, m_patient.admissionMoment);
                for (const auto& [box, text] : boxes) setBoxText(q(box), q(text));
            }
        });
}

// ---- composition quick buttons ---------------------------------------------------------------

void RecordWriterWindow::menstrualQuickButton() { setBoxText("编辑框22", q(menstrualQuickText(m_lastAdmissionStamp))); }

void RecordWriterWindow::menopauseQuickButton() { setBoxText("编辑框22", q(menopauseQuickText())); }

// ---- patient panel -----------------------------------------------------------------------------

void RecordWriterWindow::lookUpPatient()
{
    auto* numberBox = static_cast<QLineEdit*>(m_boxes["编辑框45"]);
    // The number is padded in the box itself, so the box and m_patient hold the same text.
    numberBox->setText(q(padInpatientNumber(utf8(numberBox->text()))));
    m_patient.inpatientNumber = utf8(numberBox->text());

    // The UI thread never waits on the HIS: a stalled server leaves the window working.
    setCursor(Qt::BusyCursor);
    // The HIS request runs on a worker with a stop token. The busy cursor stays until the answer
    // arrives, whatever that answer is.
    m_lookup.run([&his = m_services.his, number = m_patient.inpatientNumber](std::stop_token stop) {
                     return requestPatientRow(his, number, stop);
                 },
                 [this](const std::optional<PatientRow>& row) {
                     unsetCursor();
                     showLookedUp(row);
                 });
}

void RecordWriterWindow::showLookedUp(const std::optional<PatientRow>& row)
{
    if (!row) {
        // With no row the panel is left unchanged, and the number box gets the focus back.
        dialogue().tell(noSuchPatient());
        m_boxes["编辑框45"]->setFocus();
        return;
    }
    const PatientFill fill = patientFillFromRow(*row);
    // Declining the question leaves the panel, the keyword and the stored stamps unchanged.
    if (const auto question = lookupQuestion(fill); question && !dialogue().ask(*question)) return;
    m_sex->setCurrentIndex(fill.sexIndex);
    for (const auto& [box, text] : panelOfLookup(fill)) setBoxText(q(box), q(text));
    // The diagnosis goes into the keyword box, ready for a template search.
    m_keyword->setText(q(fill.diagnosis));
    m_patient.ageYears = fill.ageYears;
    m_patient.admissionMoment = fill.admissionMoment;
    // The stamps stay until the next lookup; the menstrual quick button uses the admission stamp.
    m_lastAdmissionStamp = fill.admissionStamp;
    m_lastDischargeStamp = fill.dischargeStamp;
    m_keyword->setFocus();
}

void RecordWriterWindow::fillPatientInfo()
{
    // The sex text is empty when none is chosen; checkPatientInfo then decides whether that stops
    // the fill.
    readPanel(m_patient, pageTexts(), m_sex->currentIndex() >= 0 ? utf8(m_sex->currentText()) : std::string());
    if (const auto stop = checkPatientInfo(m_patient)) {
        messageBox(this, q(stop->message), q("提示"));
        // The stop names either the sex combo or a box, and the box's page is brought forward.
        if (q(stop->focus) == m_sex->objectName()) m_sex->setFocus();
        else showAndFocus(m_boxes.value(q(stop->focus)));
        return;
    }
    if (messageBox(this, q("患者基本信息已准备好，是否填入信息？"), q("询问"), MsgButtons::YesNo) != MsgAnswer::Yes) return;
    for (const auto& [box, text] : pagesOfPatient(m_patient)) setBoxText(q(box), q(text));
    // Only a confirmed fill is stored as the kept panel.
    keepPanel(m_services.settings, m_patient, m_sex->currentIndex());
    m_writeButton->setFocus();
}

void RecordWriterWindow::restoreOnWorker()
{
    struct Restored {
        std::shared_ptr<TemplateStore> store;
        std::vector<TemplateItem> items;
        StoreStatus status;
        int count = 0;
        PanelShown kept;
        std::optional<Draft> draft;
        std::shared_ptr<RecordArchive> archive;
    };
    m_restore.run(
        [settings = m_services.settings, user = draftUser(), slot = m_archive](std::stop_token) {
            Restored r;
            r.store = openTemplateStore(runFolder(), settings);
            r.items = r.store->items();
            r.status = r.store->status();
            r.count = r.store->recordCount();
            r.kept = keptPanel(settings);
            DraftJournal journal(runFolder(), installSetting(setting::RecordTablePassword), user);
            // A draft is loaded only when the journal opens.
            if (journal.open()) r.draft = journal.load();
            // May be null, in which case watchArchive does nothing and the archive line stays as
            // it was.
            r.archive = slot->get();
            return r;
        },
        [this](const Restored& r) {
            // From here on the store is used on its worker only, one job at a time.
            m_store = r.store;
            showTemplateTree(r.items, r.status);
            m_ui->模板窗格->showCount(r.count);
            m_keptPanel = r.kept;
            showPanel(r.kept);
            // Applied after showPanel, so a draft overrides the kept panel.
            if (r.draft) applyDraft(*r.draft);
            watchArchive(r.archive);
            // Set only after the boxes have been filled, so the changes the restore itself made
            // start no draft timer.
            m_restoreDone = true;
            emit restoreFinished();
        });
}

void RecordWriterWindow::watchArchive(const std::shared_ptr<RecordArchive>& archive)
{
    if (!archive) return;
    // Records that waited from an earlier day go now; the line follows every send.
    archive->watchOutbox([link = m_archiveLink, this](const OutboxState& state) {
        link->post([this, text = q(outboxText(state))] { m_ui->标签_档案->setText(text); });
    });
}

QString RecordWriterWindow::archiveStatus() const { return m_ui->标签_档案->text(); }

void RecordWriterWindow::showPanel(const PanelShown& shown)
{
    for (const auto& [box, text] : shown.boxes) setBoxText(q(box), q(text));
    // An index outside the combo's range clears the choice to -1 instead of picking a sex.
    m_sex->setCurrentIndex(shown.sexIndex >= 0 && shown.sexIndex < m_sex->count() ? shown.sexIndex : -1);
    m_admissionBox->setChecked(shown.admission);
    m_dischargeBox->setChecked(shown.discharge);
}

// ---- draft ---------------------------------------------------------------------------------------

void RecordWriterWindow::trackChanges()
{
    for (QWidget* box : m_boxes) {
        if (auto* line = qobject_cast<QLineEdit*>(box)) connect(line, &QLineEdit::textChanged, this, &RecordWriterWindow::noteChange);
        else if (auto* memo = qobject_cast<QPlainTextEdit*>(box))
            connect(memo, &QPlainTextEdit::textChanged, this, &RecordWriterWindow::noteChange);
    }
    // Sex and the two checkboxes are part of the draft too, so their changes also start the timer.
    connect(m_sex, &QComboBox::currentIndexChanged, this, &RecordWriterWindow::noteChange);
    connect(m_admissionBox, &QCheckBox::toggled, this, &RecordWriterWindow::noteChange);
    connect(m_dischargeBox, &QCheckBox::toggled, this, &RecordWriterWindow::noteChange);
}

void RecordWriterWindow::noteChange()
{
    // What the opening restores is no change of the doctor's; the first change after it starts
    // the delay, later ones ride along.
    if (m_restoreDone && !m_draftTimer->isActive()) m_draftTimer->start();
}

FormTexts RecordWriterWindow::draftTexts() const
{
    FormTexts boxes;
    for (auto it = m_boxes.begin(); it != m_boxes.end(); ++it) boxes[utf8(it.key())] = utf8(boxText(it.key()));
    // The draft adds the sex index and both checkboxes to the box texts.
    return ostrel::draftTexts(std::move(boxes), m_sex->currentIndex(), m_admissionBox->isChecked(),
                              m_dischargeBox->isChecked());
}

void RecordWriterWindow::saveDraftNow()
{
    // Stopped so that a direct call, as from flushDraft, does not save again when the timer fires.
    m_draftTimer->stop();
    m_drafts->post(Draft{nowText(), draftTexts()});
}

bool RecordWriterWindow::flushDraft(std::chrono::milliseconds limit)
{
    // The timer runs from a change until its texts are handed over: nothing unsaved otherwise.
    if (m_draftTimer->isActive()) saveDraftNow();
    // Waits at most `limit` for the writer to save what it holds, and returns the writer's answer.
    return m_drafts->flush(limit);
}

void RecordWriterWindow::applyDraft(const Draft& draft)
{
    showPanel(panelOfDraft(draft));
    m_draftNotice = q(draftNotice(draft));
    // While the writer is failing, the retry line stays shown; showDraftFailing brings the notice
    // back when it stops failing.
    if (!m_drafts->failing()) m_ui->标签_草稿->setText(m_draftNotice);
    m_ui->按钮_放弃草稿->setVisible(true);
}

void RecordWriterWindow::discardDraft()
{
    m_draftTimer->stop();
    m_drafts->clear();
    // Back to what the opening would have shown without the draft.
    for (QWidget* box : m_boxes) setBoxText(box->objectName(), QString());
    showPanel(m_keptPanel);
    m_draftTimer->stop();   // the boxes' changes above are no draft
    m_draftNotice.clear();
    m_ui->标签_草稿->clear();
    m_ui->按钮_放弃草稿->setVisible(false);
}

QString RecordWriterWindow::draftStatus() const { return m_ui->标签_草稿->text(); }

void RecordWriterWindow::showDraftFailing(bool failing)
{
    // The notice saved by applyDraft is shown again once saving works; it is empty when no draft
    // was applied.
    m_ui->标签_草稿->setText(failing ? q("草稿未能保存，正在重试……") : m_draftNotice);
}

// ---- documents ---------------------------------------------------------------------------------

void RecordWriterWindow::writeRecords()
{
    // One writing at a time: the button stays off until the last print window of this one closed.
    if (m_writing) return;
    // Disabled before planning, so a second click cannot begin while the plan is checked; it is
    // enabled again on a stop.
    m_writeButton->setEnabled(false);
    WritingPlan plan = planWriting(pageTexts(), m_admissionBox->isChecked(), m_dischargeBox->isChecked());
    if (const auto& stop = plan.stop) {
        messageBox(this, q(stop->message), q("错误"), MsgButtons::Ok, MsgIcon::Warning);
        if (!stop->focus.empty()) m_boxes.value(q(stop->focus))->setFocus();
        m_writeButton->setEnabled(true);
        return;
    }
    m_writing = true;
    setCursor(Qt::BusyCursor);
    m_ui->标签_忙->setText(q("正在写病历，请稍候……"));
    // The walk starts with nothing written yet and all records counted as kept.
    writeNext(std::move(plan.documents), false, true);
}

void RecordWriterWindow::writeNext(std::vector<RecordDocumentPlan> plans, bool anyWritten, bool allKept)
{
    if (plans.empty()) {
        finishWriting(anyWritten, allKept);
        return;
    }
    RecordDocumentPlan plan = std::move(plans.front());
    // Documents are taken from the front in plan order, and the rest are passed on.
    plans.erase(plans.begin());
    struct Written {
        bool written = false;
        bool kept = false;
        std::string name;   // read back for the print window
    };
    // The office writes, the archive keeps and the name is read back on a worker; the window
    // answers meanwhile.
    m_office.run(
        [plan, slot = m_archive, at = nowText(), by = m_services.login.displayName](std::stop_token) {
            Written w;
            w.written = writeRecordDocument(plan);
            // A document that is not written is neither archived nor read back.
            if (!w.written) return w;
            const std::shared_ptr<RecordArchive> archive = slot->get();
            // kept is false when no archive can be opened, as well as when adding fails.
            w.kept = archive && archive->add(recordToKeep(plan, at, by));
            w.name = recordPatientName(plan.outputName);
            return w;
        },
        [this, plan, plans = std::move(plans), anyWritten, allKept](const Written& w) mutable {
            const WrittenStep step = afterWriting(plan, w.written, w.kept);
            if (step.notice) dialogue().tell(*step.notice);
            if (step.print) runPrintWindow(plan.printKind, plan.printMode, plan.writtenPrompt, w.name);
            // A written but unkept document makes allKept false; an unwritten one leaves it as it
            // is. For example, with [written and kept, not written], anyWritten is true and
            // allKept is true.
            writeNext(std::move(plans), anyWritten || w.written, allKept && (!w.written || w.kept));
        });
}

void RecordWriterWindow::finishWriting(bool anyWritten, bool allKept)
{
    // The record is on paper and in the archive now; the draft has done its work.  A record that
    // did not reach the archive keeps the draft, so the texts can be written again.
    if (anyWritten && allKept) {
        m_draftTimer->stop();
        m_drafts->clear();
        m_draftNotice.clear();
        m_ui->标签_草稿->clear();
        m_ui->按钮_放弃草稿->setVisible(false);
    }
    m_writing = false;
    unsetCursor();
    m_ui->标签_忙->clear();
    m_writeButton->setEnabled(true);
    emit recordsWritten();
}

void RecordWriterWindow::printRecords()
{
    // Reprinting uses only the two checkboxes; the boxes' texts are not read.
    const WritingPlan plan = planReprint(m_admissionBox->isChecked(), m_dischargeBox->isChecked());
    if (const auto& stop = plan.stop) {
        messageBox(this, q(stop->message), q("错误"), MsgButtons::Ok, MsgIcon::Error);
        return;
    }
    // Each document opens its own modal window in turn, with the reprint prompt and no name read
    // back.
    for (const RecordDocumentPlan& d : plan.documents) runPrintWindow(d.printKind, d.printMode, d.reprintPrompt);
}

void RecordWriterWindow::runPrintWindow(const std::string& kind, int mode, const std::string& prompt,
                                        std::optional<std::string> name)
{
    // The print settings are stored in m_patient.print before the window is built from them, and
    // exec blocks until it closes.
    m_patient.print.printKind = kind;
    m_patient.print.printMode = mode;
    m_patient.print.printPrompt = prompt;
    PrintWindow window(m_services, m_patient.print, this, std::move(name));
    window.exec();
}

// ---- closing -----------------------------------------------------------------------------------

void RecordWriterWindow::closeEvent(QCloseEvent* event)
{
    // The position is kept whatever the answer to the question below. It is written here, on the
    // UI thread, so that it lands before anything that follows the close (a worker's late write
    // would land on top of a newer value); two keys cost microseconds.
    keepPlace(m_services.settings, pos().x(), pos().y());
    // Yes clears the draft and accepts; No ignores the event, and the window stays open with its
    // draft.
    if (messageBox(this, q("病历书写即将关闭，是否关闭？"), q("询问"), MsgButtons::YesNo) == MsgAnswer::Yes) {
        // A chosen close keeps no draft; only an unclean end leaves one to restore.
        m_draftTimer->stop();
        m_drafts->clear();
        event->accept();
    } else {
        event->ignore();
    }
}

} // namespace ostrel
