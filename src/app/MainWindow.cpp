/*
 * The business main window shown after login. The constructor connects every menu action and the
 * five buttons to openItem, keeping the three business menus hidden. It may then start two
 * background jobs: an update check whose result can call letUserIn, and the HIS read with an
 * optional configuration sync. openItem checks the edition rule first and then sends each item to
 * settings, platform programs, the sponsors window or the shell's window service. The window
 * enters shell.windows when built and leaves it when destroyed; it also reads and writes flags in
 * the shared shellState().
 */
#include "app/MainWindow.h"

#include "app/NetworkConfig.h"
#include "app/Shell.h"
#include "app/SponsorsWindow.h"
#include "app/UpdateFlow.h"
#include "app/ShellState.h"
#include "core/InstallSettings.h"
#include "core/Settings.h"
#include "core/SettingsFile.h"
#include "core/Version.h"
#include "core/platform/Platform.h"
#include "his/HisLogin.h"
#include "ui/ControlNames.h"
#include "ui/EditionRule.h"
#include "ui/MessageBox.h"
#include "ui/Text.h"
#include "ui_MainWindow.h"

#include <QAction>
#include <algorithm>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>

namespace ostrel {
MainWindow::MainWindow(const Workbench& services, const ShellServices& shell, Fetcher fetch)
    : m_services(services), m_shell(shell), m_fetch(std::move(fetch)), m_ui(std::make_unique<Ui::MainWindow>())
{
    m_ui->setupUi(this);
    nameForm(this);
    // The window is deleted once it closes, so the destructor's leave and possible restart run on
    // every close.
    setAttribute(Qt::WA_DeleteOnClose);
    m_shell.windows.enter(this);
    ShellState& state = shellState();
    const LoginRecord& login = m_services.login;
    m_ui->版权_标签->setText(shell::copyrightLine());
    // connectMenus hides the business menus, so userLetIn stays false until letUserIn runs.
    connectMenus();
    connectButtons();

    // 1. instant help off
    state.instantHelp = false;
    // 2. caption
    setWindowTitle(q("QuorvinHIS业务主界面 V") + kProgramVersion + "    " + q(login.hospitalName));
    // 3. copyright and welcome lines (set in buildControls)
    // 4. the update check: the probe and the manifest on a worker, the boxes here
    if (state.updateCheckDue) {
        // The flag is cleared before the job starts, so a later main window built on the same
        // shell state skips the check.
        state.updateCheckDue = false;
        // The worker gets only a copy of the fetcher; it never touches the window.
        Fetcher f = m_fetch;
        m_updateCheck.run([f](std::stop_token) { return readUpdateFacts(f, true); },
                          [this](UpdateFacts facts) {
                              // The menus are shown only for the LetIn outcome; for any other
                              // outcome they stay hidden.
                              if (decideUpdate(this, facts) == UpdateOutcome::LetIn) letUserIn();
                          });
    }
    // 5. health-network edition: organisation code and configuration sync, on a worker; the
    // window shows the busy cursor meanwhile
    if (login.networkEdition) readFromHis(m_services.settings.read(setting::AutoSyncNetworkConfig));
    // 6. who is logged in
    m_ui->登录姓名_标签->setText(q(login.displayName));
}

MainWindow::~MainWindow()
{
    m_shell.windows.leave(this);
    // When the shell state asks for a new login, a fresh copy of the program is started from the
    // run folder as this window goes away.
    if (shellState().reloginRequired) m_services.platform.startProgram(programPath().toStdString(), {}, runFolder());
}

QMenu* MainWindow::doctorMenu() const { return m_ui->医生站; }
QMenu* MainWindow::nurseMenu() const { return m_ui->护士站; }
QMenu* MainWindow::insuranceMenu() const { return m_ui->城乡医保; }
QAction* MainWindow::instantHelpAction() const { return m_ui->即时帮助; }

void MainWindow::connectMenus()
{
    // Every menu item runs the item named by its form name.
    for (QMenu* menu : m_ui->menubar->findChildren<QMenu*>())
        for (QAction* a : menu->actions()) {
            const QString key = a->objectName();
            // The key is captured by value, so each action keeps its own name; an action's form
            // name must equal the words openItem tests, such as the settings item.
            connect(a, &QAction::triggered, this, [this, key] { openItem(key); });
        }
    // These menus stay hidden until letUserIn, and userLetIn reads the doctor menu's visibility as
    // its flag.
    for (QMenu* m : {doctorMenu(), nurseMenu(), insuranceMenu()}) m->menuAction()->setVisible(false);
}

void MainWindow::connectButtons()
{
    QPushButton* buttons[5] = {m_ui->超级按钮1, m_ui->超级按钮2, m_ui->超级按钮3, m_ui->超级按钮4, m_ui->超级按钮5};
    // The order matters: toggleInstantHelp gives button i the tip at index i.
    std::copy(std::begin(buttons), std::end(buttons), m_buttons);
    connect(m_buttons[0], &QPushButton::clicked, this, [this] { doctorMenu()->popup(QCursor::pos()); });
    connect(m_buttons[1], &QPushButton::clicked, this, [this] { nurseMenu()->popup(QCursor::pos()); });
    connect(m_buttons[2], &QPushButton::clicked, this, [this] { insuranceMenu()->popup(QCursor::pos()); });
    connect(m_buttons[3], &QPushButton::clicked, this, [this] { openItem(q("设置")); });
    connect(m_buttons[4], &QPushButton::clicked, this, [this] { openItem(q("打赏作者")); });
}

void MainWindow::readFromHis(bool syncConfig)
{
    // The finishing lambda restores the cursor in every case, even when the sync is off and the
    // worker returns nothing.
    setCursor(Qt::BusyCursor);
    HisSession& his = m_services.his;
    Fetcher f = m_fetch;
    m_hisRead.run(
        [&his, f, syncConfig](std::stop_token) -> std::optional<NetworkConfig> {
            readOrganisationCode(his);   // the session outlives every window
            if (!syncConfig) return std::nullopt;
            // An empty or incomplete served text makes readNetworkConfig return nothing, so no
            // setting is stored.
            return readNetworkConfig(fetchServerText(f, serverAddress("/tovk/peizhi.txt")));
        },
        [this](std::optional<NetworkConfig> config) {
            if (config) storeNetworkConfig(*config);
            unsetCursor();
        });
}

bool MainWindow::hisReadRunning() const { return m_hisRead.busy(); }

// This is false from construction until letUserIn shows the menus.
bool MainWindow::userLetIn() const { return doctorMenu()->menuAction()->isVisible(); }

void MainWindow::letUserIn()
{
    m_ui->更新标签->hide();
    for (QMenu* m : {doctorMenu(), nurseMenu(), insuranceMenu()}) m->menuAction()->setVisible(true);
}

void MainWindow::showCentred()
{
    show();
    // If the window has no screen yet, the primary screen is used. For example, a screen centre of
    // (960,520), a frame centre of (400,300) and a position of (100,50) move the window to
    // (660,270).
    if (QScreen* s = screen() ? screen() : QApplication::primaryScreen())
        move(s->availableGeometry().center() - frameGeometry().center() + pos());
    raise();
}


void MainWindow::openItem(const QString& item)
{
    // A refused item does nothing else.
    if (refusedInThisEdition(this, item, m_services.login.networkEdition)) return;
    Platform& platform = m_services.platform;
    if (item == q("设置")) return m_services.windows.openSettings(this, SettingsPage::Basic);
    if (item == q("关于")) return m_services.windows.openAbout(this);
    if (item == q("退出")) return shell::endProgram(0);
    if (item == q("计算器")) { platform.startProgram(installSetting(setting::Calculator)); return; }
    if (item == q("记事本")) { platform.startProgram(installSetting(setting::Notepad)); return; }
    if (item == q("远程桌面")) { platform.startProgram(installSetting(setting::RemoteDesktop)); return; }
    if (item == q("即时帮助")) return toggleInstantHelp();
    if (item == q("在线帮助")) { platform.openAddress(installSetting(setting::ChatGroup)); return; }
    if (item == q("打赏作者")) {
        openSponsors(m_services, m_fetch);
        hide();
        return;
    }
    // Any name not matched above goes to the window service, and the window hides only when that
    // call reports true.
    if (m_services.windows.menuItem(item, this)) hide();
}

void MainWindow::toggleInstantHelp()
{
    ShellState& state = shellState();
    const char* tips[5] = {"这里医生站相关信息", "这里护士站相关信息", "这里是城乡医保及发票相关信息",
                           "单击这里进入程序设置", "这里是给软件作者赞助票子的"};
    // Turning help off sets every tooltip to an empty string.
    state.instantHelp = !state.instantHelp;
    for (int i = 0; i < 5; ++i) m_buttons[i]->setToolTip(state.instantHelp ? q(tips[i]) : QString());
    m_ui->更新标签->setToolTip(state.instantHelp ? q("稍等吧，正在检查更新") : QString());
    // The ampersand makes N the menu shortcut letter.
    m_ui->即时帮助->setText(state.instantHelp ? q("&N.关闭即时帮助") : q("&N.即时帮助"));
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // A close is always accepted, so deletion follows.
    event->accept();
}

} // namespace ostrel
