#pragma once
// What the shell's own windows (start-up, login, main, settings) take beside the Workbench: the
// steps of the login that reach the HIS and the office, the login record the login fills in, and
// the login and main windows that exist now.  main builds them once (ProgramServices, with the
// steps of Wiring.cpp); tests build theirs from stand-ins and hand them over.
#include "his/HisLogin.h"

#include <QPointer>

#include <functional>
#include <string>

namespace ostrel {

class LoginWindow;
class MainWindow;
struct LoginRecord;

// What the environment check needs from the office layer.  `spreadsheet` tries ACE, then Jet when
// ACE's error text is empty; it returns the error text taken (empty on success) and names the
// provider that opened.  `wordProcessor` connects (or starts) and quits; false when neither works.
struct EnvironmentCheck {
    std::function<std::string(std::string& provider)> spreadsheet;
    std::function<bool()> wordProcessor;
};

// The HIS login of the health-network edition: given the two box texts, it signs in (filling the
// session) and says how it went.  It runs on a worker and shows nothing; the window shows the
// outcome's message and moves the focus.
using NetworkLoginFunction = std::function<LoginOutcome(const std::string& account, const std::string& password)>;

// The login's steps below the shell.  An empty one is skipped (no check, no HIS login).
struct LoginSteps {
    NetworkLoginFunction networkLogin;
    EnvironmentCheck environment;
    // Runs on the UI thread once a login window is first on screen, not before: the program starts
    // its office there, in the background, so that it is warm when the doctor has logged in.  Must
    // return at once.
    std::function<void()> loginShown;
    // Runs on the UI thread after every successful login, before the main window opens (the
    // program makes sure there that its office is warm or warming).  Must return at once.
    std::function<void()> loggedIn;
};

// The login and main windows that exist now (null when none).  Each window enters itself when it
// is made and leaves when it is destroyed.
class ShellWindows {
public:
    ShellWindows();
    ~ShellWindows();
    ShellWindows(const ShellWindows&) = delete;
    ShellWindows& operator=(const ShellWindows&) = delete;

    LoginWindow* loginWindow() const;
    MainWindow* mainWindow() const;
    void enter(LoginWindow* w);
    void enter(MainWindow* w);
    // Forgets `w` when it is the login or the main window.
    void leave(const QObject* w);

private:
    QPointer<QObject> m_login;
    QPointer<QObject> m_main;
};

struct ShellServices {
    LoginRecord& login;     // the record the login fills in (the Workbench's, writable)
    ShellWindows& windows;
    LoginSteps steps;
};

} // namespace ostrel
