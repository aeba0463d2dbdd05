#pragma once
// The settings window: user accounts, compensation columns, basic settings and the about page.
#include "app/Fetch.h"
#include "app/SettingsHost.h"
#include "ui/Background.h"
#include "ui/Workbench.h"

#include <QDialog>

#include <array>
#include <memory>

class QPushButton;

namespace Ui {
class SettingsWindow;
}

namespace ostrel {

class AboutPage;
class AddUserPage;
class BasicSettingsPage;
class ChangePasswordPage;
class CompensationPage;
class RecoverPasswordPage;
struct NetworkConfig;

class SettingsWindow : public QDialog {
    Q_OBJECT
public:
    // Opens on the page the opener asks for ("程序设置" on About).
    SettingsWindow(const Workbench& services, SettingsHost& host, SettingsPage page, QWidget* owner = nullptr,
                   Fetcher fetch = defaultFetcher());
    ~SettingsWindow() override;

    // "关于": the about page alone, without the "基本设置" button.
    void showAboutAlone();
    void showPage(SettingsPage page);
    SettingsPage currentPage() const;

    void addUser();
    void changePassword();
    void recoverPassword();
    void confirmBasic();
    void confirmCompensation();
    // "自动设置": fetches the network configuration on a worker; once it arrives complete, it fills
    // the boxes and saves them as "确定" does.
    void autoCompensation();
    // True while the "自动设置" fetch is under way.
    bool autoSetRunning() const;

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void addPages();
    void connectControls();
    void enableUserButtons();
    void loadCompensation();
    void applyNetworkConfig(const NetworkConfig& config);

    Workbench m_services;
    SettingsHost& m_host;
    Fetcher m_fetch;
    bool m_networkEdition = false;
    std::unique_ptr<Ui::SettingsWindow> m_ui;
    std::array<QPushButton*, 6> m_side{};   // the page buttons, in page order
    AddUserPage* m_addUser = nullptr;
    ChangePasswordPage* m_changePassword = nullptr;
    RecoverPasswordPage* m_recoverPassword = nullptr;
    BasicSettingsPage* m_basic = nullptr;
    CompensationPage* m_compensation = nullptr;
    AboutPage* m_about = nullptr;
    Background m_autoSet{this};
};

} // namespace ostrel
