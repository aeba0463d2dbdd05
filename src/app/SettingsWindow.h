#pragma once
// The settings window: user accounts, compensation columns, basic settings and the about page.
#include "app/Fetch.h"
#include "app/SettingsHost.h"
#include "ui/Background.h"
#include "ui/Workbench.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace ostrel {

struct NetworkConfig;

class SettingsWindow : public QDialog {
    Q_OBJECT
public:
    // Opens on the page the opener asks for: 0 about (the general settings), 1 "补偿信息",
    // 2 "基本设置", 3 about without the "基本设置" button.
    SettingsWindow(const Workbench& services, SettingsHost& host, int page, QWidget* owner = nullptr,
                   Fetcher fetch = defaultFetcher());
    ~SettingsWindow() override;

    // Shows page 0..5 (添加用户, 修改密码, 找回密码, 基本设置, 补偿信息, 关于).
    void showPage(int page);
    int currentPage() const;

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

    // The licence text of the about page.
    static QString licenceText();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QWidget* buildUserPage(int page);
    QWidget* buildBasicPage();
    QWidget* buildCompensationPage();
    QWidget* buildAboutPage();
    QLineEdit* box(QWidget* page, const QString& formName, const QString& label, int row, int x = 20, int y0 = 20);
    void enableUserButtons();
    void loadCompensation();
    void applyNetworkConfig(const NetworkConfig& config);

    Workbench m_services;
    SettingsHost& m_host;
    Fetcher m_fetch;
    bool m_networkEdition = false;
    QStackedWidget* m_pages = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_pageTitle = nullptr;
    QLabel* m_copyright = nullptr;
    QPushButton* m_side[6] = {};
    QLineEdit* m_edit[29] = {};   // 编辑框1 .. 编辑框28 by number
    QComboBox* m_style = nullptr;
    QComboBox* m_edition = nullptr;
    QCheckBox* m_sync = nullptr;
    Background m_autoSet{this};
};

} // namespace ostrel
