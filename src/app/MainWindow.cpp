#include "app/MainWindow.h"

#include "app/NetworkConfig.h"
#include "app/Shell.h"
#include "app/SponsorsWindow.h"
#include "app/UpdateFlow.h"
#include "app/Version.h"
#include "core/AppState.h"
#include "core/InstallSettings.h"
#include "core/SettingsFile.h"
#include "core/platform/Platform.h"
#include "his/HisLogin.h"
#include "ui/MessageBox.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>

namespace ostrel {
namespace {

QString u(const char* text) { return QString::fromUtf8(text); }

// Items that need the health-network edition.
const char* const kHisOnly[] = {"出院病人统计", "医嘱情况", "收入统计", "住院发票报表", "门诊发票报表"};

} // namespace

MainWindow::MainWindow(Fetcher fetch) : m_fetch(std::move(fetch))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName("MainWindow");
    setFixedSize(531, 294);
    shell::setMainWindow(this);
    AppState& state = appState();
    buildMenus();
    buildControls();

    // 1. instant help off
    state.instantHelp = false;
    // 2. caption
    setWindowTitle(u("QuorvinHIS业务主界面 V") + kProgramVersion + "    " + QString::fromStdString(state.login.hospitalName));
    // 3. copyright and welcome lines (set in buildControls)
    // 4. the update check: the probe and the manifest on a worker, the boxes here
    if (state.updateCheckDue) {
        state.updateCheckDue = false;
        Fetcher f = m_fetch;
        m_updateCheck.run([f](std::stop_token) { return readUpdateFacts(f, true); },
                          [this](UpdateFacts facts) {
                              if (decideUpdate(this, facts) == UpdateOutcome::LetIn) letUserIn();
                          });
    }
    // 5. health-network edition: organisation code and configuration sync, on a worker; the
    // window shows the busy cursor meanwhile
    if (state.login.networkEdition) readFromHis(isOn(readSetting(kCompensationSection, kAutoSyncKey)));
    // 6. who is logged in
    m_name->setText(QString::fromStdString(state.login.displayName));

    state.showMainWindow = [] {
        if (MainWindow* w = shell::mainWindow()) w->showCentred();
    };
}

MainWindow::~MainWindow()
{
    if (shell::mainWindow() == this) shell::setMainWindow(nullptr);
    if (appState().reloginRequired) platform().startProgram(programPath().toStdString(), {}, runFolder());
}

void MainWindow::buildMenus()
{
    auto item = [this](QMenu* menu, const char* text, const QString& key) {
        QAction* a = menu->addAction(u(text));
        a->setObjectName(key);
        connect(a, &QAction::triggered, this, [this, key] { openItem(key); });
        return a;
    };
    QMenu* program = menuBar()->addMenu(u("&P.程序"));
    program->setObjectName("程序");
    item(program, "&S.设置", u("设置"));
    item(program, "&X.退出", u("退出"));

    m_doctor = menuBar()->addMenu(u("&D.医生站"));
    m_doctor->setObjectName("医生站");
    item(m_doctor, "&W.病历书写", u("病历书写"));
    item(m_doctor, "&T.出院病人统计", u("出院病人统计"));
    m_nurse = menuBar()->addMenu(u("&N.护士站"));
    m_nurse->setObjectName("护士站");
    item(m_nurse, "&Z.医嘱情况", u("医嘱情况"));
    item(m_nurse, "&I.收入统计", u("收入统计"));
    m_insurance = menuBar()->addMenu(u("&B.城乡医保"));
    m_insurance->setObjectName("城乡医保");
    item(m_insurance, "&Z.住院发票报表", u("住院发票报表"));
    item(m_insurance, "&M.门诊发票报表", u("门诊发票报表"));

    QMenu* sales = menuBar()->addMenu(u("&S.销售收费"));
    sales->setObjectName("销售收费");
    item(sales, "&S.销售系统", u("销售系统"));
    QMenu* tools = menuBar()->addMenu(u("&T.小工具"));
    tools->setObjectName("小工具");
    item(tools, "&R.计算器", u("计算器"));
    item(tools, "&N.记事本", u("记事本"));
    item(tools, "&M.远程桌面", u("远程桌面"));
    item(tools, "&J.金额转大写", u("金额转大写"));
    item(tools, "&Y.儿童药量计算", u("儿童药量计算"));
    QMenu* help = menuBar()->addMenu(u("&H.帮助"));
    help->setObjectName("帮助");
    m_instantHelp = item(help, "&N.即时帮助", u("即时帮助"));
    item(help, "&O.在线帮助", u("在线帮助"));
    item(help, "&Z.打赏作者", u("打赏作者"));
    item(help, "&A.关于", u("关于"));

    for (QMenu* m : {m_doctor, m_nurse, m_insurance}) m->menuAction()->setVisible(false);
}

void MainWindow::buildControls()
{
    auto* central = new QWidget(this);
    setCentralWidget(central);
    m_group = new QGroupBox(u("业务分类"), central);
    shell::nameControl(m_group, "业务分类", u("业务分类"));
    m_group->setGeometry(10, 30, 511, 150);
    const char* words[5] = {"住院 医生", "住院 护士", "城乡 医保", "程序 设置", "打赏 作者"};
    for (int i = 0; i < 5; ++i) {
        auto* b = new QPushButton(u(words[i]), m_group);
        shell::nameControl(b, QString("超级按钮%1").arg(i + 1), u(words[i]));
        b->setGeometry(12 + i * 99, 30, 88, 100);
        m_buttons[i] = b;
    }
    connect(m_buttons[0], &QPushButton::clicked, this, [this] { m_doctor->popup(QCursor::pos()); });
    connect(m_buttons[1], &QPushButton::clicked, this, [this] { m_nurse->popup(QCursor::pos()); });
    connect(m_buttons[2], &QPushButton::clicked, this, [this] { m_insurance->popup(QCursor::pos()); });
    connect(m_buttons[3], &QPushButton::clicked, this, [this] { openItem(u("设置")); });
    connect(m_buttons[4], &QPushButton::clicked, this, [this] { openItem(u("打赏作者")); });

    m_updateLabel = new QLabel(u("\r\n\r\n检测更新中，请稍等...\r\n\r\n官方 QQ群号：3180642 "), central);
    shell::nameControl(m_updateLabel, "更新标签", u("检测更新中，请稍等..."));
    m_updateLabel->setGeometry(m_group->geometry());
    m_updateLabel->setAlignment(Qt::AlignCenter);
    m_updateLabel->setAutoFillBackground(true);
    m_updateLabel->raise();

    m_name = new QLabel(central);
    shell::nameControl(m_name, "登录姓名_标签", u("登录姓名"));
    m_name->setGeometry(10, 6, 80, 20);
    m_name->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_welcome = new QLabel(u("：欢迎您登录QuorvinHIS系统,        如有问题请联系官方QQ群号：3180642 "), central);
    shell::nameControl(m_welcome, "欢迎_标签", u("欢迎"));
    m_welcome->setGeometry(90, 6, 431, 20);
    m_copyright = new QLabel(shell::copyrightLine(), central);
    shell::nameControl(m_copyright, "版权_标签", shell::copyrightLine());
    m_copyright->setGeometry(10, 240, 511, 20);
    m_copyright->setAlignment(Qt::AlignCenter);
}

void MainWindow::readFromHis(bool syncConfig)
{
    setCursor(Qt::BusyCursor);
    HisSession& his = appState().his;
    Fetcher f = m_fetch;
    m_hisRead.run(
        [&his, f, syncConfig](std::stop_token) -> std::optional<NetworkConfig> {
            readOrganisationCode(his);   // the session outlives every window
            if (!syncConfig) return std::nullopt;
            return readNetworkConfig(fetchServerText(f, serverAddress("/tovk/peizhi.txt")));
        },
        [this](std::optional<NetworkConfig> config) {
            if (config) storeNetworkConfig(*config);
            unsetCursor();
        });
}

bool MainWindow::hisReadRunning() const { return m_hisRead.busy(); }

bool MainWindow::userLetIn() const { return m_doctor->menuAction()->isVisible(); }

void MainWindow::letUserIn()
{
    m_updateLabel->hide();
    for (QMenu* m : {m_doctor, m_nurse, m_insurance}) m->menuAction()->setVisible(true);
}

void MainWindow::showCentred()
{
    show();
    if (QScreen* s = screen() ? screen() : QApplication::primaryScreen())
        move(s->availableGeometry().center() - frameGeometry().center() + pos());
    raise();
}

bool MainWindow::hisOnlyRefused()
{
    if (appState().login.networkEdition) return false;
    messageBox(this, u("非农卫网络版，无法执行本操作！"), u("提示"), MsgButtons::Ok, MsgIcon::Warning);
    return true;
}

void MainWindow::openItem(const QString& item)
{
    for (const char* h : kHisOnly)
        if (item == u(h) && hisOnlyRefused()) return;

    if (item == u("设置")) return shell::openSettings(this, 2);
    if (item == u("关于")) return shell::openSettings(this, 3);
    if (item == u("退出")) return shell::endProgram(0);
    if (item == u("计算器")) { platform().startProgram(installSetting(install::Calculator)); return; }
    if (item == u("记事本")) { platform().startProgram(installSetting(install::Notepad)); return; }
    if (item == u("远程桌面")) { platform().startProgram(installSetting(install::RemoteDesktop)); return; }
    if (item == u("即时帮助")) return toggleInstantHelp();
    if (item == u("在线帮助")) { platform().openAddress(installSetting(install::ChatGroup)); return; }
    if (item == u("打赏作者")) {
        openSponsors(m_fetch);
        hide();
        return;
    }
    if (auto opener = shell::windowOpener(item)) {
        if (opener(this)) hide();
    }
}

void MainWindow::toggleInstantHelp()
{
    AppState& state = appState();
    const char* tips[5] = {"这里医生站相关信息", "这里护士站相关信息", "这里是城乡医保及发票相关信息",
                           "单击这里进入程序设置", "这里是给软件作者赞助票子的"};
    state.instantHelp = !state.instantHelp;
    for (int i = 0; i < 5; ++i) m_buttons[i]->setToolTip(state.instantHelp ? u(tips[i]) : QString());
    m_updateLabel->setToolTip(state.instantHelp ? u("稍等吧，正在检查更新") : QString());
    m_instantHelp->setText(state.instantHelp ? u("&N.关闭即时帮助") : u("&N.即时帮助"));
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    event->accept();
}

} // namespace ostrel
