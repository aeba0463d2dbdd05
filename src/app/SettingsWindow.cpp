/*
 * Builds the settings dialog as six pages on a stacked widget in SettingsPage order, with one side
 * button per page. The constructor adds the pages, fills the basic page from data.ini and shows
 * the page asked for; the basic and compensation confirms write data.ini through the Workbench's
 * SettingsFile and tell the SettingsHost what changed. The "自动设置" fetch runs on m_autoSet and
 * comes back to the window to fill and save the compensation columns.
 */
#include "app/SettingsWindow.h"

#include "ui_SettingsWindow.h"

#include "app/NetworkConfig.h"
#include "app/Pictures.h"
#include "app/RunFolderCheck.h"
#include "app/SettingsRules.h"
#include "app/Shell.h"
#include "app/WindowShadow.h"
#include "app/settings/AboutPage.h"
#include "app/settings/AddUserPage.h"
#include "app/settings/BasicSettingsPage.h"
#include "app/settings/ChangePasswordPage.h"
#include "app/settings/CompensationPage.h"
#include "app/settings/RecoverPasswordPage.h"
#include "core/HisSession.h"
#include "core/Settings.h"
#include "core/SettingsFile.h"
#include "core/platform/Platform.h"
#include "ui/ControlNames.h"
#include "ui/MessageBox.h"
#include "ui/Text.h"

#include <QMouseEvent>

namespace ostrel {
namespace {

// The pages' titles, in the order of SettingsPage.
const char* const kPageNames[6] = {"添加用户", "修改密码", "找回密码", "基本设置", "补偿信息", "关于"};

} // namespace

// m_networkEdition starts from the login record, not data.ini, so the account buttons follow the
// edition the program runs under until a confirm changes it.
SettingsWindow::SettingsWindow(const Workbench& services, SettingsHost& host, SettingsPage page, QWidget* owner,
                               Fetcher fetch)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint),
      m_services(services),
      m_host(host),
      m_fetch(std::move(fetch)),
      m_networkEdition(services.login.networkEdition),
      m_ui(std::make_unique<Ui::SettingsWindow>())
{
    m_ui->setupUi(this);
    addPages();
    nameForm(this);
    m_ui->关闭->setIcon(QIcon(pictures::pictureButton("x", QSize(26, 22), QColor(200, 60, 60))));
    m_ui->透明标签2->setText(shell::copyrightLine());
    // Index i of m_side must be the button of SettingsPage(i): connectControls, showAboutAlone and
    // enableUserButtons index it by page.
    m_side = {m_ui->超级按钮9, m_ui->超级按钮1, m_ui->超级按钮2, m_ui->超级按钮7, m_ui->超级按钮3, m_ui->超级按钮8};
    connectControls();

    // 1. shadow
    setWindowShadow(this, Qt::black, 10, true);
    // 2. stored basic settings
    m_basic->setChoice(BasicSettingsRule::read(m_services.settings));
    // 3. the page chosen by the opener
    if (page == SettingsPage::Compensation) loadCompensation();
    showPage(page);
    // 4. account pages only in the local edition
    enableUserButtons();
}

SettingsWindow::~SettingsWindow()
{
    // settingsClosed comes last, after the worker is stopped and the shadow removed, because it
    // may restart the program.
    m_autoSet.stop();
    setWindowShadow(this, Qt::black, 10, false);
    m_host.settingsClosed();
}

void SettingsWindow::addPages()
{
    // The order of addWidget sets each page's stack index, which showPage and currentPage take to
    // be the SettingsPage value.
    m_ui->选择夹1->addWidget(m_addUser = new AddUserPage);
    m_ui->选择夹1->addWidget(m_changePassword = new ChangePasswordPage);
    m_ui->选择夹1->addWidget(m_recoverPassword = new RecoverPasswordPage);
    m_ui->选择夹1->addWidget(m_basic = new BasicSettingsPage);
    m_ui->选择夹1->addWidget(m_compensation = new CompensationPage);
    m_ui->选择夹1->addWidget(m_about = new AboutPage);
}

void SettingsWindow::connectControls()
{
    connect(m_ui->关闭, &QPushButton::clicked, this, &QDialog::reject);
    for (int i = 0; i < int(m_side.size()); ++i) {
        connect(m_side[i], &QPushButton::clicked, this, [this, page = SettingsPage(i)] {
            if (page == SettingsPage::Compensation) loadCompensation();
            showPage(page);
        });
    }
    connect(m_basic, &BasicSettingsPage::confirmClicked, this, &SettingsWindow::confirmBasic);
    connect(m_compensation, &CompensationPage::confirmClicked, this, &SettingsWindow::confirmCompensation);
    connect(m_compensation, &CompensationPage::autoSetClicked, this, &SettingsWindow::autoCompensation);
}

void SettingsWindow::showAboutAlone()
{
    m_side[int(SettingsPage::Basic)]->hide();
    showPage(SettingsPage::About);
}

void SettingsWindow::showPage(SettingsPage page)
{
    const QString name = q(kPageNames[int(page)]);
    setWindowTitle(name);
    m_ui->标题_标签->setText(name);
    m_ui->页面标题_标签->setText(name);
    m_ui->选择夹1->setCurrentIndex(int(page));
}

SettingsPage SettingsWindow::currentPage() const { return SettingsPage(m_ui->选择夹1->currentIndex()); }

void SettingsWindow::enableUserButtons()
{
    // The three account buttons are enabled only in the local edition; the basic, compensation and
    // about buttons are left as they are.
    for (SettingsPage page : {SettingsPage::AddUser, SettingsPage::ChangePassword, SettingsPage::RecoverPassword})
        m_side[int(page)]->setEnabled(!m_networkEdition);
}

void SettingsWindow::loadCompensation()
{
    std::array<std::string, 12> columns;
    for (std::size_t i = 0; i < columns.size(); ++i)
        columns[i] = m_services.settings.read(setting::CompensationColumns[i]);
    m_compensation->setColumns(columns, m_services.settings.read(setting::AutoSyncNetworkConfig));
}

void SettingsWindow::addUser() { m_addUser->confirm(); }

void SettingsWindow::changePassword() { m_changePassword->confirm(); }

void SettingsWindow::recoverPassword() { m_recoverPassword->confirm(); }

void SettingsWindow::confirmBasic()
{
    const BasicChoice chosen = m_basic->choice();
    const BasicOutcome outcome = BasicSettingsRule::confirm(m_services.settings, chosen, m_host.loggedIn());
    // A refused write is reported but the rest still runs: the outcome holds what data.ini holds
    // now, so style and edition are applied from the stored values.
    if (!outcome.stored) sayNotStored(this, m_services.settings.path());
    if (outcome.takeHospitalName) m_host.setHospitalName(chosen.hospitalName);
    m_host.applyStyle(outcome.style);
    m_networkEdition = outcome.networkEdition;
    m_host.setEdition(outcome.networkEdition);
    enableUserButtons();
    // Relogin: the user is warned, the host marks the restart and reject closes the dialog; the
    // restart itself comes from settingsClosed in the destructor.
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
    // On a refused write no success box is shown; the user sees only the error box of
    // sayNotStored.
    if (!writeCompensationSettings(m_services.settings, m_compensation->columns(), m_compensation->autoSync()))
        return sayNotStored(this, m_services.settings.path());
    messageBox(this, q("恭喜您，设置成功！"), q("提示"), MsgButtons::Ok, MsgIcon::Information);
}

void SettingsWindow::autoCompensation()
{
    // A configuration that could not be fetched, or lacks a key, is not put into the boxes and
    // saves nothing: "获取失败" never becomes a setting.  The fetch runs on a worker; the window
    // shows a busy cursor meanwhile and stays usable.
    setCursor(Qt::BusyCursor);
    // The worker gets a copy of the fetcher and the address rather than this, and the reply
    // callback clears the busy cursor whether or not a configuration came back.
    m_autoSet.run(
        [fetch = m_fetch, address = serverAddress("/tovk/peizhi.txt")](std::stop_token) {
            return readNetworkConfig(fetchServerText(fetch, address));
        },
        [this](std::optional<NetworkConfig> config) {
            unsetCursor();
            // A complete configuration fills the boxes and is saved through confirmCompensation,
            // so its success or refusal box shows as for "确定".
            if (config) applyNetworkConfig(*config);
        });
}

bool SettingsWindow::autoSetRunning() const { return m_autoSet.busy(); }

void SettingsWindow::applyNetworkConfig(const NetworkConfig& config)
{
    m_compensation->setColumns(config.columns, config.autoSync);
    confirmCompensation();
}

void SettingsWindow::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (m_ui->透明标签2->geometry().contains(event->position().toPoint()))
        m_services.platform.openAddress(utf8(shell::makerWeb()));
    QDialog::mouseDoubleClickEvent(event);
}

} // namespace ostrel
