#pragma once
// The login window: adverts, edition, environment and first-run checks, local and HIS login.
#include "app/ShellServices.h"
#include "ui/Background.h"
#include "ui/Workbench.h"

#include <QWidget>

#include <memory>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

namespace Ui {
class LoginWindow;
}

namespace ostrel {

class LoginWindow : public QWidget {
    Q_OBJECT
public:
    // Hands `services` and `shell` on to the main window after the login, which fills in
    // `shell.login`.
    LoginWindow(const Workbench& services, const ShellServices& shell);
    ~LoginWindow() override;

    // The edition label, set again by the settings window when the edition changes before login.
    void setEditionLabel(bool networkEdition);
    QPushButton* loginButton() const;
    // True while the HIS login runs (the button is disabled and the cursor busy meanwhile).
    bool loggingIn() const { return m_hisLogin.busy(); }

    // The default poem of the left panel.
    static QString defaultPoem();

public slots:
    void login();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void paintControls();
    void connectControls();
    void showLink(QLabel* label, const QString& text, const QString& address);
    void showAdvert(int attempt);
    void firstRun();
    void startEnvironmentCheck();
    void spreadsheetChecked(const std::string& error);
    void wordProcessorChecked(bool reached);
    void networkLoginDone(const LoginOutcome& out);
    void setPlaceholder(QLineEdit* box, const QString& word, bool password);
    void clearPlaceholder(QLineEdit* box, const QString& word, bool password);
    bool checkProgramFiles();
    void finishLogin();
    void destroyWindow();
    void onScreen();

    std::unique_ptr<Ui::LoginWindow> m_ui;
    QLineEdit* m_account = nullptr;
    QLineEdit* m_password = nullptr;
    QPushButton* m_login = nullptr;
    QPoint m_dragOffset;
    bool m_destroying = false;
    bool m_onScreen = false;   // the window's first frame was shown
    Workbench m_services;
    ShellServices m_shell;
    Background m_environment{this};
    Background m_hisLogin{this};
};

} // namespace ostrel
