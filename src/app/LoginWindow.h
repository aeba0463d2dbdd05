#pragma once
// The login window: adverts, edition, environment and first-run checks, local and HIS login.
#include "his/HisLogin.h"
#include "ui/Background.h"
#include "ui/Workbench.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

namespace Ui {
class LoginWindow;
}

namespace ostrel {

// What the environment check needs from the office layer.  `spreadsheet` tries ACE, then Jet when
// ACE's error text is empty; it returns the error text taken (empty on success) and names the
// provider that opened.  `wordProcessor` connects (or starts) and quits; false when neither works.
struct EnvironmentCheck {
    std::function<std::string(std::string& provider)> spreadsheet;
    std::function<bool()> wordProcessor;
};
// Replaces the environment check (tests); returns the previous one.
EnvironmentCheck setEnvironmentCheck(EnvironmentCheck check);

// The HIS login of the health-network edition: given the two box texts, it signs in (filling the
// session) and says how it went.  It runs on a worker and shows nothing; the window shows the
// outcome's message and moves the focus.
using NetworkLoginFunction = std::function<LoginOutcome(const std::string& account, const std::string& password)>;
NetworkLoginFunction setNetworkLogin(NetworkLoginFunction login);

class LoginWindow : public QWidget {
    Q_OBJECT
public:
    // Hands `services` on to the main window after the login.
    explicit LoginWindow(const Workbench& services);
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

    std::unique_ptr<Ui::LoginWindow> m_ui;
    QLineEdit* m_account = nullptr;
    QLineEdit* m_password = nullptr;
    QPushButton* m_login = nullptr;
    QPoint m_dragOffset;
    bool m_destroying = false;
    Workbench m_services;
    EnvironmentCheck m_check;
    Background m_environment{this};
    Background m_hisLogin{this};
};

} // namespace ostrel
