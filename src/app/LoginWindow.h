#pragma once
// The login window: adverts, edition, environment and first-run checks, local and HIS login.
#include "his/HisLogin.h"
#include "ui/Background.h"
#include "ui/Workbench.h"

#include <QWidget>

#include <functional>
#include <string>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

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
    QPushButton* loginButton() const { return m_login; }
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
    void buildControls();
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

    QLineEdit* m_account = nullptr;
    QLineEdit* m_password = nullptr;
    QFrame* m_line1 = nullptr;
    QFrame* m_line2 = nullptr;
    QPushButton* m_login = nullptr;
    QPushButton* m_settings = nullptr;
    QPushButton* m_minimise = nullptr;
    QPushButton* m_close = nullptr;
    QLabel* m_edition = nullptr;
    QLabel* m_product = nullptr;
    QLabel* m_webLink = nullptr;
    QLabel* m_groupLink = nullptr;
    QLabel* m_copyright = nullptr;
    QLabel* m_panel = nullptr;
    QLabel* m_poem = nullptr;
    QLabel* m_advert = nullptr;
    QLabel* m_logo = nullptr;
    QLabel* m_accountIcon = nullptr;
    QLabel* m_passwordIcon = nullptr;
    QPoint m_dragOffset;
    bool m_destroying = false;
    Workbench m_services;
    EnvironmentCheck m_check;
    Background m_environment{this};
    Background m_hisLogin{this};
};

} // namespace ostrel
