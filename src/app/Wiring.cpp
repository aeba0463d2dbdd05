#include "app/Wiring.h"

#include "app/LoginWindow.h"
#include "app/Shell.h"
#include "core/AppState.h"
#include "his/HisLogin.h"
#include "office/EnvironmentCheck.h"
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
    shell::registerBusinessWindows();
}

namespace shell {
void applyVisualStyle(int style) { applyStyle(style); }
} // namespace shell

} // namespace ostrel
