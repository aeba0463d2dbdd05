// The login and the pages read after it: the login form, the login itself (session cookie and
// redirect), the unit page (doctor's and unit's names at fixed GBK offsets), the
// patient-information page (the organisation code) and the patient-bill page (the user's
// department codes).  Their data are the fixture's users, organisationCode and fallbackCode.
#include "SimulatorImpl.h"

#include "core/Gbk.h"
#include "core/TextRoutines.h"

#include <cstdio>

using nlohmann::json;

namespace ostrel::sim {
namespace {

// Gives the byte length after conversion to GBK, where a CJK character takes two bytes and ASCII
// one.
std::size_t gbkLength(std::string_view text) { return gbk::fromUtf8(text).size(); }

// Pads `page` with spaces until its GBK form is `bytes` long.
void padTo(std::string& page, std::size_t bytes)
{
    const std::size_t have = gbkLength(page);
    // Spaces are one byte in both encodings, so one append lands exactly on the target. A page
    // that is already longer is left alone, and every offset after it moves.
    if (have < bytes) page.append(bytes - have, ' ');
}

std::string newSessionId(HisSimulator::Impl& sim)
{
    // The generator is shared across connection threads, so both draws happen under the mutex; two
    // 64-bit draws give 32 uppercase hex digits.
    std::lock_guard lock(sim.mutex);
    char buf[33];
    std::snprintf(buf, sizeof buf, "%016llX%016llX", static_cast<unsigned long long>(sim.random()),
                  static_cast<unsigned long long>(sim.random()));
    return buf;
}

} // namespace

std::string HisSimulator::Impl::sessionAccount(const LoggedRequest& r)
{
    // The cookie is parsed before locking. A missing or unknown id yields an empty account, and
    // callers treat that as no session.
    const std::string id = cookieValue(r, "JSESSIONID");
    std::lock_guard lock(mutex);
    const auto it = sessions.find(id);
    return it == sessions.end() ? std::string() : it->second;
}

const json* HisSimulator::Impl::userOf(const std::string& account) const
{
    // Scans data.users in order, and the first matching account wins. The returned pointer points
    // into data.
    const auto users = data.find("users");
    if (users == data.end() || !users->is_array()) return nullptr;
    for (const json& u : *users)
        if (u.value("account", "") == account) return &u;
    return nullptr;
}

Response HisSimulator::Impl::loginPage()
{
    Response res;
    res.body = "<html><head><title>用户登录</title></head><body><form action=\"/chss/j_unieap_security_check.do\" "
               "method=\"post\">账号<input name=\"j_username\">密码<input name=\"j_password\" type=\"password\">"
               "</form></body></html>";
    return res;
}

Response HisSimulator::Impl::login(const LoggedRequest& r)
{
    const auto fields = formFields(r.body);
    const auto acc = fields.find("j_username");
    const auto pwd = fields.find("j_password");
    // A fresh id and its cookie are issued even when the login fails. Only a good login maps the
    // id to an account, so a failed login's cookie never opens a page.
    const std::string sessionId = newSessionId(*this);
    Response res;
    res.status = 302;
    res.reason = "Found";
    res.headers.push_back("Set-Cookie: JSESSIONID=" + sessionId + "; Path=/chss; HttpOnly");
    const json* user = acc == fields.end() ? nullptr : userOf(acc->second);
    if (user && pwd != fields.end() && user->value("password", "") == pwd->second) {
        {
            std::lock_guard lock(mutex);
            sessions[sessionId] = acc->second;
        }
        // This second cookie is sent under a lowercase header name and carries the first eight hex
        // digits of the session id.
        res.headers.push_back("set-cookie: SERVERID=his01|" + sessionId.substr(0, 8) + "; path=/");
        res.headers.push_back("Location: /chss/si/childmenu.do");
    } else {
        res.headers.push_back("Location: /chss/login.do?method=begin&error=1");
    }
    return res;
}

Response HisSimulator::Impl::unitPage(const LoggedRequest& r)
{
    const json* user = userOf(sessionAccount(r));
    if (!user) return loginPage();
    // The doctor's name follows the first '>' at byte 1378 of the GBK page, the unit name the
    // first '>' at byte 1560, as the work-bench cuts them.
    std::string page =
        "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">"
        "<title>县级新农合医疗信息系统</title><link rel=\"stylesheet\" href=\"/chss/css/main.css\"></head>"
        "<body><table class=\"top\"><tr><td class=\"logo\"><img src=\"/chss/images/logo.gif\"></td>"
        "<td class=\"user\"><span class=\"name\"";
    // Padding to 1377 GBK bytes puts the '>' at zero-based byte 1377. The second pad counts the
    // user's name and account, so a long name or account pushes the unit's '>' past 1559.
    padTo(page, 1377);
    page += ">" + user->value("name", "") + "[" + user->value("account", "") + "]</span></td>";
    page += "<td class=\"unit\"";
    padTo(page, 1559);
    page += ">" + user->value("unit", "") + "</td></tr>";
    page += "<tr><td>所属单位：" + user->value("unit", "") + "</td></tr></table>"
            "<ul class=\"menu\"><li>住院管理</li><li>门诊管理</li><li>统计报表</li></ul></body></html>";
    Response res;
    res.body = page;
    return res;
}

Response HisSimulator::Impl::patientInfoPage(const LoggedRequest& r)
{
    if (sessionAccount(r).empty()) return loginPage();
    const std::string code = data.value("organisationCode", "");
    OrgPage variant;
    {
        std::lock_guard lock(mutex);
        // Read under the lock because setOrgPage can change it from another thread.
        variant = orgPage;
    }
    std::vector<std::string> lines;
    lines.push_back("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">");
    lines.push_back("<title>住院登记</title>");
    lines.push_back("<script type=\"text/javascript\">");
    if (variant == OrgPage::Pattern) lines.push_back("\t\tvar gsOrgCode = \"" + code + "\";");
    const std::size_t total = variant == OrgPage::Short ? 228 : 240;
    while (lines.size() < 228) {
        lines.push_back("\t\t// registration form field " + std::to_string(lines.size()) + " of the ward list");
    }
    if (variant == OrgPage::Line229) lines.push_back("\t\t\treturn \"" + data.value("fallbackCode", "") + "\";");
    while (lines.size() < total) lines.push_back("\t\t// tail " + std::to_string(lines.size()));
    lines.push_back("</script></head><body></body></html>");
    Response res;
    // Lines are joined with CRLF and no final break, so each line end adds two bytes to later
    // offsets.
    res.body = Join(lines, "\r\n");
    return res;
}

Response HisSimulator::Impl::patientBillPage(const LoggedRequest& r)
{
    const json* user = userOf(sessionAccount(r));
    if (!user) return loginPage();
    Response res;
    // deptCodes goes in verbatim as the string getDeptCode returns; a user without that field gets
    // an empty string.
    res.body = "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">\r\n"
               "<script type=\"text/javascript\">\r\n\t\tvar gsLoginInfo = {};\r\n"
               " // 取得用户deptCode\r\n\t\tgsLoginInfo.getDeptCode = function(){\r\n\t\t\treturn \"" +
               user->value("deptCodes", "") + "\";\r\n\t\t};\r\n</script></head><body></body></html>";
    return res;
}

} // namespace ostrel::sim
