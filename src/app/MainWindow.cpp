#include "app/MainWindow.h"

#include "app/NetworkConfig.h"
#include "app/Shell.h"
#include "app/SponsorsWindow.h"
#include "app/UpdateFlow.h"
#include "app/Version.h"
#include "app/MenuRules.h"
#include "app/ShellState.h"
#include "core/AppState.h"
#include "core/InstallSettings.h"
#include "core/SettingsFile.h"
#include "core/platform/Platform.h"
#include "his/HisLogin.h"
#include "ui/ControlNames.h"
#include "ui/MessageBox.h"
#include "ui/Text.h"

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
MainWindow::MainWindow(const Workbench& services, Fetcher fetch) : m_services(services), m_fetch(std::move(fetch))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName("MainWindow");
    setFixedSize(531, 294);
    shell::setMainWindow(this);
    ShellState& state = shellState();
    const LoginRecord& login = m_services.login;
    buildMenus();
    buildControls();

    // 1. instant help off
    state.instantHelp = false;
    // 2. caption
    setWindowTitle(q("QuorvinHIS业务主界面 V") + kProgramVersion + "    " + q(login.hospitalName));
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
    if (login.networkEdition) readFromHis(isOn(m_services.settings.read(kCompensationSection, kAutoSyncKey)));
    // 6. who is logged in
    m_name->setText(q(login.displayName));

    // The business windows not yet on the registry come back through this.
    appState().showMainWindow = [] {
        if (MainWindow* w = shell::mainWindow()) w->showCentred();
    };
}

MainWindow::~MainWindow()
{
    if (shell::mainWindow() == this) shell::setMainWindow(nullptr);
    if (shellState().reloginRequired) m_services.platform.startProgram(programPath().toStdString(), {}, runFolder());
}

void MainWindow::buildMenus()
{
    auto item = [this](QMenu* menu, const char* text, const QString& key) {
        QAction* a = menu->addAction(q(text));
        a->setObjectName(key);
        connect(a, &QAction::triggered, this, [this, key] { openItem(key); });
        return a;
    };
    QMenu* program = menuBar()->addMenu(q("&P.程序"));
    program->setObjectName("程序");
    item(program, "&S.设置", q("设置"));
    item(program, "&X.退出", q("退出"));

    m_doctor = menuBar()->addMenu(q("&D.医生站"));
    m_doctor->setObjectName("医生站");
    item(m_doctor, "&W.病历书写", q("病历书写"));
    item(m_doctor, "&T.出院病人统计", q("出院病人统计"));
    m_nurse = menuBar()->addMenu(q("&N.护士站"));
    m_nurse->setObjectName("护士站");
    item(m_nurse, "&Z.医嘱情况", q("医嘱情况"));
    item(m_nurse, "&I.收入统计", q("收入统计"));
    m_insurance = menuBar()->addMenu(q("&B.城乡医保"));
    m_insurance->setObjectName("城乡医保");
    item(m_insurance, "&Z.住院发票报表", q("住院发票报表"));
    item(m_insurance, "&M.门诊发票报表", q("门诊发票报表"));

    QMenu* sales = menuBar()->addMenu(q("&S.销售收费"));
    sales->setObjectName("销售收费");
    item(sales, "&S.销售系统", q("销售系统"));
    QMenu* tools = menuBar()->addMenu(q("&T.小工具"));
    tools->setObjectName("小工具");
    item(tools, "&R.计算器", q("计算器"));
    item(tools, "&N.记事本", q("记事本"));
    item(tools, "&M.远程桌面", q("远程桌面"));
    item(tools, "&J.金额转大写", q("金额转大写"));
    item(tools, "&Y.儿童药量计算", q("儿童药量计算"));
    QMenu* help = menuBar()->addMenu(q("&H.帮助"));
    help->setObjectName("帮助");
    m_instantHelp = item(help, "&N.即时帮助", q("即时帮助"));
    item(help, "&O.在线帮助", q("在线帮助"));
    item(help, "&Z.打赏作者", q("打赏作者"));
    item(help, "&A.关于", q("关于"));

    for (QMenu* m : {m_doctor, m_nurse, m_insurance}) m->menuAction()->setVisible(false);
}

void MainWindow::buildControls()
{
    auto* central = new QWidget(this);
    setCentralWidget(central);
    m_group = new QGroupBox(q("业务分类"), central);
    tagged(m_group, "业务分类", q("业务分类"));
    m_group->setGeometry(10, 30, 511, 150);
    const char* words[5] = {"住院 医生", "住院 护士", "城乡 医保", "程序 设置", "打赏 作者"};
    for (int i = 0; i < 5; ++i) {
        auto* b = new QPushButton(q(words[i]), m_group);
        tagged(b, QString("超级按钮%1").arg(i + 1), q(words[i]));
        b->setGeometry(12 + i * 99, 30, 88, 100);
        m_buttons[i] = b;
    }
    connect(m_buttons[0], &QPushButton::clicked, this, [this] { m_doctor->popup(QCursor::pos()); });
    connect(m_buttons[1], &QPushButton::clicked, this, [this] { m_nurse->popup(QCursor::pos()); });
    connect(m_buttons[2], &QPushButton::clicked, this, [this] { m_insurance->popup(QCursor::pos()); });
    connect(m_buttons[3], &QPushButton::clicked, this, [this] { openItem(q("设置")); });
    connect(m_buttons[4], &QPushButton::clicked, this, [this] { openItem(q("打赏作者")); });

    m_updateLabel = new QLabel(q("\r\n\r\n检测更新中，请稍等...\r\n\r\n官方 QQ群号：3180642 "), central);
    tagged(m_updateLabel, "更新标签", q("检测更新中，请稍等..."));
    m_updateLabel->setGeometry(m_group->geometry());
    m_updateLabel->setAlignment(Qt::AlignCenter);
    m_updateLabel->setAutoFillBackground(true);
    m_updateLabel->raise();

    m_name = new QLabel(central);
    tagged(m_name, "登录姓名_标签", q("登录姓名"));
    m_name->setGeometry(10, 6, 80, 20);
    m_name->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_welcome = new QLabel(q("：欢迎您登录QuorvinHIS系统,        如有问题请联系官方QQ群号：3180642 "), central);
    tagged(m_welcome, "欢迎_标签", q("欢迎"));
    m_welcome->setGeometry(90, 6, 431, 20);
    m_copyright = new QLabel(shell::copyrightLine(), central);
    tagged(m_copyright, "版权_标签", shell::copyrightLine());
    m_copyright->setGeometry(10, 240, 511, 20);
    m_copyright->setAlignment(Qt::AlignCenter);
}

void MainWindow::readFromHis(bool syncConfig)
{
    setCursor(Qt::BusyCursor);
    HisSession& his = m_services.his;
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


void MainWindow::openItem(const QString& item)
{
    if (gateItem(utf8(item), m_services.login.networkEdition) == ItemGate::RefusedLocalEdition) {
        messageBox(this, q(kRefusedLocalEdition), q("提示"), MsgButtons::Ok, MsgIcon::Warning);
        return;
    }
    Platform& platform = m_services.platform;
    if (item == q("设置")) return m_services.windows.openSettings(this, 2);
    if (item == q("关于")) return m_services.windows.openSettings(this, 3);
    if (item == q("退出")) return shell::endProgram(0);
    if (item == q("计算器")) { platform.startProgram(installSetting(install::Calculator)); return; }
    if (item == q("记事本")) { platform.startProgram(installSetting(install::Notepad)); return; }
    if (item == q("远程桌面")) { platform.startProgram(installSetting(install::RemoteDesktop)); return; }
    if (item == q("即时帮助")) return toggleInstantHelp();
    if (item == q("在线帮助")) { platform.openAddress(installSetting(install::ChatGroup)); return; }
    if (item == q("打赏作者")) {
        openSponsors(m_services, m_fetch);
        hide();
        return;
    }
    if (m_services.windows.menuItem(item, this)) hide();
}

void MainWindow::toggleInstantHelp()
{
    ShellState& state = shellState();
    const char* tips[5] = {"这里医生站相关信息", "这里护士站相关信息", "这里是城乡医保及发票相关信息",
                           "单击这里进入程序设置", "这里是给软件作者赞助票子的"};
    state.instantHelp = !state.instantHelp;
    for (int i = 0; i < 5; ++i) m_buttons[i]->setToolTip(state.instantHelp ? q(tips[i]) : QString());
    m_updateLabel->setToolTip(state.instantHelp ? q("稍等吧，正在检查更新") : QString());
    m_instantHelp->setText(state.instantHelp ? q("&N.关闭即时帮助") : q("&N.即时帮助"));
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    event->accept();
}

} // namespace ostrel
