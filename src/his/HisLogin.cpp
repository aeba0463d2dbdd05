/*
 * Signs in to the HIS with a form POST, then reads the pages that follow a login for the user's
 * name, unit, organisation code and department codes. networkLogin posts the credentials with no
 * cookies and stores the cookies the answer sets as the session's new jar. It then reads the unit
 * page with a copy of that jar, and accepts the login only when that page names a unit. Later
 * reads go through readPage, which sends the session's jar without following redirects and can
 * merge returned cookies back. Page texts are decoded by hisText before any cutting or matching.
 */
#include "his/HisLogin.h"

#include "core/InstallSettings.h"
#include "core/Log.h"
#include "core/TextRoutines.h"
#include "his/HttpTransport.h"
#include "his/RegexMatcher.h"

namespace ostrel {
namespace {

// Form-URL-encodes byte by byte. Letters, digits and "-_.*" stay as they are, a space becomes '+',
// and every other byte becomes %XX in upper-case hex. Example: "a b&" gives "a+b%26", and a
// multi-byte character gives one %XX per byte.
std::string formEncode(std::string_view text)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.' || c == '*') {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            // The high and low nibble each pick a hex digit, so byte 0xE4 writes "E4".
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// A page read after the login with the session's jar: its bytes and its raw response headers.
struct Page {
    std::string bytes, headers;
};

// Redirects are not followed, so a redirect answer comes back as its own bytes and headers. With
// keepCookies the page's cookies are merged into the session afterwards; without it the session's
// jar stays as it was.
Page readPage(HisSession& session, const std::string& path, bool keepCookies, const net::CancelToken* cancel = nullptr)
{
    std::string jar = session.cookieJar();
    std::string returned;
    Page page;
    HttpArgs args;
    args.method = HttpGet;
    args.cookieJar = &jar;
    args.returnedCookies = &returned;
    args.responseHeaders = &page.headers;
    args.noRedirect = true;
    args.cancel = cancel;
    page.bytes = HttpTransport::pageRequest(hisBase() + path, args);
    if (keepCookies && !returned.empty())
        session.updateCookieJar([&](const std::string& current) { return mergeCookies(current, returned); });
    return page;
}

} // namespace

// Both values are form-encoded so that an '&' or '=' in a password cannot break the field list.
std::string loginBody(const std::string& account, const std::string& password)
{
    return "j_username=" + formEncode(account) + "&j_password=" + formEncode(password) + "&csclient=false";
}

LoginOutcome networkLogin(HisSession& session, const std::string& account, const std::string& password)
{
    LoginOutcome out;
    // Both empty checks run before any network traffic, and each moves the focus to the box that
    // needs filling.
    if (account.empty()) {
        out.message = "登录账号不能为空！";
        out.caption = "错误";
        out.focus = LoginOutcome::Focus::Account;
        return out;
    }
    if (password.empty()) {
        out.message = "登录密码不能为空！";
        out.caption = "错误";
        out.focus = LoginOutcome::Focus::Password;
        return out;
    }
    const std::string base = hisBase();

    std::string headers = "Accept: text/html, application/xhtml+xml, */*\r\nReferer: " + base +
                          "/chss/login.do?method=begin\r\nContent-Type: application/x-www-form-urlencoded\r\n";
    // An empty jar means no old session cookie is sent to the security check; returned receives
    // the cookies it sets.
    std::string noJar, returned;
    HttpArgs login;
    login.method = HttpPost;
    login.bodyText = loginBody(account, password);
    login.headers = &headers;
    login.cookieJar = &noJar;
    login.returnedCookies = &returned;
    login.noRedirect = true;
    // checkStatus is only logged; the unit page below decides acceptance.
    int checkStatus = 0;
    login.status = &checkStatus;
    HttpTransport::pageRequest(base + "/chss/j_unieap_security_check.do", login);
    // The jar is replaced outright, not merged, so an earlier login's cookies are gone even when
    // this one is refused.
    session.setCookieJar(returned);

    // The unit page is read with a private copy of the jar.
    std::string jar = returned;
    // With a copy, the cookies pageRequest merges go into jar and not into the session, which
    // keeps only what the security check returned.
    HttpArgs unit;
    unit.method = HttpGet;
    unit.cookieJar = &jar;
    unit.noRedirect = true;
    std::string unitHeaders;
    unit.responseHeaders = &unitHeaders;
    const UnitPage page = unitPageOf(HttpTransport::pageRequest(base + "/chss/si/childmenu.do", unit), unitHeaders);

    // On refusal the session keeps the security check's cookies, but the account is not set.
    if (!page.namesUnit) {
        logEvent("login", "HIS login refused: security check status " + std::to_string(checkStatus) +
                              ", the unit page names no unit");
        out.message = "登录账号或者登录密码错误！";
        out.caption = "登录失败";
        out.icon = LoginOutcome::Icon::Warning;
        out.focus = LoginOutcome::Focus::Account;
        out.selectAll = true;
        return out;
    }
    out.ok = true;
    out.displayName = page.displayName;
    out.hospitalName = page.hospitalName;
    session.setAccount(account);
    logEvent("login", "HIS login accepted: security check status " + std::to_string(checkStatus));
    return out;
}

UnitPage unitPageOf(std::string_view bytes, std::string_view responseHeaders)
{
    // A page without this word counts as a refused login, and no names are cut from it.
    const std::string text = hisText(bytes, responseHeaders);
    UnitPage page;
    page.namesUnit = text.find("单位") != std::string::npos;
    if (!page.namesUnit) return page;
    page.displayName = ExtractBetween(text, ">", "[", 1378);
    page.hospitalName = ExtractBetween(text, ">", "</t", 1560);
    return page;
}

std::string organisationCodeOf(std::string_view bytes, std::string_view responseHeaders)
{
    const std::string text = hisText(bytes, responseHeaders);
    RegexMatcher matcher;
    // When the pattern finds no match, a marker is appended to one fixed line of the page so the
    // cut can end at that line's closing quote and semicolon.
    if (matcher.execute("(PDY.[^\"<>()}{;.=\\s]{18})", text, true) && matcher.matchCount() > 0)
        return matcher.groupText(1, 1);
    std::vector<std::string> lines = Split(text, "\r\n");
    // A page with too few lines for that fallback gives the empty code.
    if (lines.size() < 229) return {};
    lines[228] += "pelvor";
    return ExtractBetween(Join(lines, "\r\n"), "return \"", "\";pelvor", 7550);
}

std::string departmentCodesOf(std::string_view bytes, std::string_view responseHeaders)
{
    // The start marker spells out the exact tabs and CRLFs of the page's script, so it must match
    // the page byte for byte.
    return ExtractBetween(hisText(bytes, responseHeaders),
                          " // 取得用户deptCode\r\n\t\tgsLoginInfo.getDeptCode = function(){\r\n\t\t\treturn \"",
                          "\";\r\n\t\t};");
}

void readOrganisationCode(HisSession& session)
{
    // Cookies the page sets are kept in the session before the code is stored.
    const Page page = readPage(session, "/chss/si/pages/ips/patientinfo/patientinfo.jsp", true);
    session.setOrganisationCode(organisationCodeOf(page.bytes, page.headers));
}

std::string readDepartmentCodes(HisSession& session, const net::CancelToken* cancel)
{
    // pageRequest returns empty bytes when the transfer fails or is cancelled.
    const Page page = readPage(session, "/chss/si/pages/ips/patientbill/patientbill.jsp", true, cancel);
    return departmentCodesOf(page.bytes, page.headers);
}

} // namespace ostrel
