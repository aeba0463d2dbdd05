#include "record/RecordWriterWindow.h"

#include "core/HisSession.h"
#include "core/InstallSettings.h"
#include "core/SettingsFile.h"
#include "core/platform/Platform.h"
#include "record/PatientLookup.h"
#include "record/PrintWindow.h"
#include "record/RecordChecks.h"
#include "record/RecordDocuments.h"
#include "record/RecordOutput.h"
#include "ui/Dialogs.h"
#include "ui/MessageBox.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

namespace ostrel {
namespace {

constexpr const char* kVersion = "1.83";
constexpr const char* kPatientSection = "病人基本信息";
constexpr const char* kProgramSection = "软件配置";

QString q(const std::string& s) { return QString::fromStdString(s); }
std::string s(const QString& q) { return q.toStdString(); }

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

bool isEnter(const QEvent* e)
{
    const auto* k = static_cast<const QKeyEvent*>(e);
    return k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
}

QString accessibleWords(const QString& label)
{
    QString words = label;
    words.remove(QChar(u'：')).remove(QChar(u':')).remove(QChar(u' '));
    return words;
}

} // namespace

// ---- construction ------------------------------------------------------------------------------

RecordWriterWindow::RecordWriterWindow(const Workbench& services, QWidget* parent)
    : QMainWindow(parent), m_services(services)
{
    setObjectName("RecordWriterWindow");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Ostrel");

    auto* central = new QWidget(this);
    auto* row = new QHBoxLayout(central);
    auto* left = new QWidget(central);
    buildLeftPane(left);
    m_tabs = new QTabWidget(central);
    m_tabs->setObjectName("选择夹1");
    m_tabs->setAccessibleName("选择夹1");
    const auto scrolled = [this](QWidget* page) {
        auto* area = new QScrollArea(m_tabs);
        area->setWidget(page);
        area->setWidgetResizable(true);
        return area;
    };
    m_tabs->addTab(scrolled(buildAdmissionPage()), "入院记录");
    m_tabs->addTab(scrolled(buildDischargePage()), "出院记录");
    m_tabs->addTab(scrolled(buildPediatricPage()), "儿科入院");
    auto* firstCourse = new QWidget(m_tabs);
    firstCourse->setObjectName("首次病志");
    m_tabs->addTab(firstCourse, "首次病志");
    auto* right = new QWidget(central);
    buildRightPane(right);
    row->addWidget(left);
    row->addWidget(m_tabs, 1);
    row->addWidget(right);
    setCentralWidget(central);
    buildMenus();
    resize(1180, 760);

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
    setWindowTitle(QString("QuorvinHIS V") + kVersion);
    // 3. Names.
    const LoginRecord& login = m_services.login;
    m_labels["标签_医生姓名"]->setText(q(login.displayName));
    for (const char* name : {"标签_医院名称", "标签35", "标签76"}) m_labels[name]->setText(q(login.hospitalName));
    // 4. Focus into the inpatient number.
    m_boxes["编辑框45"]->setFocus();
    // 5. Template store.
    m_store.open(runFolder());
    loadTemplateTree();
    refreshCountLabel();
    // 6. Restore of the patient panel, on a worker.
    restoreOnWorker();
}

RecordWriterWindow::~RecordWriterWindow()
{
    m_services.windows.showMainWindow();
}

QLineEdit* RecordWriterWindow::lineBox(const QString& name, const QString& label)
{
    auto* box = new QLineEdit;
    box->setObjectName(name);
    box->setAccessibleName(accessibleWords(label));
    box->setAccessibleDescription(name);
    box->installEventFilter(this);
    m_boxes[name] = box;
    return box;
}

QWidget* RecordWriterWindow::memoBox(const QString& name, const QString& label, int lines)
{
    auto* box = new QPlainTextEdit;
    box->setObjectName(name);
    box->setAccessibleName(accessibleWords(label));
    box->setAccessibleDescription(name);
    box->setTabChangesFocus(true);
    box->setMinimumHeight(box->fontMetrics().lineSpacing() * lines + 12);
    m_boxes[name] = box;
    return box;
}

QLabel* RecordWriterWindow::namedLabel(const QString& name, const QString& text)
{
    auto* label = new QLabel(text);
    label->setObjectName(name);
    label->setAccessibleName(text.isEmpty() ? name : text);
    label->setAccessibleDescription(name);
    m_labels[name] = label;
    return label;
}

QPushButton* RecordWriterWindow::button(const QString& name, const QString& text)
{
    auto* b = new QPushButton(text);
    b->setObjectName(name);
    b->setAccessibleName(text);
    b->setAccessibleDescription(name);
    b->setAutoDefault(false);
    return b;
}

void RecordWriterWindow::buildLeftPane(QWidget* pane)
{
    auto* v = new QVBoxLayout(pane);
    auto* doctor = new QHBoxLayout;
    doctor->addWidget(new QLabel("当前登录医师："));
    doctor->addWidget(namedLabel("标签_医生姓名", ""), 1);
    v->addLayout(doctor);

    auto* search = new QHBoxLayout;
    m_keyword = new QLineEdit;
    m_keyword->setObjectName("编辑框32");
    m_keyword->setAccessibleName("查找关键字");
    m_keyword->setAccessibleDescription("编辑框32");
    m_keyword->installEventFilter(this);
    auto* find = button("按钮_查找", "查找");
    connect(find, &QPushButton::clicked, this, &RecordWriterWindow::findTemplate);
    search->addWidget(m_keyword, 1);
    search->addWidget(find);
    v->addLayout(search);

    m_tree = new QTreeWidget;
    m_tree->setObjectName("树型框1");
    m_tree->setAccessibleName("模板");
    m_tree->setAccessibleDescription("树型框1");
    m_tree->setHeaderHidden(true);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    m_tree->setMinimumWidth(220);
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) { applyTemplate(item); });
    m_treeMenu = new QMenu(this);
    m_treeMenu->setObjectName("模板菜单");
    m_treeMenu->addAction("修改名称", this, &RecordWriterWindow::renameTemplateItem);
    m_treeMenu->addAction("删除模板 ", this, &RecordWriterWindow::deleteTemplateItem);
    connect(m_tree, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        QTreeWidgetItem* item = m_tree->itemAt(pos);
        if (!item) return;
        m_tree->setCurrentItem(item);
        m_treeMenu->popup(m_tree->viewport()->mapToGlobal(pos));
    });
    v->addWidget(m_tree, 1);

    auto* count = new QHBoxLayout;
    count->addWidget(new QLabel("共有模板："));
    m_count = namedLabel("标签75", "0个");
    count->addWidget(m_count, 1);
    v->addLayout(count);

    auto* form = new QGridLayout;
    form->addWidget(new QLabel("属于系统："), 0, 0);
    m_system = new QComboBox;
    m_system->setObjectName("组合框3");
    m_system->setAccessibleName("属于系统");
    m_system->setAccessibleDescription("组合框3");
    form->addWidget(m_system, 0, 1);
    form->addWidget(new QLabel("模板名称："), 1, 0);
    form->addWidget(lineBox("编辑框31", "模板名称："), 1, 1);
    v->addLayout(form);

    auto* buttons = new QGridLayout;
    auto* addCat = button("按钮_添加分类", "添加分类");
    auto* saveAs = button("按钮_另存为模板", "另存为模板");
    auto* menses = button("按钮_月经婚育", "月经婚育");
    auto* menopause = button("按钮_绝经婚育", "绝经婚育");
    connect(addCat, &QPushButton::clicked, this, &RecordWriterWindow::addCategory);
    connect(saveAs, &QPushButton::clicked, this, &RecordWriterWindow::saveAsTemplate);
    connect(menses, &QPushButton::clicked, this, &RecordWriterWindow::menstrualQuickButton);
    connect(menopause, &QPushButton::clicked, this, &RecordWriterWindow::menopauseQuickButton);
    buttons->addWidget(addCat, 0, 0);
    buttons->addWidget(saveAs, 0, 1);
    buttons->addWidget(menses, 1, 0);
    buttons->addWidget(menopause, 1, 1);
    v->addLayout(buttons);

    v->addWidget(new QLabel("官方 QQ群号：3180642"));
    const QString web = q(installSetting(install::MakerWeb));
    auto* link = new QLabel(QString("<a href=\"%1\">官方web网站:%1</a>").arg(web.toHtmlEscaped()));
    link->setObjectName("标签_官网");
    link->setAccessibleName("官方web网站");
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    connect(link, &QLabel::linkActivated, this, [this](const QString& address) { m_services.platform.openAddress(s(address)); });
    v->addWidget(link);
}

QVBoxLayout* RecordWriterWindow::buildRecordPageTop(QWidget* page, const char* hospitalLabel, const char* title,
                                                   LabelledBoxes headBoxes, LabelledBoxes leftCol,
                                                   LabelledBoxes rightCol)
{
    auto* v = new QVBoxLayout(page);
    auto* hospital = namedLabel(hospitalLabel, "");
    hospital->setAlignment(Qt::AlignCenter);
    v->addWidget(hospital);
    auto* heading = new QLabel(title);
    heading->setAlignment(Qt::AlignCenter);
    v->addWidget(heading);

    auto* head = new QHBoxLayout;
    for (const auto& [label, name] : headBoxes) {
        head->addWidget(new QLabel(label));
        head->addWidget(lineBox(name, label));
    }
    v->addLayout(head);

    auto* grid = new QGridLayout;
    for (int r = 0; r < static_cast<int>(leftCol.size()); ++r) {
        grid->addWidget(new QLabel(leftCol[r].first), r, 0);
        grid->addWidget(lineBox(leftCol[r].second, leftCol[r].first), r, 1);
        grid->addWidget(new QLabel(rightCol[r].first), r, 2);
        grid->addWidget(lineBox(rightCol[r].second, rightCol[r].first), r, 3);
    }
    v->addLayout(grid);
    return v;
}

QWidget* RecordWriterWindow::buildAdmissionPage()
{
    auto* page = new QWidget;
    page->setObjectName("入院记录页");
    const std::pair<const char*, const char*> headBoxes[] = {
        {"姓名：", "编辑框_姓名"}, {"性别：", "编辑框_性别"}, {"年龄：", "编辑框_年龄"},
        {"床位号：", "编辑框_床号"}, {"住院号：", "编辑框_住院号"}};
    const std::pair<const char*, const char*> leftCol[] = {
        {"姓    名：", "编辑框9"}, {"年    龄：", "编辑框10"}, {"职    业：", "编辑框11"},
        {"民    族：", "编辑框12"}, {"婚    姻：", "编辑框13"}};
    const std::pair<const char*, const char*> rightCol[] = {
        {"性    别：", "编辑框14"}, {"出 生 地：", "编辑框15"}, {"入院时间：", "编辑框16"},
        {"记录时间：", "编辑框17"}, {"病史陈述者：", "编辑框18"}};
    auto* v = buildRecordPageTop(page, "标签_医院名称", "入 院 记 录", headBoxes, leftCol, rightCol);

    const std::pair<const char*, const char*> memos[] = {
        {"主诉：", "编辑框8"},   {"现病史：", "编辑框19"},     {"既往史：", "编辑框20"},
        {"个人史：", "编辑框21"}, {"月经婚育史：", "编辑框22"}, {"家族史：", "编辑框23"}};
    for (const auto& [label, name] : memos) {
        v->addWidget(new QLabel(label));
        v->addWidget(memoBox(name, label, name == QString("编辑框8") ? 2 : 3));
    }

    v->addWidget(new QLabel("体格检查"));
    auto* vitals = new QHBoxLayout;
    const std::tuple<const char*, const char*, const char*> signs[] = {
        {"体温：", "编辑框24", "℃"}, {"脉搏：", "编辑框25", "次/分"}, {"呼吸：", "编辑框26", "次/分"},
        {"血压：", "编辑框27", "mmHg"}};
    for (const auto& [label, name, unit] : signs) {
        vitals->addWidget(new QLabel(label));
        vitals->addWidget(lineBox(name, label));
        vitals->addWidget(new QLabel(unit));
    }
    v->addLayout(vitals);
    v->addWidget(memoBox("编辑框28", "体格检查", 4));
    v->addWidget(new QLabel("辅助检查"));
    v->addWidget(new QLabel("辅助检查："));
    v->addWidget(memoBox("编辑框29", "辅助检查：", 3));
    v->addWidget(new QLabel("初步诊断："));
    v->addWidget(memoBox("编辑框30", "初步诊断：", 2));
    return page;
}

QWidget* RecordWriterWindow::buildDischargePage()
{
    auto* page = new QWidget;
    page->setObjectName("出院记录页");
    const std::pair<const char*, const char*> headBoxes[] = {
        {"姓名：", "编辑框2"}, {"性别：", "编辑框33"}, {"年龄：", "编辑框34"}, {"床位号：", "编辑框35"},
        {"住院号：", "编辑框36"}};
    const std::pair<const char*, const char*> leftCol[] = {
        {"姓    名：", "编辑框52"}, {"年    龄：", "编辑框53"}, {"性    别：", "编辑框54"}};
    const std::pair<const char*, const char*> rightCol[] = {
        {"入院日期：", "编辑框55"}, {"出院日期：", "编辑框56"}, {"住院天数：", "编辑框57"}};
    auto* v = buildRecordPageTop(page, "标签35", "出 院 记 录", headBoxes, leftCol, rightCol);

    const std::pair<const char*, const char*> memos[] = {
        {"入院诊断：", "编辑框58"}, {"入院时情况：", "编辑框59"}, {"诊疗经过：", "编辑框60"},
        {"出院时情况：", "编辑框61"}, {"出院诊断：", "编辑框62"}, {"出院医嘱：", "编辑框63"}};
    for (const auto& [label, name] : memos) {
        v->addWidget(new QLabel(label));
        v->addWidget(memoBox(name, label, 3));
    }
    return page;
}

QWidget* RecordWriterWindow::buildPediatricPage()
{
    // A form to type into; nothing fills, reads or saves it.
    auto* page = new QWidget;
    page->setObjectName("儿科入院页");
    auto* v = new QVBoxLayout(page);
    auto* hospital = namedLabel("标签76", "");
    hospital->setAlignment(Qt::AlignCenter);
    v->addWidget(hospital);
    auto* title = new QLabel("入 院 记 录");
    title->setAlignment(Qt::AlignCenter);
    v->addWidget(title);
    const auto free = [](const QString& label, bool memo) -> QWidget* {
        QWidget* box = memo ? static_cast<QWidget*>(new QPlainTextEdit) : new QLineEdit;
        box->setObjectName("儿科_" + accessibleWords(label));
        box->setAccessibleName(accessibleWords(label));
        box->setAccessibleDescription(box->objectName());
        if (memo) box->setMinimumHeight(60);
        return box;
    };
    auto* head = new QHBoxLayout;
    for (const char* label : {"姓名：", "性别：", "年龄：", "床位号：", "住院号："}) {
        head->addWidget(new QLabel(label));
        auto* box = free(label, false);
        box->setObjectName(QString("儿科_页眉_") + accessibleWords(label));
        head->addWidget(box);
    }
    v->addLayout(head);
    auto* grid = new QGridLayout;
    const char* pairs[] = {"姓    名：", "性    别：", "出 生 地：", "年    龄：", "职    业：",
                           "入院时间：", "民    族：", "记录时间：", "婚    姻：", "病史陈述者："};
    for (int i = 0; i < 10; ++i) {
        grid->addWidget(new QLabel(pairs[i]), i / 2, (i % 2) * 2);
        grid->addWidget(free(pairs[i], false), i / 2, (i % 2) * 2 + 1);
    }
    v->addLayout(grid);
    for (const char* label : {"主诉：", "现病史：", "出生史：", "个人史：", "喂养史：", "生长发育史：", "预防接种史：",
                              "家族史："}) {
        v->addWidget(new QLabel(label));
        v->addWidget(free(label, true));
    }
    v->addWidget(new QLabel("体格检查"));
    auto* vitals = new QHBoxLayout;
    const std::pair<const char*, const char*> signs[] = {
        {"体温：", "℃"}, {"脉搏：", "次/分"}, {"呼吸：", "次/分"}, {"体重：", "kg"}};
    for (const auto& [label, unit] : signs) {
        vitals->addWidget(new QLabel(label));
        vitals->addWidget(free(label, false));
        vitals->addWidget(new QLabel(unit));
    }
    v->addLayout(vitals);
    auto* exam = free("体格检查", true);
    v->addWidget(exam);
    v->addWidget(new QLabel("辅助检查"));
    v->addWidget(new QLabel("辅助检查："));
    v->addWidget(free("辅助检查：", true));
    v->addWidget(new QLabel("初步诊断："));
    v->addWidget(free("初步诊断：", true));
    return page;
}

void RecordWriterWindow::buildRightPane(QWidget* pane)
{
    auto* v = new QVBoxLayout(pane);
    auto* firstCourse = button("按钮_切换到首次病程记录", "切换到首次病程记录");
    auto* toAdmission = button("按钮_切换到入院记录", "切换到入院记录");
    auto* toPediatric = button("按钮_切换到儿科入院记录", "切换到儿科入院记录");
    auto* toDischarge = button("按钮_切换到出院记录", "切换到出院记录");
    firstCourse->setEnabled(false);
    toPediatric->setEnabled(false);
    connect(toAdmission, &QPushButton::clicked, this, [this] { m_tabs->setCurrentIndex(0); });
    connect(toDischarge, &QPushButton::clicked, this, [this] { m_tabs->setCurrentIndex(1); });
    for (auto* b : {firstCourse, toAdmission, toPediatric, toDischarge}) v->addWidget(b);

    auto* group = new QGroupBox("患者基本信息");
    group->setObjectName("分组框_患者基本信息");
    auto* grid = new QGridLayout(group);
    int r = 0;
    const auto addRow = [&](const char* label, QWidget* box) {
        grid->addWidget(new QLabel(label), r, 0);
        grid->addWidget(box, r, 1);
        ++r;
    };
    addRow("住院号：", lineBox("编辑框45", "住院号："));
    addRow("姓名：", lineBox("编辑框37", "姓名："));
    m_sex = new QComboBox;
    m_sex->setObjectName("组合框4");
    m_sex->setAccessibleName("性别");
    m_sex->setAccessibleDescription("组合框4");
    m_sex->addItems({"男", "女", "未知"});
    m_sex->installEventFilter(this);
    addRow("性别：", m_sex);
    addRow("年龄：", lineBox("编辑框39", "年龄："));
    addRow("职业：", lineBox("编辑框40", "职业："));
    addRow("婚姻：", lineBox("编辑框41", "婚姻："));
    addRow("民族：", lineBox("编辑框42", "民族："));
    addRow("出生地：", lineBox("编辑框50", "出生地："));
    addRow("病史陈述：", lineBox("编辑框43", "病史陈述："));
    addRow("床号：", lineBox("编辑框44", "床号："));
    addRow("入院时间：", lineBox("编辑框46", "入院时间："));
    addRow("记录时间：", lineBox("编辑框51", "记录时间："));
    addRow("出院时间：", lineBox("编辑框47", "出院时间："));
    addRow("住院天数：", lineBox("编辑框48", "住院天数："));
    static_cast<QLineEdit*>(m_boxes["编辑框42"])->setText("土家族");
    static_cast<QLineEdit*>(m_boxes["编辑框43"])->setText("患者本人");
    static_cast<QLineEdit*>(m_boxes["编辑框44"])->setText("0");
    static_cast<QLineEdit*>(m_boxes["编辑框46"])->setText("2015-12-12 00:00");
    static_cast<QLineEdit*>(m_boxes["编辑框51"])->setText("2015-12-12 00:00");
    static_cast<QLineEdit*>(m_boxes["编辑框47"])->setText("2015-12-12 09:00");
    static_cast<QLineEdit*>(m_boxes["编辑框48"])->setText("0");
    m_fillButton = button("按钮8", "填信息");
    m_fillButton->installEventFilter(this);
    connect(m_fillButton, &QPushButton::clicked, this, &RecordWriterWindow::fillPatientInfo);
    grid->addWidget(m_fillButton, r++, 0, 1, 2);
    m_admissionBox = new QCheckBox("入院记录");
    m_admissionBox->setObjectName("选择框1");
    m_admissionBox->setAccessibleName("入院记录");
    m_admissionBox->setAccessibleDescription("选择框1");
    m_dischargeBox = new QCheckBox("出院记录");
    m_dischargeBox->setObjectName("选择框2");
    m_dischargeBox->setAccessibleName("出院记录");
    m_dischargeBox->setAccessibleDescription("选择框2");
    connect(m_admissionBox, &QCheckBox::clicked, this,
            [this](bool on) { m_services.settings.write(kProgramSection, "写入院", switchText(on)); });
    connect(m_dischargeBox, &QCheckBox::clicked, this,
            [this](bool on) { m_services.settings.write(kProgramSection, "写出院", switchText(on)); });
    grid->addWidget(m_admissionBox, r, 0);
    grid->addWidget(m_dischargeBox, r, 1);
    v->addWidget(group);

    m_writeButton = button("按钮_写病历", "写病历");
    auto* print = button("按钮_打印", "打印");
    connect(m_writeButton, &QPushButton::clicked, this, &RecordWriterWindow::writeRecords);
    connect(print, &QPushButton::clicked, this, &RecordWriterWindow::printRecords);
    v->addWidget(m_writeButton);
    v->addWidget(print);
    v->addStretch(1);
}

void RecordWriterWindow::buildMenus()
{
    const auto add = [this](QMenu* menu, const QString& text, std::function<void()> action) {
        QAction* a = menu->addAction(text);
        a->setObjectName("菜单_" + text);
        if (action) connect(a, &QAction::triggered, this, action);
        return a;
    };
    const auto handOver = [this](const QString& item) { return [this, item] { menuItem(item); }; };
    QMenu* program = menuBar()->addMenu("程序");
    add(program, "程序设置", handOver("程序设置"));
    program->addSeparator();
    // Kept as the doctors know them; the tree's own menu and buttons do this work.
    add(program, "模板添加", nullptr);
    add(program, "模板删除", nullptr);
    add(program, "模板修改", nullptr);
    program->addSeparator();
    add(program, "退出", [] { QCoreApplication::exit(0); });
    add(menuBar()->addMenu("农合信息"), "编号查询", handOver("编号查询"));
    add(menuBar()->addMenu("护士站"), "医嘱执行情况", handOver("医嘱执行情况"));
    add(menuBar()->addMenu("财务报表"), "发票报表", [this] {
        if (!m_services.login.networkEdition) {
            messageBox(this, "非农卫网络版，无法执行本操作！", "提示", MsgButtons::Ok, MsgIcon::Warning);
            return;
        }
        // Hidden only when the report actually opened.
        if (menuItem("发票报表")) hide();
    });
    QMenu* help = menuBar()->addMenu("帮助");
    for (const char* item : {"使用教程", "关于", "反馈", "检查更新"}) add(help, item, handOver(item));
}

bool RecordWriterWindow::menuItem(const QString& item)
{
    // Two windows are known by their main-window names.
    const QString name = item == "发票报表" ? QString("住院发票报表") : item == "医嘱执行情况" ? QString("医嘱情况") : item;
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
    else if (auto* memo = qobject_cast<QPlainTextEdit*>(w)) memo->setPlainText(QString(text).replace("\r\n", "\n"));
}

FormTexts RecordWriterWindow::pageTexts() const
{
    FormTexts texts;
    for (auto it = m_boxes.begin(); it != m_boxes.end(); ++it) texts[s(it.key())] = s(boxText(it.key()));
    for (auto it = m_labels.begin(); it != m_labels.end(); ++it) texts[s(it.key())] = s(it.value()->text());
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
    const QString name = watched->objectName();
    if (event->type() == QEvent::FocusIn) {
        if (name == "编辑框32" || name == "编辑框45" || name == "编辑框37") {
            auto* line = static_cast<QLineEdit*>(watched);
            QTimer::singleShot(0, line, [line] { line->selectAll(); });
        }
        return false;
    }
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (watched == m_sex) {
            const int pick = key->text() == "1" ? 0 : key->text() == "2" ? 1 : key->text() == "3" ? 2 : -1;
            if (pick >= 0) {
                m_sex->setCurrentIndex(pick);
                return true;
            }
            if (isEnter(event)) return true;   // handled on release; keep the pop-up closed
        }
        if (key->key() == Qt::Key_Tab && name == "编辑框39") {
            moveOn(boxText("编辑框37").isEmpty() ? m_boxes["编辑框37"] : m_sex);
            return true;
        }
        if (key->key() == Qt::Key_Tab && name == "编辑框2") {
            moveOn(m_sex->currentIndex() < 0 ? static_cast<QWidget*>(m_sex) : m_boxes["编辑框39"]);
            return true;
        }
        if (isEnter(event) && name == "编辑框45" && m_services.login.networkEdition) {
            if (!boxText("编辑框45").isEmpty()) lookUpPatient();
            return true;
        }
        return false;
    }
    if (event->type() != QEvent::KeyRelease || !isEnter(event)) return false;

    if (watched == m_fillButton) {
        fillPatientInfo();
        return true;
    }
    if (watched == m_sex) {
        if (m_sex->currentIndex() >= 0) moveOn(m_boxes["编辑框39"]);
        return true;
    }
    if (name == "编辑框45") {
        if (!m_services.login.networkEdition && !boxText(name).isEmpty()) moveOn(m_boxes["编辑框37"]);
        return true;
    }
    if (name == "编辑框37") {
        if (!boxText(name).isEmpty()) moveOn(m_sex);
        return true;
    }
    if (name == "编辑框48") {
        if (!boxText(name).isEmpty()) m_fillButton->setFocus();
        return true;
    }
    for (const auto& [from, to] : kPanelChain) {
        if (name == from) {
            if (!boxText(name).isEmpty()) moveOn(m_boxes[to]);
            return true;
        }
    }
    for (std::size_t i = 0; i + 1 < std::size(kHeaderChain); ++i) {
        if (name == kHeaderChain[i]) {
            moveOn(m_boxes[kHeaderChain[i + 1]]);
            return true;
        }
    }
    return false;
}

// ---- template store and tree ------------------------------------------------------------------

void RecordWriterWindow::loadTemplateTree()
{
    m_tree->clear();
    m_system->clear();
    m_system->setCurrentIndex(-1);
    const TemplateTree tree = buildTemplateTree(m_store.items());
    std::vector<QTreeWidgetItem*> made(tree.nodes.size(), nullptr);
    QList<QTreeWidgetItem*> top;
    for (std::size_t i = 0; i < tree.nodes.size(); ++i) {
        const auto& node = tree.nodes[i];
        auto* item = new QTreeWidgetItem(QStringList(q(node.item.name)));
        item->setData(0, Qt::UserRole, QVariant::fromValue<qlonglong>(node.item.id));
        made[i] = item;
        if (node.parent < 0) top.append(item);
        else made[node.parent]->addChild(item);
    }
    m_tree->addTopLevelItems(top);
    for (std::size_t i = 0; i < tree.nodes.size(); ++i)
        if (tree.nodes[i].parent >= 0) made[tree.nodes[i].parent]->setExpanded(true);
    for (int c : tree.categories)
        m_system->addItem(q(tree.nodes[c].item.name), QVariant::fromValue<qlonglong>(tree.nodes[c].item.id));
    m_system->setCurrentIndex(-1);
}

void RecordWriterWindow::refreshCountLabel() { m_count->setText(QString::number(m_store.recordCount()) + "个"); }

void RecordWriterWindow::addCategory()
{
    const auto answer = inputBox(this, "请输入新分类的名字", "分类名称", QString());
    if (!answer) return;
    if (QString(*answer).remove(' ').isEmpty()) return;
    if (m_store.addCategory(s(*answer)))
        messageBox(this, "新分类添加成功", "恭喜");
    else
        messageBox(this, "新分类添加失败", "错误", MsgButtons::Ok, MsgIcon::Error);
    loadTemplateTree();
}

void RecordWriterWindow::showAndFocus(QWidget* box)
{
    if (!box) return;
    // A box on a page behind another tab cannot take the focus: show its page first.
    for (int i = 0; i < m_tabs->count(); ++i) {
        auto* area = qobject_cast<QScrollArea*>(m_tabs->widget(i));
        if (!area || !area->widget() || !area->widget()->isAncestorOf(box)) continue;
        m_tabs->setCurrentIndex(i);
        area->ensureWidgetVisible(box);
        break;
    }
    box->setFocus();
}

void RecordWriterWindow::saveAsTemplate()
{
    const FormTexts form = pageTexts();
    const bool chosen = m_system->currentIndex() >= 0;
    const auto stop = checkTemplateForm(
        form, chosen, [this](std::string_view name) { return m_store.nameTaken(name); },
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
        templateFromForm(form, m_system->currentData().toLongLong(), s(m_system->currentText()));
    const bool added = m_store.addTemplate(record);
    if (added) messageBox(this, "数据成功保存");
    loadTemplateTree();
    if (added) refreshCountLabel();
}

void RecordWriterWindow::renameTemplateItem()
{
    QTreeWidgetItem* item = m_tree->currentItem();
    if (!item) return;
    const auto answer = inputBox(this, "请填写此项新名称", "修改名称", item->text(0));
    if (!answer) return;
    if (QString(*answer).remove(' ').isEmpty()) return;
    const qlonglong id = item->data(0, Qt::UserRole).toLongLong();
    const auto before = m_store.recordById(id);
    if (before) {
        messageBox(this, q(before->name));
        m_store.rename(id, s(*answer));
    }
    loadTemplateTree();
}

void RecordWriterWindow::deleteTemplateItem()
{
    QTreeWidgetItem* item = m_tree->currentItem();
    if (!item) return;
    if (item->childCount() > 0) {
        messageBox(this, item->text(0) + "有模板，此项不能删除!\r\n如需删除,请先删除其下的模板!", "提示");
        return;
    }
    m_store.remove(item->data(0, Qt::UserRole).toLongLong());
    loadTemplateTree();
}

void RecordWriterWindow::findTemplate()
{
    std::vector<QTreeWidgetItem*> items;
    std::vector<std::string> names;
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
        items.push_back(*it);
        names.push_back(s((*it)->text(0)));
    }
    const int hit = ostrel::findTemplate(names, s(m_keyword->text()));
    if (hit >= 0) {
        m_tree->setCurrentItem(items[hit]);
        m_tree->setFocus();
        return;
    }
    messageBox(this, "未找到相关病历模板，请使用关键字词查找！", "提示", MsgButtons::Ok, MsgIcon::Information);
    m_keyword->setFocus();
    m_keyword->selectAll();
}

void RecordWriterWindow::applyTemplate(QTreeWidgetItem* item)
{
    for (const char* box : kAppliedBoxes) setBoxText(box, QString());
    if (!item) return;
    const auto record = m_store.recordById(item->data(0, Qt::UserRole).toLongLong());
    if (!record || record->isCategory()) return;
    const bool network = m_services.login.networkEdition;
    for (const TemplateRecord& match : m_store.recordsNamed(s(item->text(0)))) {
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
    numberBox->setText(q(padInpatientNumber(s(numberBox->text()))));
    m_patient.inpatientNumber = s(numberBox->text());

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
        messageBox(this, "无此住院号信息，请确认住院号！", "错误", MsgButtons::Ok, MsgIcon::Error);
        numberBox->setFocus();
        return;
    }
    const PatientFill fill = patientFillFromRow(*row);
    if (fill.stillInWard) {
        const QString question = "患者" + q(fill.name) + "尚未出院，要继续吗？";
        if (messageBox(this, question, "提示", MsgButtons::YesNo) != MsgAnswer::Yes) return;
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
    for (const PanelBox& p : kPanel) m_patient.*p.field = s(boxText(p.box));
    m_patient.sex = m_sex->currentIndex() >= 0 ? s(m_sex->currentText()) : std::string();

    if (const auto stop = checkPatientInfo(m_patient)) {
        messageBox(this, q(stop->message), "提示");
        if (stop->focus == "组合框4") m_sex->setFocus();
        else showAndFocus(m_boxes.value(q(stop->focus)));
        return;
    }
    if (messageBox(this, "患者基本信息已准备好，是否填入信息？", "询问", MsgButtons::YesNo) != MsgAnswer::Yes) return;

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
    };
    m_restore.run(
        [settings = m_services.settings](std::stop_token) {
            Restored r;
            for (const PanelBox& b : kPanel) r.values[b.box] = q(settings.read(kPatientSection, b.key));
            bool ok = false;
            r.sex = q(settings.read(kPatientSection, "性别")).trimmed().toInt(&ok);
            if (!ok) r.sex = 0;
            r.admission = isOn(settings.read(kProgramSection, "写入院"));
            r.discharge = isOn(settings.read(kProgramSection, "写出院"));
            return r;
        },
        [this](const Restored& r) { applyRestore(r.values, r.sex, r.admission, r.discharge); });
}

void RecordWriterWindow::applyRestore(const QMap<QString, QString>& values, int sexIndex, bool admission,
                                      bool discharge)
{
    for (auto it = values.begin(); it != values.end(); ++it) setBoxText(it.key(), it.value());
    m_sex->setCurrentIndex(sexIndex >= 0 && sexIndex < m_sex->count() ? sexIndex : -1);
    m_admissionBox->setChecked(admission);
    m_dischargeBox->setChecked(discharge);
    m_restoreDone = true;
    emit restoreFinished();
}

// ---- documents ---------------------------------------------------------------------------------

void RecordWriterWindow::writeRecords()
{
    m_writeButton->setEnabled(false);
    const bool admission = m_admissionBox->isChecked();
    const bool discharge = m_dischargeBox->isChecked();
    if (const auto stop = checkWriteRecords(pageTexts(), admission, discharge)) {
        messageBox(this, q(stop->message), "错误", MsgButtons::Ok, MsgIcon::Warning);
        if (!stop->focus.empty()) m_boxes.value(q(stop->focus))->setFocus();
    } else {
        if (admission) writeOneRecord(true);
        if (discharge) writeOneRecord(false);
    }
    m_writeButton->setEnabled(true);
}

bool RecordWriterWindow::writeOneRecord(bool admission)
{
    const FormTexts pages = pageTexts();
    const RecordDocumentPlan plan = admission ? admissionPlan(pages) : dischargePlan(pages);
    const bool written = writeRecordDocument(plan);
    if (written) {
        runPrintWindow(plan.printKind, plan.printMode, plan.writtenPrompt);
    } else {
        // Offering to print here would print the record written before, perhaps another patient's.
        messageBox(this, QString::fromStdString(plan.printKind) + "写入失败，请检查办公软件和病历模板后重试！", "错误", MsgButtons::Ok,
                   MsgIcon::Error);
    }
    return written;
}

void RecordWriterWindow::printRecords()
{
    const bool admission = m_admissionBox->isChecked();
    const bool discharge = m_dischargeBox->isChecked();
    if (const auto stop = checkPrintRecords(admission, discharge)) {
        messageBox(this, q(stop->message), "错误", MsgButtons::Ok, MsgIcon::Error);
        return;
    }
    if (admission) runPrintWindow("入院记录", 1, "打印已写好的入院记录，确认打印？");
    if (discharge) runPrintWindow("出院记录", 2, "打印已写好的出院记录，确认打印？");
}

void RecordWriterWindow::runPrintWindow(const std::string& kind, int mode, const std::string& prompt)
{
    m_patient.print.printKind = kind;
    m_patient.print.printMode = mode;
    m_patient.print.printPrompt = prompt;
    PrintWindow window(m_services, m_patient.print, this);
    window.exec();
}

// ---- closing -----------------------------------------------------------------------------------

void RecordWriterWindow::closeEvent(QCloseEvent* event)
{
    // The position is kept whatever the answer to the question below.
    const QPoint at = pos();
    m_position.run(
        [at, settings = m_services.settings](std::stop_token) {
            settings.write(kProgramSection, "病历书写_左边", std::to_string(at.x()));
            settings.write(kProgramSection, "病历书写_顶边", std::to_string(at.y()));
        },
        [] {});
    if (messageBox(this, "病历书写即将关闭，是否关闭？", "询问", MsgButtons::YesNo) == MsgAnswer::Yes)
        event->accept();
    else
        event->ignore();
}

} // namespace ostrel
