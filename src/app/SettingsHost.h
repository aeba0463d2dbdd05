#pragma once
// What the settings window changes in the running program beyond data.ini: the login record, the
// login window's edition label, the visual style and the restart after an edition change.  The
// shell provides it; tests may record the calls instead.
#include <string>

namespace ostrel {

class ShellWindows;
struct LoginRecord;
struct ShellServices;

class SettingsHost {
public:
    virtual ~SettingsHost() = default;
    // A user is logged in (the business main window is open).
    virtual bool loggedIn() const = 0;
    // Applies visual style 0..3 to every window of the program.
    virtual void applyStyle(int style) = 0;
    // The login record takes the edition and, when asked, the hospital name.
    virtual void setEdition(bool networkEdition) = 0;
    virtual void setHospitalName(const std::string& name) = 0;
    // The edition changed before login: the login window, when open, shows it.
    virtual void relabelLogin(bool networkEdition) = 0;
    // The edition changed under a logged-in user: the program restarts once the window closes.
    virtual void requireRelogin() = 0;
    // The settings window closes.
    virtual void settingsClosed() = 0;
};

// The running program's side: the login record and the windows of `shell`.
class ShellSettingsHost : public SettingsHost {
public:
    explicit ShellSettingsHost(const ShellServices& shell);
    bool loggedIn() const override;
    void applyStyle(int style) override;
    void setEdition(bool networkEdition) override;
    void setHospitalName(const std::string& name) override;
    void relabelLogin(bool networkEdition) override;
    void requireRelogin() override;
    void settingsClosed() override;

private:
    LoginRecord& m_login;
    const ShellWindows& m_windows;
};

} // namespace ostrel
