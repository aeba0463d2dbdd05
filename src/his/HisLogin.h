#pragma once
// Signing in on the county HIS and the pages read right after it.  UI-free: the login window
// shows the outcome's message and moves the focus where the outcome says.
#include "core/HisSession.h"

#include <string>
#include <string_view>

namespace ostrel {

namespace net { class CancelToken; }

struct LoginOutcome {
    enum class Focus { None, Account, Password };
    enum class Icon { None, Warning };
    bool ok = false;
    std::string message;        // empty on success
    std::string caption;
    Icon icon = Icon::None;
    Focus focus = Focus::None;
    bool selectAll = false;     // the focused box's whole text selected
    std::string displayName;    // the doctor's name, cut from the unit page
    std::string hospitalName;   // the unit name
};

// Signs in with the account and password; fills the session's jar (and account on success).
LoginOutcome networkLogin(HisSession& session, const std::string& account, const std::string& password);

// What the unit page shown after a login says, read from its bytes and raw response headers
// (hisText): whether it names a unit ("单位"), then the doctor's name and the unit name cut at
// their byte positions.
struct UnitPage {
    bool namesUnit = false;
    std::string displayName, hospitalName;
};
UnitPage unitPageOf(std::string_view bytes, std::string_view responseHeaders);

// Reads the organisation code from the patient-information page into the session.
void readOrganisationCode(HisSession& session);
// The organisation code as the page gives it (pattern first, then line 229).
std::string organisationCodeOf(std::string_view bytes, std::string_view responseHeaders);

// The department code list as the patient-bill page gives it; empty when the page has none.
std::string departmentCodesOf(std::string_view bytes, std::string_view responseHeaders);

// The department code list of the logged-in user; empty when the page cannot be read or the read
// was cancelled.
std::string readDepartmentCodes(HisSession& session, const net::CancelToken* cancel = nullptr);

// "j_username=...&j_password=...&csclient=false" with both values form-URL-encoded.
std::string loginBody(const std::string& account, const std::string& password);

} // namespace ostrel
