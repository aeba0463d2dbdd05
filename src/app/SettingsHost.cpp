#include "app/SettingsHost.h"

#include "app/LoginWindow.h"
#include "app/Shell.h"
#include "app/ShellState.h"
#include "app/UpdateFlow.h"
#include "core/AppState.h"

namespace ostrel {
namespace {

class ShellSettingsHost : public SettingsHost {
public:
    bool loggedIn() const override { return shell::mainWindow() != nullptr; }
    void applyStyle(int style) override { shell::applyVisualStyle(style); }
    void setEdition(bool networkEdition) override { appState().login.networkEdition = networkEdition; }
    void setHospitalName(const std::string& name) override { appState().login.hospitalName = name; }
    void relabelLogin(bool networkEdition) override
    {
        if (LoginWindow* login = shell::loginWindow()) login->setEditionLabel(networkEdition);
    }
    void requireRelogin() override { shellState().reloginRequired = true; }
    void settingsClosed() override
    {
        if (shellState().reloginRequired) restartProgram();
    }
};

} // namespace

SettingsHost& shellSettingsHost()
{
    static ShellSettingsHost host;
    return host;
}

} // namespace ostrel
