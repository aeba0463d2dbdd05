#include "app/Wiring.h"

#include "app/LoginWindow.h"
#include "app/Shell.h"
#include "core/AppState.h"
#include "core/Log.h"
#include "his/HisLogin.h"
#include "office/EnvironmentCheck.h"
#include "office/OfficeWarmUp.h"
#include "ui/MessageBox.h"
#include "ui/Styles.h"

namespace ostrel {

void wireModules()
{
    setNetworkLogin([](const std::string& account, const std::string& password, QWidget* owner) {
        AppState& state = appState();
        const LoginOutcome out = networkLogin(state.his, account, password);
        NetworkLoginOutcome result;
        if (out.ok) {
            state.login.displayName = out.displayName;
            state.login.hospitalName = out.hospitalName;
            result.ok = true;
            return result;
        }
        messageBox(owner, QString::fromStdString(out.message), QString::fromStdString(out.caption), MsgButtons::Ok,
                   out.icon == LoginOutcome::Icon::Warning ? MsgIcon::Warning : MsgIcon::None);
        result.focusAccount = out.focus != LoginOutcome::Focus::Password;
        result.selectAll = out.selectAll;
        return result;
    });
    EnvironmentCheck check;
    check.spreadsheet = [](std::string& provider) {
        const SpreadsheetCheck result = checkSpreadsheetProvider();
        provider = result.provider;
        return result.errorText;
    };
    check.wordProcessor = [] { return canReachWordProcessor(); };
    setEnvironmentCheck(check);
    shell::setOrganisationCodeReader([] { readOrganisationCode(appState().his); });
    // The first record after login should not wait for the office to start: it starts now, on a
    // worker, while the doctor opens the record writer and fills a patient.
    shell::setLoggedInHandler([] {
        logEvent("login", appState().login.networkEdition ? "logged in, 农卫网络版" : "logged in, 本地单机版");
        warmProgramOffice();
    });
    shell::registerBusinessWindows();
}

namespace shell {
void applyVisualStyle(int style) { applyStyle(style); }
} // namespace shell

} // namespace ostrel
