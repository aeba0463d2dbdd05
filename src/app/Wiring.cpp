#include "app/Wiring.h"

#include "app/Shell.h"
#include "core/AppState.h"
#include "core/Log.h"
#include "his/HisLogin.h"
#include "office/EnvironmentCheck.h"
#include "office/OfficeWarmUp.h"
#include "ui/Styles.h"

namespace ostrel {

void wireModules() { shell::registerBusinessWindows(); }

LoginSteps programLoginSteps()
{
    LoginSteps steps;
    steps.networkLogin = [](const std::string& account, const std::string& password) {
        return networkLogin(appState().his, account, password);
    };
    steps.environment.spreadsheet = [](std::string& provider) {
        const SpreadsheetCheck result = checkSpreadsheetProvider();
        provider = result.provider;
        return result.errorText;
    };
    steps.environment.wordProcessor = [] { return canReachWordProcessor(); };
    // The first record right after login should not wait for the office: it starts as soon as the
    // login window is on screen, on a worker, while the doctor types and the HIS answers.  After
    // the login the call starts nothing while the office is warm (or still warming); it warms it
    // again only when the first warm-up failed or the office has ended since.
    steps.loginShown = [] { warmProgramOffice(); };
    steps.loggedIn = [] {
        logEvent("login", appState().login.networkEdition ? "logged in, 农卫网络版" : "logged in, 本地单机版");
        warmProgramOffice();
    };
    return steps;
}

namespace shell {
void applyVisualStyle(int style) { applyStyle(style); }
} // namespace shell

} // namespace ostrel
