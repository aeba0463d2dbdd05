#pragma once
// The settings window: user accounts, compensation columns, basic settings and the about page.
#include "app/Fetch.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace ostrel {

class SettingsWindow : public QDialog {
    Q_OBJECT
public:
    explicit SettingsWindow(QWidget* owner = nullptr, Fetcher fetch = defaultFetcher());
    ~SettingsWindow() override;

    // Shows page 0..5 (添加用户, 修改密码, 找回密码, 基本设置, 补偿信息, 关于).
    void showPage(int page);
    int currentPage() const;

    void addUser();
    void changePassword();
    void recoverPassword();
    void confirmBasic();
    void confirmCompensation();
    void autoCompensation();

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

    Fetcher m_fetch;
    QStackedWidget* m_pages = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_pageTitle = nullptr;
    QLabel* m_copyright = nullptr;
    QPushButton* m_side[6] = {};
    QLineEdit* m_edit[29] = {};   // 编辑框1 .. 编辑框28 by number
    QComboBox* m_style = nullptr;
    QComboBox* m_edition = nullptr;
    QCheckBox* m_sync = nullptr;
};

} // namespace ostrel
