#include "app/SettingsWindow.h"

#include "app/NetworkConfig.h"
#include "app/Pictures.h"
#include "app/SettingsRules.h"
#include "app/Shell.h"
#include "app/UserStore.h"
#include "app/Version.h"
#include "app/WindowShadow.h"
#include "core/HisSession.h"
#include "core/SettingsFile.h"
#include "core/platform/Platform.h"
#include "ui/ControlNames.h"
#include "ui/MessageBox.h"
#include "ui/Text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>

namespace ostrel {
namespace {

std::string s(const QLineEdit* box) { return utf8(box->text()); }

const char* const kPageNames[6] = {"添加用户", "修改密码", "找回密码", "基本设置", "补偿信息", "关于"};

void markYellow(QLineEdit* box)
{
    QPalette pal = box->palette();
    pal.setColor(QPalette::Base, QColor(216, 216, 0));
    box->setPalette(pal);
}

} // namespace

QString SettingsWindow::licenceText()
{
    return q("QuorvinHIS系统 用户许可协议\r\n\r\n"
             "一、本软件供医疗机构内部使用，用于书写病历、统计报表及日常事务处理。\r\n"
             "二、本软件免费提供，您可以在本单位内复制、安装和使用本软件。\r\n"
             "三、不得对本软件进行出租、出售或将其用于任何违法用途。\r\n"
             "四、本软件生成的病历及报表须经医师审核后方可使用，使用者对其内容负责。\r\n"
             "五、本软件按“现状”提供，不附带任何明示或默示的担保；因使用本软件造成的任何损失，开发者不承担责任。\r\n"
             "六、患者资料属于医疗机构及患者本人，请妥善保管您的登录账号和密码。\r\n\r\n"
             "安装或使用本软件即表示您同意本协议的全部条款。");
}

SettingsWindow::SettingsWindow(const Workbench& services, SettingsHost& host, int page, QWidget* owner, Fetcher fetch)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint),
      m_services(services),
      m_host(host),
      m_fetch(std::move(fetch)),
      m_networkEdition(services.login.networkEdition)
{
    setObjectName("SettingsWindow");
    setFixedSize(539, 419);
    setModal(true);
    setAutoFillBackground(true);

    m_title = new QLabel(this);
    tagged(m_title, "标题_标签", q("标题"));
    m_title->setGeometry(10, 6, 200, 22);
    m_title->setStyleSheet("font-weight: bold;");
    auto* close = new QPushButton(this);
    shell::nameControl(close, "关闭", q("关闭"));
    close->setGeometry(509, 4, 26, 22);
    close->setFlat(true);
    close->setIcon(QIcon(pictures::pictureButton("x", QSize(26, 22), QColor(200, 60, 60))));
    close->setIconSize(QSize(26, 22));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    const char* sideForm[6] = {"超级按钮9", "超级按钮1", "超级按钮2", "超级按钮7", "超级按钮3", "超级按钮8"};
    const char* sideText[6] = {"添加用户", "修改密码", "找回密码", "基本设置", "补偿信息", "关    于"};
    for (int i = 0; i < 6; ++i) {
        m_side[i] = new QPushButton(q(sideText[i]), this);
        shell::nameControl(m_side[i], q(sideForm[i]), q(sideText[i]).remove(' '));
        m_side[i]->setGeometry(10, 40 + i * 46, 100, 38);
        connect(m_side[i], &QPushButton::clicked, this, [this, i] {
            if (i == 4) loadCompensation();
            showPage(i);
        });
    }

    m_pageTitle = new QLabel(this);
    tagged(m_pageTitle, "页面标题_标签", q("页面标题"));
    m_pageTitle->setGeometry(124, 36, 405, 24);
    m_pageTitle->setStyleSheet("font-size: 15px; font-weight: bold;");
    m_pages = new QStackedWidget(this);
    m_pages->setObjectName("选择夹1");
    m_pages->setGeometry(120, 64, 409, 318);
    for (int p = 0; p < 3; ++p) m_pages->addWidget(buildUserPage(p));
    m_pages->addWidget(buildBasicPage());
    m_pages->addWidget(buildCompensationPage());
    m_pages->addWidget(buildAboutPage());

    m_copyright = new QLabel(shell::copyrightLine(), this);
    tagged(m_copyright, "透明标签2", shell::copyrightLine());
    m_copyright->setGeometry(10, 392, 519, 20);
    m_copyright->setAlignment(Qt::AlignCenter);

    // 1. shadow (the labels of the about page are set in buildAboutPage)
    setWindowShadow(this, Qt::black, 10, true);
    // 2. stored basic settings
    const BasicChoice stored = BasicSettingsRule::read(m_services.settings);
    m_style->setCurrentIndex(stored.style);
    m_edit[15]->setText(q(stored.hospitalName));
    m_edition->setCurrentIndex(stored.edition);
    // 3. the page chosen by the opener
    switch (page) {
    case 1: loadCompensation(); showPage(4); break;
    case 2: showPage(3); break;
    case 3: m_side[3]->hide(); showPage(5); break;
    default: showPage(5); break;
    }
    // 4. account pages only in the local edition
    enableUserButtons();
}

SettingsWindow::~SettingsWindow()
{
    m_autoSet.stop();
    setWindowShadow(this, Qt::black, 10, false);
    m_host.settingsClosed();
}

QLineEdit* SettingsWindow::box(QWidget* page, const QString& formName, const QString& label, int row, int x, int y0)
{
    auto* l = new QLabel(label, page);
    l->setGeometry(x, y0 + row * 40, 90, 26);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* b = new QLineEdit(page);
    QString words = label;
    words.remove(q("：")).remove(' ');
    shell::nameControl(b, formName, words);
    l->setBuddy(b);
    b->setGeometry(x + 96, y0 + row * 40, 200, 26);
    return b;
}

QWidget* SettingsWindow::buildUserPage(int page)
{
    auto* w = new QWidget;
    w->setObjectName(q(kPageNames[page]));
    struct AccountBox { int no; const char* label; bool password; };
    static const std::vector<AccountBox> pages[3] = {
        {{1, "登录账号：", false}, {2, "医师姓名：", false}, {3, "登录密码：", true}, {4, "重复密码：", true}, {5, "密码提示：", false}},
        {{6, "登录账号：", false}, {7, "原始密码：", true}, {8, "新密码：", true}, {9, "重复新密码：", true}},
        {{10, "登录账号：", false}, {11, "医师姓名：", false}, {12, "密码提示：", false}, {13, "新密码：", true}, {14, "重复新密码：", true}},
    };
    int row = 0;
    for (const AccountBox& sp : pages[page]) {
        QLineEdit* b = box(w, QString("编辑框%1").arg(sp.no), q(sp.label), row++);
        if (sp.password) b->setEchoMode(QLineEdit::Password);
        m_edit[sp.no] = b;
    }
    const char* form[3] = {"超级按钮10", "超级按钮11", "超级按钮12"};
    auto* ok = new QPushButton(q("确定"), w);
    shell::nameControl(ok, q(form[page]), q("确定"));
    ok->setGeometry(116, 20 + row * 40 + 10, 120, 32);
    if (page == 0) connect(ok, &QPushButton::clicked, this, &SettingsWindow::addUser);
    if (page == 1) connect(ok, &QPushButton::clicked, this, &SettingsWindow::changePassword);
    if (page == 2) connect(ok, &QPushButton::clicked, this, &SettingsWindow::recoverPassword);
    return w;
}

QWidget* SettingsWindow::buildBasicPage()
{
    auto* w = new QWidget;
    w->setObjectName(q("基本设置"));
    auto combo = [w](const QString& formName, const QString& label, int row, const QStringList& items) {
        auto* l = new QLabel(label, w);
        l->setGeometry(20, 20 + row * 40, 90, 26);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto* c = new QComboBox(w);
        shell::nameControl(c, formName, QString(label).remove(QString::fromUtf8("：")));
        c->addItems(items);
        c->setGeometry(116, 20 + row * 40, 200, 26);
        l->setBuddy(c);
        return c;
    };
    m_style = combo("组合框1", q("程序风格："), 0, {q("1.原始风格"), q("2.蓝色风格"), q("3.绿色风格"), q("4.银色风格")});
    m_edit[15] = box(w, "编辑框15", q("医院名称："), 1);
    m_edition = combo("组合框2", q("网络单机："), 2, {q("网络版"), q("单机版")});
    auto* ok = new QPushButton(q("确定"), w);
    shell::nameControl(ok, "超级按钮14", q("确定"));
    ok->setGeometry(116, 150, 120, 32);
    connect(ok, &QPushButton::clicked, this, &SettingsWindow::confirmBasic);
    return w;
}

QWidget* SettingsWindow::buildCompensationPage()
{
    auto* w = new QWidget;
    w->setObjectName(q("补偿信息"));
    struct Group { const char* title; int first; const char* labels[4]; };
    const Group groups[3] = {
        {"住院设置", 16, {"  补偿表名：", "    姓名列：", "  总费用列：", "补偿费用列："}},
        {"门诊设置", 21, {"  补偿表名：", "    姓名列：", "  总费用列：", "补偿费用列："}},
        {"帮扶设置", 25, {"  帮扶表名：", "帮扶姓名列：", "住院总费用：", "帮扶费用列："}},
    };
    for (int g = 0; g < 3; ++g) {
        auto* box = new QGroupBox(q(groups[g].title), w);
        box->setObjectName(q(groups[g].title));
        box->setGeometry(4 + g * 135, 4, 131, 250);
        for (int i = 0; i < 4; ++i) {
            auto* l = new QLabel(q(groups[g].labels[i]), box);
            l->setGeometry(4, 22 + i * 56, 123, 20);
            auto* e = new QLineEdit(box);
            QString words = q(groups[g].labels[i]);
            words.remove(q("：")).remove(' ');
            shell::nameControl(e, QString("编辑框%1").arg(groups[g].first + i), words);
            e->setGeometry(4, 42 + i * 56, 123, 24);
            l->setBuddy(e);
            m_edit[groups[g].first + i] = e;
        }
    }
    m_sync = new QCheckBox(q("下次自动同步网络配置"), w);
    shell::nameControl(m_sync, "同步网络配置", q("下次自动同步网络配置"));
    m_sync->setGeometry(8, 262, 200, 22);
    auto* ok = new QPushButton(q("确定"), w);
    shell::nameControl(ok, "超级按钮13", q("确定"));
    ok->setGeometry(210, 282, 90, 30);
    connect(ok, &QPushButton::clicked, this, &SettingsWindow::confirmCompensation);
    auto* autoSet = new QPushButton(q("自动设置"), w);
    shell::nameControl(autoSet, "超级按钮15", q("自动设置"));
    autoSet->setGeometry(306, 282, 90, 30);
    connect(autoSet, &QPushButton::clicked, this, &SettingsWindow::autoCompensation);
    return w;
}

QWidget* SettingsWindow::buildAboutPage()
{
    auto* w = new QWidget;
    w->setObjectName(q("关于"));
    auto* picture = new QLabel(w);
    tagged(picture, "图片框1", q("QuorvinHIS系统"));
    picture->setGeometry(10, 4, 48, 48);
    picture->setPixmap(pictures::logo(48));
    auto* product = new QLabel(q("QuorvinHIS系统"), w);
    tagged(product, "产品_标签", q("QuorvinHIS系统"));
    product->setGeometry(66, 6, 200, 24);
    product->setStyleSheet("font-size: 16px; font-weight: bold;");
    auto* version = new QLabel(q("V") + kProgramVersion + q("版"), w);
    tagged(version, "版本_标签", version->text());
    version->setGeometry(66, 30, 200, 20);
    auto* group = new QGroupBox(q("关于与使用许可"), w);
    group->setObjectName(q("关于与使用许可"));
    group->setGeometry(4, 58, 401, 256);
    auto* text = new QPlainTextEdit(licenceText(), group);
    shell::nameControl(text, "编辑框20", q("关于与使用许可"));
    text->setReadOnly(true);
    text->setGeometry(8, 22, 385, 226);
    return w;
}

void SettingsWindow::showPage(int page)
{
    page = qBound(0, page, 5);
    const QString name = q(kPageNames[page]);
    setWindowTitle(name);
    m_title->setText(name);
    m_pageTitle->setText(name);
    m_pages->setCurrentIndex(page);
}

int SettingsWindow::currentPage() const { return m_pages->currentIndex(); }

void SettingsWindow::enableUserButtons()
{
    const bool local = !m_networkEdition;
    for (int i = 0; i < 3; ++i) m_side[i]->setEnabled(local);
}

void SettingsWindow::loadCompensation()
{
    for (std::size_t i = 0; i < kCompensationKeys.size(); ++i) {
        const int no = i < 4 ? 16 + int(i) : i < 8 ? 21 + int(i) - 4 : 25 + int(i) - 8;
        m_edit[no]->setText(q(m_services.settings.read(kCompensationSection, kCompensationKeys[i])));
    }
    m_sync->setChecked(isOn(m_services.settings.read(kCompensationSection, kAutoSyncKey)));
}

void SettingsWindow::addUser()
{
    UserStore store;
    m_edit[4]->setPalette(QPalette());
    const UserResult r = store.addUser(s(m_edit[1]), s(m_edit[2]), s(m_edit[3]), s(m_edit[4]), s(m_edit[5]), this);
    if (r.markRepeat) markYellow(m_edit[4]);
    if (r.focus == UserField::Hint) m_edit[5]->setFocus();
}

void SettingsWindow::changePassword()
{
    UserStore store;
    const UserResult r = store.changePassword(s(m_edit[6]), s(m_edit[7]), s(m_edit[8]), s(m_edit[9]), this);
    if (r.markRepeat) markYellow(m_edit[9]);
    if (r.focus == UserField::NewPassword) m_edit[8]->setFocus();
    if (r.focus == UserField::RepeatNewPassword) m_edit[9]->setFocus();
}

void SettingsWindow::recoverPassword()
{
    UserStore store;
    const UserResult r =
        store.recoverPassword(s(m_edit[10]), s(m_edit[11]), s(m_edit[12]), s(m_edit[13]), s(m_edit[14]), this);
    if (r.markRepeat) markYellow(m_edit[14]);
    if (r.focus == UserField::NewPassword) m_edit[13]->setFocus();
    if (r.focus == UserField::RepeatNewPassword) m_edit[14]->setFocus();
}

void SettingsWindow::confirmBasic()
{
    const BasicChoice chosen{m_style->currentIndex(), s(m_edit[15]), m_edition->currentIndex()};
    const BasicOutcome outcome = BasicSettingsRule::confirm(m_services.settings, chosen, m_host.loggedIn());
    if (outcome.takeHospitalName) m_host.setHospitalName(chosen.hospitalName);
    m_host.applyStyle(outcome.style);
    m_networkEdition = outcome.networkEdition;
    m_host.setEdition(outcome.networkEdition);
    enableUserButtons();
    if (outcome.effect == EditionEffect::Relogin) {
        messageBox(this, q("当前登录账号模式已改变，请重新登录！否则将会出现错误！"), q("警告"), MsgButtons::Ok,
                   MsgIcon::Warning);
        m_host.requireRelogin();
        reject();
    } else if (outcome.effect == EditionEffect::RelabelLogin) {
        m_host.relabelLogin(outcome.networkEdition);
    }
}

void SettingsWindow::confirmCompensation()
{
    std::array<std::string, 12> columns;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const int no = i < 4 ? 16 + int(i) : i < 8 ? 21 + int(i) - 4 : 25 + int(i) - 8;
        columns[i] = s(m_edit[no]);
    }
    writeCompensationSettings(columns, m_sync->isChecked());
    messageBox(this, q("恭喜您，设置成功！"), q("提示"), MsgButtons::Ok, MsgIcon::Information);
}

void SettingsWindow::autoCompensation()
{
    // A configuration that could not be fetched, or lacks a key, is not put into the boxes and
    // saves nothing: "获取失败" never becomes a setting.  The fetch runs on a worker; the window
    // shows a busy cursor meanwhile and stays usable.
    setCursor(Qt::BusyCursor);
    m_autoSet.run(
        [fetch = m_fetch, address = serverAddress("/tovk/peizhi.txt")](std::stop_token) {
            return readNetworkConfig(fetchServerText(fetch, address));
        },
        [this](std::optional<NetworkConfig> config) {
            unsetCursor();
            if (config) applyNetworkConfig(*config);
        });
}

bool SettingsWindow::autoSetRunning() const { return m_autoSet.busy(); }

void SettingsWindow::applyNetworkConfig(const NetworkConfig& config)
{
    for (std::size_t i = 0; i < config.columns.size(); ++i) {
        const int no = i < 4 ? 16 + int(i) : i < 8 ? 21 + int(i) - 4 : 25 + int(i) - 8;
        m_edit[no]->setText(q(config.columns[i]));
    }
    m_sync->setChecked(config.autoSync);
    confirmCompensation();
}

void SettingsWindow::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (m_copyright->geometry().contains(event->position().toPoint())) m_services.platform.openAddress(utf8(shell::makerWeb()));
    QDialog::mouseDoubleClickEvent(event);
}

} // namespace ostrel
