#include "record/RecordWriterWindow.h"

#include "core/HisSession.h"
#include "core/InstallSettings.h"
#include "core/SettingsFile.h"
#include "core/platform/Platform.h"
#include "record/DraftWriter.h"
#include "record/PatientLookup.h"
#include "record/PatientPanel.h"
#include "record/PrintWindow.h"
#include "record/RecordChecks.h"
#include "record/RecordDocuments.h"
#include "record/RecordKeeping.h"
#include "record/RecordOutput.h"
#include "record/RecordPages.h"
#include "record/TemplatePane.h"
#include "ui/ControlNames.h"
#include "ui/Dialogs.h"
#include "ui/Keys.h"
#include "ui/MessageBox.h"
#include "ui/ProgramLife.h"
#include "ui/Text.h"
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

constexpr const char* kVersion = "1.83";
constexpr const char* kPatientSection = "病人基本信息";
constexpr const char* kProgramSection = "软件配置";
// The draft's keys for the controls that are not boxes.
constexpr const char* kDraftSex = "组合框4";
constexpr const char* kDraftAdmission = "选择框1";
constexpr const char* kDraftDischarge = "选择框2";
// A change reaches the draft writer this long after it was made, at the latest.
constexpr int kDraftDelayMs = 1000;

// Panel boxes, their settings keys and the PatientInfo field each holds, in the Enter chain order.
struct PanelBox {
    const char* box;
    const char* key;
    std::string PatientInfo::*field;
};
const PanelBox kPanel[] = {
    {"编辑框45", "住院号", &PatientInfo::inpatientNumber},
    {"编辑框37", "姓名", &PatientInfo::patientName},
    {"编辑框39", "年龄", &PatientInfo::age},
    {"编辑框40", "职业", &PatientInfo::occupation},
    {"编辑框41", "婚姻", &PatientInfo::maritalStatus},
    {"编辑框42", "民族", &PatientInfo::nation},
    {"编辑框50", "出生地", &PatientInfo::birthplace},
    {"编辑框43", "病史陈述者", &PatientInfo::historyNarrator},
    {"编辑框44", "床号", &PatientInfo::bedNumber},
    {"编辑框46", "入院时间", &PatientInfo::admissionTime},
    {"编辑框51", "记录时间", &PatientInfo::recordTime},
    {"编辑框47", "出院时间", &PatientInfo::dischargeTime},
    {"编辑框48", "住院天数", &PatientInfo::daysInHospital},
};

// Where Enter moves from each panel box when the box is not empty.
const std::pair<const char*, const char*> kPanelChain[] = {
    {"编辑框39", "编辑框40"}, {"编辑框40", "编辑框41"}, {"编辑框41", "编辑框42"}, {"编辑框42", "编辑框50"},
    {"编辑框50", "编辑框43"}, {"编辑框43", "编辑框44"}, {"编辑框44", "编辑框46"}, {"编辑框46", "编辑框51"},
    {"编辑框51", "编辑框47"}, {"编辑框47", "编辑框48"},
};

// Enter in the admission page's first boxes moves on whatever they hold.
const char* const kHeaderChain[] = {"编辑框_姓名", "编辑框_性别", "编辑框_年龄", "编辑框_床号",
                                    "编辑框_住院号", "编辑框9",      "编辑框10",     "编辑框11"};

} // namespace

// ---- construction ------------------------------------------------------------------------------

RecordWriterWindow::RecordWriterWindow(const Workbench& services, QWidget* parent)
    : QMainWindow(parent), m_services(services), m_ui(std::make_unique<Ui::RecordWriterWindow>())
{
    m_ui->setupUi(this);
    nameForm(this);
    setAttribute(Qt::WA_DeleteOnClose);
    findControls();
    connectTemplatePane();
    connectPatientPanel();
    connectMenus();

    // 1. Position, when both edges are stored and lie within the screen.
    const std::string leftText = m_services.settings.read(kProgramSection, "病历书写_左边");
    const std::string topText = m_services.settings.read(kProgramSection, "病历书写_顶边");
    if (!leftText.empty() && !topText.empty()) {
        bool okX = false, okY = false;
        const int x = q(leftText).trimmed().toInt(&okX);
        const int y = q(topText).trimmed().toInt(&okY);
        const QScreen* screen = QGuiApplication::primaryScreen();
        const QRect area = screen ? screen->geometry() : QRect();
        if (okX && okY && std::abs(x) <= area.width() && std::abs(y) <= area.height()) move(x, y);
    }
    // 2. Title.
    setWindowTitle(q("QuorvinHIS V") + q(kVersion));
    // 3. Names.
    const LoginRecord& login = m_services.login;
    m_labels["标签_医生姓名"]->setText(q(login.displayName));
    for (const char* name : {"标签_医院名称", "标签35", "标签76"}) m_labels[name]->setText(q(login.hospitalName));
    // 4. Focus into the inpatient number.
    m_boxes["编辑框45"]->setFocus();
    // 5. Template store.
    m_store = openTemplateStore(runFolder(), m_services.settings);
    loadTemplateTree();
    refreshCountLabel();
    // 6. Restore of the patient panel and of a draft left by an unclean end, on a worker.
    m_drafts = std::make_unique<DraftWriter>(
        std::make_unique<DraftJournal>(runFolder(), installSetting(install::RecordTablePassword), draftUser()),
        [this](std::uint64_t) { QMetaObject::invokeMethod(this, [this] { emit draftSaved(); }, Qt::QueuedConnection); });
    m_archive = std::make_shared<ArchiveSlot>(m_services.settings, false);
    m_draftTimer = new QTimer(this);
    m_draftTimer->setSingleShot(true);
    m_draftTimer->setInterval(kDraftDelayMs);
    connect(m_draftTimer, &QTimer::timeout, this, &RecordWriterWindow::saveDraftNow);
    connect(m_ui->按钮_放弃草稿, &QPushButton::clicked, this, &RecordWriterWindow::discardDraft);
    trackChanges();
    // The session ending (SIGTERM, SIGHUP) saves the texts as they are, whatever box is open.
    atSessionEnd(this, [this] { flushDraft(std::chrono::milliseconds(kSessionEndLimitMs / 2)); });
    restoreOnWorker();
}

RecordWriterWindow::~RecordWriterWindow()
{
    // The writer's thread ends here, having saved what was handed over; nothing it reports can
    // reach this window afterwards.
    m_drafts.reset();
    m_services.windows.showMainWindow();
}

std::string RecordWriterWindow::nowText() const
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(m_services.clock.now().time_since_epoch());
    return utf8(QDateTime::fromMSecsSinceEpoch(ms.count()).toString("yyyy-MM-dd hh:mm:ss"));
}

std::string RecordWriterWindow::draftUser() const
{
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
    for (auto* box : findChildren<QWidget*>()) {
        if (!qobject_cast<QLineEdit*>(box) && !qobject_cast<QPlainTextEdit*>(box)) continue;
        if (!box->objectName().startsWith(prefix) || box == m_keyword) continue;
        m_boxes[box->objectName()] = box;
        if (qobject_cast<QLineEdit*>(box)) box->installEventFilter(this);
    }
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
    pane->showWebAddress(q(installSetting(install::MakerWeb)));
    connect(left.标签_官网, &QLabel::linkActivated, this,
            [this](const QString& address) { m_services.platform.openAddress(utf8(address)); });
}

void RecordWriterWindow::connectPatientPanel()
{
    Ui::PatientPanel& right = m_ui->患者面板->ui();
    QTabWidget* tabs = m_ui->病历页->tabs();
    connect(right.按钮_切换到入院记录, &QPushButton::clicked, this, [tabs] { tabs->setCurrentIndex(0); });
    connect(right.按钮_切换到出院记录, &QPushButton::clicked, this, [tabs] { tabs->setCurrentIndex(1); });
    connect(m_fillButton, &QPushButton::clicked, this, &RecordWriterWindow::fillPatientInfo);
    connect(m_admissionBox, &QCheckBox::clicked, this,
            [this](bool on) { m_services.settings.write(kProgramSection, "写入院", switchText(on)); });
    connect(m_dischargeBox, &QCheckBox::clicked, this,
            [this](bool on) { m_services.settings.write(kProgramSection, "写出院", switchText(on)); });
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
    connect(m_ui->菜单_退出, &QAction::triggered, this, [] { QCoreApplication::exit(0); });
    handOver(m_ui->菜单_编号查询, "编号查询");
    handOver(m_ui->菜单_医嘱执行情况, "医嘱执行情况");
    connect(m_ui->菜单_发票报表, &QAction::triggered, this, [this] {
        if (!m_services.login.networkEdition) {
            messageBox(this, q("非农卫网络版，无法执行本操作！"), q("提示"), MsgButtons::Ok, MsgIcon::Warning);
            return;
        }
        // Hidden only when the report actually opened.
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
    return m_services.windows.menuItem(name, this);
}

// ---- boxes ---------------------------------------------------------------------------------------

QString RecordWriterWindow::boxText(const QString& name) const
{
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
    if (auto* line = qobject_cast<QLineEdit*>(w)) line->setText(text);
    else if (auto* memo = qobject_cast<QPlainTextEdit*>(w)) memo->setPlainText(QString(text).replace(q("\r\n"), q("\n")));
}

FormTexts RecordWriterWindow::pageTexts() const
{
    FormTexts texts;
    for (auto it = m_boxes.begin(); it != m_boxes.end(); ++it) texts[utf8(it.key())] = utf8(boxText(it.key()));
    for (auto it = m_labels.begin(); it != m_labels.end(); ++it) texts[utf8(it.key())] = utf8(it.value()->text());
    return texts;
}

void RecordWriterWindow::moveOn(QWidget* next)
{
    next->setFocus();
    if (auto* line = qobject_cast<QLineEdit*>(next)) line->selectAll();
}

// ---- keys ----------------------------------------------------------------------------------------

bool RecordWriterWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn) {
        if (watched == m_keyword || watched == m_boxes.value(q("编辑框45")) || watched == m_boxes.value(q("编辑框37"))) {
            auto* line = static_cast<QLineEdit*>(watched);
            QTimer::singleShot(0, line, [line] { line->selectAll(); });
        }
        return false;
    }
    if (event->type() == QEvent::KeyPress) return keyPressed(watched, static_cast<QKeyEvent*>(event));
    if (event->type() == QEvent::KeyRelease && isEnterKey(event)) return enterReleased(watched);
    return false;
}

bool RecordWriterWindow::keyPressed(QObject* watched, QKeyEvent* key)
{
    const QString name = watched->objectName();
    if (watched == m_sex) {
        const int pick = key->text() == q("1") ? 0 : key->text() == q("2") ? 1 : key->text() == q("3") ? 2 : -1;
        if (pick >= 0) {
            m_sex->setCurrentIndex(pick);
            return true;
        }
        if (isEnterKey(key)) return true;   // handled on release; keep the pop-up closed
    }
    if (key->key() == Qt::Key_Tab && name == q("编辑框39")) {
        moveOn(boxText(q("编辑框37")).isEmpty() ? m_boxes[q("编辑框37")] : m_sex);
        return true;
    }
    if (key->key() == Qt::Key_Tab && name == q("编辑框2")) {
        moveOn(m_sex->currentIndex() < 0 ? static_cast<QWidget*>(m_sex) : m_boxes[q("编辑框39")]);
        return true;
    }
    if (isEnterKey(key) && name == q("编辑框45") && m_services.login.networkEdition) {
        if (!boxText(name).isEmpty()) lookUpPatient();
        return true;
    }
    return false;
}

bool RecordWriterWindow::enterReleased(QObject* watched)
{
    const QString name = watched->objectName();
    if (watched == m_fillButton) {
        fillPatientInfo();
        return true;
    }
    if (watched == m_sex) {
        if (m_sex->currentIndex() >= 0) moveOn(m_boxes[q("编辑框39")]);
        return true;
    }
    if (name == q("编辑框45")) {
        if (!m_services.login.networkEdition && !boxText(name).isEmpty()) moveOn(m_boxes[q("编辑框37")]);
        return true;
    }
    if (name == q("编辑框37")) {
        if (!boxText(name).isEmpty()) moveOn(m_sex);
        return true;
    }
    if (name == q("编辑框48")) {
        if (!boxText(name).isEmpty()) m_fillButton->setFocus();
        return true;
    }
    for (const auto& [from, to] : kPanelChain) {
        if (name == q(from)) {
            if (!boxText(name).isEmpty()) moveOn(m_boxes[q(to)]);
            return true;
        }
    }
    for (std::size_t i = 0; i + 1 < std::size(kHeaderChain); ++i) {
        if (name == q(kHeaderChain[i])) {
            moveOn(m_boxes[q(kHeaderChain[i + 1])]);
            return true;
        }
    }
    return false;
}

// ---- template store and tree ------------------------------------------------------------------

void RecordWriterWindow::loadTemplateTree()
{
    m_ui->模板窗格->showTemplates(buildTemplateTree(m_store->items()));
    m_ui->模板窗格->showSource(q(m_store->status().text));
}

void RecordWriterWindow::refreshCountLabel() { m_ui->模板窗格->showCount(m_store->recordCount()); }

bool RecordWriterWindow::storeWritable()
{
    if (!m_store->status().readOnly) return true;
    messageBox(this, q(m_store->status().text + "，暂时不能修改模板。"), q("提示"), MsgButtons::Ok, MsgIcon::Information);
    loadTemplateTree();
    return false;
}

bool RecordWriterWindow::overwriteChanged(const QString& question)
{
    const bool overwrite =
        messageBox(this, q("此模板在您打开后已被其他工作站修改。\r\n") + question + q("\r\n（否：重新载入模板）"), q("提示"),
                   MsgButtons::YesNo, MsgIcon::Question) == MsgAnswer::Yes;
    if (!overwrite) loadTemplateTree();
    return overwrite;
}

void RecordWriterWindow::addCategory()
{
    const auto answer = inputBox(this, q("请输入新分类的名字"), q("分类名称"), QString());
    if (!answer) return;
    if (QString(*answer).remove(' ').isEmpty()) return;
    if (!storeWritable()) return;
    if (m_store->addCategory(utf8(*answer)))
        messageBox(this, q("新分类添加成功"), q("恭喜"));
    else
        messageBox(this, q("新分类添加失败"), q("错误"), MsgButtons::Ok, MsgIcon::Error);
    loadTemplateTree();
}

void RecordWriterWindow::showAndFocus(QWidget* box) { m_ui->病历页->showAndFocus(box); }

void RecordWriterWindow::saveAsTemplate()
{
    const FormTexts form = pageTexts();
    const bool chosen = m_system->currentIndex() >= 0;
    const auto stop = checkTemplateForm(
        form, chosen, [this](std::string_view name) { return m_store->nameTaken(name); },
        [this](const std::string& question) {
            return messageBox(this, q(question), QString(), MsgButtons::YesNo, MsgIcon::Question) == MsgAnswer::Yes;
        });
    if (stop) {
        if (!stop->message.empty()) messageBox(this, q(stop->message));
        loadTemplateTree();
        if (stop->refreshCount) refreshCountLabel();
        if (stop->focus == "组合框3") m_system->setFocus();
        else if (QWidget* box = m_boxes.value(q(stop->focus))) showAndFocus(box);
        return;
    }
    const TemplateRecord record =
        templateFromForm(form, m_system->currentData().toLongLong(), utf8(m_system->currentText()));
    if (!storeWritable()) return;
    const bool added = m_store->addTemplate(record);
    if (added) messageBox(this, q("数据成功保存"));
    loadTemplateTree();
    if (added) refreshCountLabel();
}

void RecordWriterWindow::renameTemplateItem()
{
    QTreeWidgetItem* item = m_tree->currentItem();
    if (!item) return;
    const auto answer = inputBox(this, q("请填写此项新名称"), q("修改名称"), item->text(0));
    if (!answer) return;
    if (QString(*answer).remove(' ').isEmpty()) return;
    const qlonglong id = item->data(0, Qt::UserRole).toLongLong();
    const qlonglong seen = item->data(0, TemplatePane::kVersionRole).toLongLong();
    if (!storeWritable()) return;
    const auto before = m_store->recordById(id);
    if (before) {
        messageBox(this, q(before->name));
        if (m_store->rename(id, utf8(*answer), seen) == StoreEdit::Changed) {
            if (!overwriteChanged(q("仍要改为新名称吗？"))) return;
            m_store->rename(id, utf8(*answer), kAnyVersion);
        }
    }
    loadTemplateTree();
}

void RecordWriterWindow::deleteTemplateItem()
{
    QTreeWidgetItem* item = m_tree->currentItem();
    if (!item) return;
    if (item->childCount() > 0) {
        messageBox(this, item->text(0) + q("有模板，此项不能删除!\r\n如需删除,请先删除其下的模板!"), q("提示"));
        return;
    }
    if (!storeWritable()) return;
    const qlonglong id = item->data(0, Qt::UserRole).toLongLong();
    if (m_store->remove(id, item->data(0, TemplatePane::kVersionRole).toLongLong()) == StoreEdit::Changed) {
        if (!overwriteChanged(q("仍要删除吗？"))) return;
        m_store->remove(id, kAnyVersion);
    }
    loadTemplateTree();
}

void RecordWriterWindow::findTemplate()
{
    if (m_ui->模板窗格->selectFirstMatch()) return;
    messageBox(this, q("未找到相关病历模板，请使用关键字词查找！"), q("提示"), MsgButtons::Ok, MsgIcon::Information);
    m_keyword->setFocus();
    m_keyword->selectAll();
}

void RecordWriterWindow::applyTemplate(QTreeWidgetItem* item)
{
    for (const char* box : kAppliedBoxes) setBoxText(box, QString());
    if (!item) return;
    const auto record = m_store->recordById(item->data(0, Qt::UserRole).toLongLong());
    if (!record || record->isCategory()) return;
    const bool network = m_services.login.networkEdition;
    for (const TemplateRecord& match : m_store->recordsNamed(utf8(item->text(0)))) {
        const FormTexts boxes =
            templateBoxTexts(match, network, pageTexts(), m_patient.ageYears, m_patient.admissionMoment);
        for (const auto& [box, text] : boxes) setBoxText(q(box), q(text));
    }
}

// ---- composition quick buttons ---------------------------------------------------------------

void RecordWriterWindow::menstrualQuickButton() { setBoxText("编辑框22", q(menstrualQuickText(m_lastAdmissionStamp))); }

void RecordWriterWindow::menopauseQuickButton() { setBoxText("编辑框22", q(menopauseQuickText())); }

// ---- patient panel -----------------------------------------------------------------------------

void RecordWriterWindow::lookUpPatient()
{
    auto* numberBox = static_cast<QLineEdit*>(m_boxes["编辑框45"]);
    numberBox->setText(q(padInpatientNumber(utf8(numberBox->text()))));
    m_patient.inpatientNumber = utf8(numberBox->text());

    // The UI thread never waits on the HIS: a stalled server leaves the window working.
    setCursor(Qt::BusyCursor);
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
    auto* numberBox = static_cast<QLineEdit*>(m_boxes["编辑框45"]);
    if (!row) {
        messageBox(this, q("无此住院号信息，请确认住院号！"), q("错误"), MsgButtons::Ok, MsgIcon::Error);
        numberBox->setFocus();
        return;
    }
    const PatientFill fill = patientFillFromRow(*row);
    if (fill.stillInWard) {
        const QString question = q("患者") + q(fill.name) + q("尚未出院，要继续吗？");
        if (messageBox(this, question, q("提示"), MsgButtons::YesNo) != MsgAnswer::Yes) return;
    }
    setBoxText("编辑框37", q(fill.name));
    m_sex->setCurrentIndex(fill.sexIndex);
    setBoxText("编辑框39", q(fill.age));
    if (fill.defaults) {
        setBoxText("编辑框40", q(fill.defaults->occupation));
        setBoxText("编辑框41", q(fill.defaults->maritalStatus));
        setBoxText("编辑框43", q(fill.defaults->historyNarrator));
    }
    m_patient.ageYears = fill.ageYears;
    setBoxText("编辑框44", q(fill.bedNumber));
    m_lastAdmissionStamp = fill.admissionStamp;
    m_lastDischargeStamp = fill.dischargeStamp;
    m_keyword->setText(q(fill.diagnosis));
    setBoxText("编辑框46", q(fill.admissionTime));
    setBoxText("编辑框51", q(fill.recordTime));
    m_patient.admissionMoment = fill.admissionMoment;
    setBoxText("编辑框47", q(fill.dischargeTime));
    setBoxText("编辑框48", q(fill.daysInHospital));
    m_keyword->setFocus();
}

void RecordWriterWindow::fillPatientInfo()
{
    for (const PanelBox& p : kPanel) m_patient.*p.field = utf8(boxText(p.box));
    m_patient.sex = m_sex->currentIndex() >= 0 ? utf8(m_sex->currentText()) : std::string();

    if (const auto stop = checkPatientInfo(m_patient)) {
        messageBox(this, q(stop->message), q("提示"));
        if (stop->focus == "组合框4") m_sex->setFocus();
        else showAndFocus(m_boxes.value(q(stop->focus)));
        return;
    }
    if (messageBox(this, q("患者基本信息已准备好，是否填入信息？"), q("询问"), MsgButtons::YesNo) != MsgAnswer::Yes) return;

    const PatientInfo& p = m_patient;
    const std::pair<const char*, const std::string*> targets[] = {
        {"编辑框_姓名", &p.patientName}, {"编辑框_性别", &p.sex},     {"编辑框_年龄", &p.age},
        {"编辑框_床号", &p.bedNumber},   {"编辑框_住院号", &p.inpatientNumber},
        {"编辑框9", &p.patientName},     {"编辑框14", &p.sex},        {"编辑框10", &p.age},
        {"编辑框15", &p.birthplace},     {"编辑框11", &p.occupation}, {"编辑框13", &p.maritalStatus},
        {"编辑框12", &p.nation},         {"编辑框18", &p.historyNarrator},
        {"编辑框16", &p.admissionTime},  {"编辑框17", &p.recordTime},
        {"编辑框2", &p.patientName},     {"编辑框33", &p.sex},        {"编辑框34", &p.age},
        {"编辑框35", &p.bedNumber},      {"编辑框36", &p.inpatientNumber},
        {"编辑框52", &p.patientName},    {"编辑框53", &p.age},        {"编辑框54", &p.sex},
        {"编辑框55", &p.admissionTime},  {"编辑框56", &p.dischargeTime},
        {"编辑框57", &p.daysInHospital},
    };
    for (const auto& [box, value] : targets) setBoxText(box, q(*value));

    for (const PanelBox& b : kPanel) m_services.settings.write(kPatientSection, b.key, p.*b.field);
    m_services.settings.write(kPatientSection, "性别", std::to_string(m_sex->currentIndex()));
    m_writeButton->setFocus();
}

void RecordWriterWindow::restoreOnWorker()
{
    struct Restored {
        QMap<QString, QString> values;
        int sex = 0;
        bool admission = false;
        bool discharge = false;
        std::optional<Draft> draft;
    };
    m_restore.run(
        [settings = m_services.settings, user = draftUser()](std::stop_token) {
            Restored r;
            for (const PanelBox& b : kPanel) r.values[b.box] = q(settings.read(kPatientSection, b.key));
            bool ok = false;
            r.sex = q(settings.read(kPatientSection, "性别")).trimmed().toInt(&ok);
            if (!ok) r.sex = 0;
            r.admission = isOn(settings.read(kProgramSection, "写入院"));
            r.discharge = isOn(settings.read(kProgramSection, "写出院"));
            DraftJournal journal(runFolder(), installSetting(install::RecordTablePassword), user);
            if (journal.open()) r.draft = journal.load();
            return r;
        },
        [this](const Restored& r) {
            m_settingsPanel = r.values;
            m_settingsSex = r.sex;
            m_settingsChecks = {r.admission, r.discharge};
            applyRestore(r.values, r.sex, r.admission, r.discharge);
            if (r.draft) applyDraft(*r.draft);
            m_restoreDone = true;
            emit restoreFinished();
        });
}

void RecordWriterWindow::applyRestore(const QMap<QString, QString>& values, int sexIndex, bool admission,
                                      bool discharge)
{
    for (auto it = values.begin(); it != values.end(); ++it) setBoxText(it.key(), it.value());
    m_sex->setCurrentIndex(sexIndex >= 0 && sexIndex < m_sex->count() ? sexIndex : -1);
    m_admissionBox->setChecked(admission);
    m_dischargeBox->setChecked(discharge);
}

// ---- draft ---------------------------------------------------------------------------------------

void RecordWriterWindow::trackChanges()
{
    for (QWidget* box : m_boxes) {
        if (auto* line = qobject_cast<QLineEdit*>(box)) connect(line, &QLineEdit::textChanged, this, &RecordWriterWindow::noteChange);
        else if (auto* memo = qobject_cast<QPlainTextEdit*>(box))
            connect(memo, &QPlainTextEdit::textChanged, this, &RecordWriterWindow::noteChange);
    }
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
    FormTexts texts;
    for (auto it = m_boxes.begin(); it != m_boxes.end(); ++it) texts[utf8(it.key())] = utf8(boxText(it.key()));
    texts[kDraftSex] = std::to_string(m_sex->currentIndex());
    texts[kDraftAdmission] = m_admissionBox->isChecked() ? "1" : "0";
    texts[kDraftDischarge] = m_dischargeBox->isChecked() ? "1" : "0";
    return texts;
}

void RecordWriterWindow::saveDraftNow()
{
    m_draftTimer->stop();
    m_drafts->post(Draft{nowText(), draftTexts()});
}

bool RecordWriterWindow::flushDraft(std::chrono::milliseconds limit)
{
    // The timer runs from a change until its texts are handed over: nothing unsaved otherwise.
    if (m_draftTimer->isActive()) saveDraftNow();
    return m_drafts->flush(limit);
}

void RecordWriterWindow::applyDraft(const Draft& draft)
{
    for (const auto& [name, text] : draft.texts) setBoxText(q(name), q(text));
    const int sex = q(formText(draft.texts, kDraftSex)).toInt();
    m_sex->setCurrentIndex(sex >= 0 && sex < m_sex->count() ? sex : -1);
    m_admissionBox->setChecked(formText(draft.texts, kDraftAdmission) == "1");
    m_dischargeBox->setChecked(formText(draft.texts, kDraftDischarge) == "1");
    m_ui->标签_草稿->setText(q("已恢复上次未写完的病历（") + q(draft.savedAt) + q("）"));
    m_ui->按钮_放弃草稿->setVisible(true);
}

void RecordWriterWindow::discardDraft()
{
    m_draftTimer->stop();
    m_drafts->clear();
    // Back to what the opening would have shown without the draft.
    for (QWidget* box : m_boxes) setBoxText(box->objectName(), QString());
    applyRestore(m_settingsPanel, m_settingsSex, m_settingsChecks.first, m_settingsChecks.second);
    m_draftTimer->stop();   // the boxes' changes above are no draft
    m_ui->标签_草稿->clear();
    m_ui->按钮_放弃草稿->setVisible(false);
}

QString RecordWriterWindow::draftStatus() const { return m_ui->标签_草稿->text(); }

// ---- documents ---------------------------------------------------------------------------------

void RecordWriterWindow::writeRecords()
{
    // One writing at a time: the button stays off until the last print window of this one closed.
    if (m_writing) return;
    m_writeButton->setEnabled(false);
    const bool admission = m_admissionBox->isChecked();
    const bool discharge = m_dischargeBox->isChecked();
    const FormTexts pages = pageTexts();
    if (const auto stop = checkWriteRecords(pages, admission, discharge)) {
        messageBox(this, q(stop->message), q("错误"), MsgButtons::Ok, MsgIcon::Warning);
        if (!stop->focus.empty()) m_boxes.value(q(stop->focus))->setFocus();
        m_writeButton->setEnabled(true);
        return;
    }
    std::vector<RecordDocumentPlan> plans;
    if (admission) plans.push_back(admissionPlan(pages));
    if (discharge) plans.push_back(dischargePlan(pages));
    m_writing = true;
    setCursor(Qt::BusyCursor);
    m_ui->标签_忙->setText(q("正在写病历，请稍候……"));
    writeNext(std::move(plans), false);
}

void RecordWriterWindow::writeNext(std::vector<RecordDocumentPlan> plans, bool anyWritten)
{
    if (plans.empty()) {
        finishWriting(anyWritten);
        return;
    }
    RecordDocumentPlan plan = std::move(plans.front());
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
            if (!w.written) return w;
            const std::shared_ptr<RecordArchive> archive = slot->get();
            w.kept = archive && archive->add(recordToKeep(plan, at, by));
            w.name = recordPatientName(plan.outputName);
            return w;
        },
        [this, plan, plans = std::move(plans), anyWritten](const Written& w) mutable {
            if (w.written) {
                if (!w.kept)
                    messageBox(this, q(plan.printKind) + q("已写好，但未能存入病历档案！"), q("警告"), MsgButtons::Ok,
                               MsgIcon::Warning);
                runPrintWindow(plan.printKind, plan.printMode, plan.writtenPrompt, w.name);
            } else {
                // Offering to print here would print the record written before, perhaps another
                // patient's.
                messageBox(this, q(plan.printKind) + q("写入失败，请检查办公软件和病历模板后重试！"), q("错误"),
                           MsgButtons::Ok, MsgIcon::Error);
            }
            writeNext(std::move(plans), anyWritten || w.written);
        });
}

void RecordWriterWindow::finishWriting(bool anyWritten)
{
    // The record is on paper and in the archive now; the draft has done its work.
    if (anyWritten) {
        m_draftTimer->stop();
        m_drafts->clear();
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
    const bool admission = m_admissionBox->isChecked();
    const bool discharge = m_dischargeBox->isChecked();
    if (const auto stop = checkPrintRecords(admission, discharge)) {
        messageBox(this, q(stop->message), q("错误"), MsgButtons::Ok, MsgIcon::Error);
        return;
    }
    if (admission) runPrintWindow("入院记录", 1, "打印已写好的入院记录，确认打印？");
    if (discharge) runPrintWindow("出院记录", 2, "打印已写好的出院记录，确认打印？");
}

void RecordWriterWindow::runPrintWindow(const std::string& kind, int mode, const std::string& prompt,
                                        std::optional<std::string> name)
{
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
    const QPoint at = pos();
    m_services.settings.write(kProgramSection, "病历书写_左边", std::to_string(at.x()));
    m_services.settings.write(kProgramSection, "病历书写_顶边", std::to_string(at.y()));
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
