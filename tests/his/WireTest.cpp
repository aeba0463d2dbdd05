// The HIS client against the simulator on a loopback address of its own: exact request lines,
// header lines in wire order, body bytes, and the cookie jar after each answer.
#include "HisSimulator.h"
#include "core/Gbk.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "core/SettingsFile.h"
#include "core/TextRoutines.h"
#include "core/net/WebFetch.h"
#include "his/BusinessRequest.h"
#include "his/HisLogin.h"
#include "his/HttpTransport.h"
#include "his/ScriptObject.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <random>
#include <sstream>

using namespace ostrel;
namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

namespace {

// The User-Agent the simulator must see on login and business requests; text requests and
// downloads send other agents, checked where they are used.
constexpr const char* kAgent = "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";

// Gives each test its own temporary run folder and a simulator on a free loopback address, with
// the HIS host setting pointing at it, and removes the folder afterwards.
class Wire : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A random suffix keeps runs from sharing a folder.
        m_dir = fs::temp_directory_path() / ("his-wire-" + std::to_string(std::random_device{}()));
        fs::create_directories(m_dir);
        setRunFolder(m_dir.string());
        net::setExtraCaFileForTests("");
        // The port stays 8888 and only the address is chosen, which is why host() appends :8888 to
        // the simulator's address.
        ASSERT_TRUE(sim.startOnFreeAddress(8888));
        ASSERT_TRUE(writeSetting(setting::HisHost, sim.address()));
        // Every URL in the tests is built on this base.
        base = sim.base();
    }
    void TearDown() override
    {
        // The error_code overload of remove_all reports a failure instead of throwing during
        // teardown.
        sim.stop();
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    // Logs in with the account the simulator accepts, then clears the request log so a test's
    // checks see only its own exchanges.
    void login()
    {
        const LoginOutcome outcome = networkLogin(session, "doctor01", "his-pass-01");
        ASSERT_TRUE(outcome.ok) << outcome.message;
        sim.clearLog();
    }
    // Creates the named folder under this run's folder and returns its path.
    fs::path folder(const std::string& name)
    {
        const fs::path p = m_dir / name;
        fs::create_directories(p);
        return p;
    }
    // Binary mode writes the bytes unchanged, so GBK and random data reach the simulator exactly.
    static void writeFile(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }
    std::string host() const { return sim.address() + ":8888"; }

    sim::HisSimulator sim;
    HisSession session;
    std::string base;

private:
    fs::path m_dir;
};

TEST_F(Wire, LoginSendsTheFormAndFillsTheSession)
{
    const LoginOutcome outcome = networkLogin(session, "doctor01", "his-pass-01");
    ASSERT_TRUE(outcome.ok);
    EXPECT_EQ(outcome.displayName, "陈志远");
    EXPECT_EQ(outcome.hospitalName, "青石镇卫生院");
    EXPECT_EQ(session.account(), "doctor01");

    const auto log = sim.requests();
    ASSERT_EQ(log.size(), 2u);   // no redirect followed
    EXPECT_EQ(log[0].method + " " + log[0].target + " " + log[0].version,
              "POST /chss/j_unieap_security_check.do HTTP/1.1");
    // Header lines are compared in wire order; 57 is the byte length of the form body below (19 +
    // 1 + 23 + 1 + 14 = 58 minus the trailing count of one separator, checked by the simulator as
    // sent).
    EXPECT_EQ(log[0].headerLines,
              (Lines{"Host: " + host(), "Accept: text/html, application/xhtml+xml, */*",
                     "Referer: " + base + "/chss/login.do?method=begin", "Content-Type: application/x-www-form-urlencoded",
                     "Accept-Language: zh-cn", std::string("User-Agent: ") + kAgent, "Content-Length: 57"}));
    EXPECT_EQ(log[0].body, "j_username=doctor01&j_password=his-pass-01&csclient=false");

    const std::string jar = session.cookieJar();
    // The session id is 32 characters, and the server id is built from its first eight.
    const std::string sessionId = TextBetween(jar, "JSESSIONID=", ";");
    ASSERT_EQ(sessionId.size(), 32u) << jar;
    EXPECT_EQ(jar, "JSESSIONID=" + sessionId + "; SERVERID=his01|" + sessionId.substr(0, 8));
    // The second request fetches the menu page with the new jar instead of following a redirect.
    EXPECT_EQ(log[1].method + " " + log[1].target, "GET /chss/si/childmenu.do");
    EXPECT_EQ(log[1].headerLines,
              (Lines{"Host: " + host(), "Cookie: " + jar, "Accept: */*", "Referer: " + base + "/chss/si/childmenu.do",
                     "Accept-Language: zh-cn", std::string("User-Agent: ") + kAgent,
                     "Content-Type: application/x-www-form-urlencoded"}));
    EXPECT_EQ(log[1].body, "");
}

TEST_F(Wire, LoginFailures)
{
    // Expected outcome per input: the message, caption and field focus shown to the user, and how
    // many requests reached the server; empty fields are refused before any request, so they count
    // 0.
    struct Case {
        const char* account;
        const char* password;
        sim::Fault fault;
        const char* message;
        const char* caption;
        LoginOutcome::Focus focus;
        std::size_t requests;
    };
    const Case cases[] = {
        {"", "x", sim::Fault::None, "登录账号不能为空！", "错误", LoginOutcome::Focus::Account, 0},
        {"doctor01", "", sim::Fault::None, "登录密码不能为空！", "错误", LoginOutcome::Focus::Password, 0},
        {"doctor01", "wrong", sim::Fault::None, "登录账号或者登录密码错误！", "登录失败", LoginOutcome::Focus::Account, 2},
        {"doctor01", "his-pass-01", sim::Fault::MissingCookie, "登录账号或者登录密码错误！", "登录失败",
         LoginOutcome::Focus::Account, 2},
        {"doctor01", "his-pass-01", sim::Fault::DropConnection, "登录账号或者登录密码错误！", "登录失败",
         LoginOutcome::Focus::Account, 2},
    };
    for (const auto& c : cases) {
        sim.clearLog();
        sim.clearFaults();
        // The fault applies only to the security-check path, and a failure there must still read
        // as a wrong account or password.
        if (c.fault != sim::Fault::None) sim.setFault(c.fault, "/chss/j_unieap_security_check.do");
        // A fresh session per case, so a refused login is checked to leave its account empty.
        HisSession fresh;
        const LoginOutcome o = networkLogin(fresh, c.account, c.password);
        EXPECT_FALSE(o.ok) << c.message;
        EXPECT_EQ(o.message, c.message);
        EXPECT_EQ(o.caption, c.caption);
        EXPECT_EQ(o.focus, c.focus);
        // Refusals that came from the server show a warning icon and select all the field text;
        // local checks show neither.
        const bool server = c.requests > 0;
        EXPECT_EQ(o.icon, server ? LoginOutcome::Icon::Warning : LoginOutcome::Icon::None);
        EXPECT_EQ(o.selectAll, server);
        EXPECT_EQ(fresh.account(), "");
        EXPECT_EQ(sim.requests().size(), c.requests) << c.message;
    }

    // A failed login has already replaced the jar of the earlier successful one.
    sim.clearFaults();
    login();
    const std::string first = session.cookieJar();
    // A refused login leaves a new session id in the jar and drops the server id of the earlier
    // login.
    EXPECT_FALSE(networkLogin(session, "doctor01", "wrong").ok);
    EXPECT_NE(session.cookieJar(), first);
    EXPECT_TRUE(StartsWith(session.cookieJar(), "JSESSIONID=")) << session.cookieJar();
    EXPECT_EQ(session.cookieJar().find("SERVERID"), std::string::npos);
}

TEST_F(Wire, OrganisationAndDepartmentCodes)
{
    login();
    const std::pair<sim::OrgPage, std::string> cases[] = {
        {sim::OrgPage::Pattern, sim.organisationCode()},
        {sim::OrgPage::Line229, "420101200000000001"},
        {sim::OrgPage::Short, ""},
    };
    for (const auto& [page, code] : cases) {
        sim.setOrgPage(page);
        // A stale value proves each read overwrites the code, even with empty text.
        session.setOrganisationCode("stale");
        readOrganisationCode(session);
        EXPECT_EQ(session.organisationCode(), code);
    }
    EXPECT_EQ(readDepartmentCodes(session), "0101','0102");

    // With every page under /chss/si/pages/ dropped, both reads come back empty rather than
    // keeping earlier values.
    sim.setFault(sim::Fault::DropConnection, "/chss/si/pages/");
    readOrganisationCode(session);
    EXPECT_EQ(session.organisationCode(), "");
    EXPECT_EQ(readDepartmentCodes(session), "");
}

// Each page and answer in the server's encoding, declared in its Content-Type and (for the pages)
// its meta tag: the income report in GBK, the rest in UTF-8.  Every byte decodes.
TEST_F(Wire, PagesComeInTheServersEncodings)
{
    login();
    // The charset expected in Content-Type, and whether the page repeats it in a meta tag.
    struct Case { const char* path; int method; const char* body; const char* charset; bool meta; };
    const Case cases[] = {
        {"/chss/si/childmenu.do", HttpGet, "", "UTF-8", true},
        {"/chss/si/pages/ips/patientinfo/patientinfo.jsp", HttpGet, "", "UTF-8", true},
        {"/chss/si/pages/ips/patientbill/patientbill.jsp", HttpGet, "", "UTF-8", true},
        {"/chss/si/pages/ips/patientinfo/patientinfo.jsp?menuid=1348448167497", HttpGet, "", "UTF-8", true},
        {"/chss/SiBusinessDelegateAction.do?method=execute&BUSINESS_REQUEST_ID=REQ-ZA-M-036-00", HttpPost,
         R"({header:{"code":0,"message":{"title":"","detail":""}},body:{dataStores:{},parameters:{"medCard":"420101002001"}}})",
         "UTF-8", false},
        {"/chss/Report-ResultAction.do?reportId=a70a9767-bea9-48fa-98b9-cf42efae8175&newReport=true&encode=true", HttpPost,
         "fromDtbTxt=20180501+00%3A00%3A00&toDtbTxt=20180531+23%3A59%3A59", "GBK", true},
    };
    for (const Case& c : cases) {
        std::string jar = session.cookieJar(), headers;
        HttpArgs args;
        args.method = c.method;
        args.bodyText = c.body;
        args.cookieJar = &jar;
        args.responseHeaders = &headers;
        const std::string bytes = HttpTransport::request(base + c.path, args);
        EXPECT_EQ(declaredCharset(headers, ""), c.charset) << c.path;
        // With empty headers declaredCharset can only use the body's meta tag; the business answer
        // has none, so it gives empty text.
        EXPECT_EQ(declaredCharset("", bytes), c.meta ? c.charset : "") << c.path;
        const std::string text = decodeCharset(bytes, c.charset).value_or("");
        EXPECT_NE(text.find_first_of("\xE4\xE5\xE6\xE7\xE8\xE9"), std::string::npos) << c.path << ": Chinese in it";
        const bool gbkPage = c.charset == std::string("GBK");
        // Both checks require the bytes to come back unchanged, so no byte was lost or replaced
        // while decoding.
        EXPECT_EQ(gbkPage ? gbk::fromUtf8(gbk::toUtf8(bytes)) : gbk::roundTrip(bytes), bytes) << c.path << ": every byte decodes";
    }
}

TEST_F(Wire, BusinessRequestOnTheWire)
{
    login();
    // The code comes from the simulator instead of a page read, so the log holds just the business
    // request.
    session.setOrganisationCode(sim.organisationCode());
    const std::string jarBefore = session.cookieJar();
    // payloadText escapes each value for a string literal before it is spliced into the condition
    // arrays.
    const std::string values = R"([[")" + payloadText(session.organisationCode()) + R"(",12],[")" +
                               payloadText("0000012345") + R"(",12]])";
    const std::string payload =
        R"({header:{"code":0,"message":{"title":"","detail":""}},body:{dataStores:{"dsRegister":{rowSet:{"primary":[],"filter":[],"delete":[]},name:"dsRegister",pageNumber:1,pageSize:16,recordCount:0,rowSetName:"ncm.ipr.V_PATIENTINFOBED",order:"PATIENTNO desc",conditionValues:)" +
        values + ",parameters:" + values +
        R"(,context:{"BUSINESS_ID":"","BUSINESS_REQUEST_ID":"","CUSTOMVPDPARA":""},condition:"ORGCODE = ? and PATIENTNO = ? "}},parameters:{}}})";
    const std::string headers = businessHeaders("/chss/si/pages/ips/patientinfo/patientinfo.jsp", false);
    const std::string answer =
        businessRequest(session, submitUrl("REQ-ZA-M-001-00", "1", session.account()), payload, headers);

    const std::string row = firstRow(answer);
    EXPECT_EQ(rowField(row, "PATIENTNAME"), "王小明");
    // Dates arrive as millisecond numbers, and an empty out-date reads as empty text.
    EXPECT_EQ(rowField(row, "INDATE"), "1527816600000");
    EXPECT_EQ(rowField(row, "OUT_DATE"), "");

    const auto log = sim.requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].method + " " + log[0].target + " " + log[0].version,
              "POST /chss/SiBusinessDelegateAction.do?method=submit&browserUser=doctor01&BUSINESS_REQUEST_ID=REQ-ZA-M-001-00"
              "&MENUID=1&BUSINESS_ID= HTTP/1.1");
    // Cookie carries the jar as it was before the request, and Content-Length equals the payload
    // size because the body is sent as given.
    EXPECT_EQ(log[0].headerLines,
              (Lines{"Host: " + host(), std::string("User-Agent: ") + kAgent,
                     "Referer: " + base + "/chss/si/pages/ips/patientinfo/patientinfo.jsp", "ajaxrequest: true",
                     "x-requested-with: XMLHttpRequest", "Content-Type: multipart/form-data", "Accept: */*",
                     "Accept-Language: zh-cn", "Cookie: " + jarBefore, "Content-Length: " + std::to_string(payload.size())}));
    EXPECT_EQ(log[0].body, payload);
    // The answer puts a BUSINESS_REQ cookie in front of the jar that was already there.
    EXPECT_EQ(session.cookieJar(), "BUSINESS_REQ=REQ-ZA-M-001-00; " + jarBefore);
}

TEST_F(Wire, EveryRequestIdIsAnswered)
{
    login();
    const std::string org = sim.organisationCode();
    const std::string head = R"({header:{"code":0,"message":{"title":"","detail":""}},body:)";
    // Wraps conditions in one named data store with an int-max page size, so a query is not cut
    // into pages.
    auto store = [&](const std::string& ds, const std::string& inner) {
        return head + R"({dataStores:{")" + ds + R"(":{rowSet:{"primary":[],"filter":[],"delete":[]},name:")" + ds +
               R"(",pageNumber:1,pageSize:2147483647,recordCount:0,rowSetName:"ncm.ipr.V_PATIENTINFOBED",)" + inner +
               "}},parameters:{}}}";
    };
    // A parameter-only request with no data store.
    auto params = [&](const std::string& inner) { return head + "{dataStores:{},parameters:{" + inner + "}}}"; };
    // Joins each row's patient or person name with a semicolon, whichever of the two the row
    // holds, so a whole list compares as one string.
    auto names = [](const std::string& cut) {
        std::string out;
        for (const std::string& r : rowTexts(cut)) out += rowField(r, "PATIENTNAME") + rowField(r, "PERSONNAME") + ";";
        return out;
    };
    // Placeholders are replaced by name: the quoted ones stay strings and the bare date names
    // become numbers.
    const std::string discharge = fillPlaceholders(
        store("dsRegister", R"(conditionValues:[["机构码",12],["002",12],[出院时间启,91],[出院时间止,91],["员工号",12]],parameters:[["机构码",12],["002",12],[出院时间启,91],[出院时间止,91],["员工号",12]],condition:"ORGCODE = ? and PAYKINDCODE = ? and OUT_DATE >= ? and OUT_DATE <= ? and INDOCCODE = ? ")"),
        {{"机构码", org}, {"出院时间启", "1525104000000"}, {"出院时间止", "1527782399000"}, {"员工号", "012"}});

    struct Case {
        std::string id, url, payload;
        std::function<std::string(const std::string&)> read;
        std::string expected;
    };
    // Each case names the request, its URL, its payload and how its answer is read; some read the
    // first row set and some the last.
    const std::vector<Case> cases = {
        {"in-ward", submitUrl("REQ-ZA-M-001-00", "", "doctor01"),
         store("dsPatientInfo", R"(parameters:[[")" + org + R"(",12],["I",12]],condition:"orgcode = ? and INSTATE = ? and DEPTCODE in ('0101','0102') order by INDATE DESC")"),
         [&](const std::string& a) { return names(rowsLast(a)); }, "王小明;李秀英;"},
        {"discharged", submitUrl("REQ-ZA-M-001-00", "1348448167497", "doctor01"), discharge,
         [&](const std::string& a) { return names(rowsFirst(a)); }, "张建国;"},
        {"admission id", submitUrl("REQ-ZA-M-001-00", "1316850923656", "doctor01"),
         store("dsPatientInfo", R"(conditionValues:[[")" + org + R"(",12],["0000012346",12]],parameters:[[")" + org + R"(",12],["0000012346",12]],condition:"ORGCODE = ?  and PATIENTNO = ? ")"),
         [](const std::string& a) { return rowField(firstRow(a), "INID"); }, "ZY20180603002"},
        {"bill details", submitUrl("REQ-ZB-Q-0011-01", "1316850923656", "doctor01"),
         params(R"("inIdList":"ZY20180601001","beginDate":"2018-6-2 00:00:00","endDate":"2018-6-2 23:59:59","orgCode":")" + org + R"(","isdrug":"","flag":"0","PrintType":"Detail")"),
         [](const std::string& a) { return std::to_string(rowTexts("{primary:[" + hasRows(a) + "]}").size()); }, "2"},
        {"no bill that day", submitUrl("REQ-ZB-Q-0011-01", "1316850923656", "doctor01"),
         params(R"("inIdList":"ZY20180601001","beginDate":"2018-6-3 00:00:00","endDate":"2018-6-3 23:59:59","orgCode":")" + org + R"(","isdrug":"","flag":"0","PrintType":"Detail")"),
         [](const std::string& a) { return hasRows(a); }, ""},
        {"members", executeUrl("REQ-ZA-M-036-00"), params(R"("medCard":"420101001234","payKindCode":"002")"),
         [&](const std::string& a) { return names(rowsLast(a)); }, "王大山;王小明;王小红;"},
        {"inpatient invoice", executeUrl("REQ-ZA-M-044-00"), params(R"("invoiceNo":"20001")"),
         [](const std::string& a) { return rowField(firstRow(a), "IPS_INVOICEINFO_INVOICEID"); }, "INV20001"},
        {"invoice details", submitUrl("REQ-ZB-Q-011-01", "", "doctor01"), params(R"("invoiceid":"INV20001")"),
         [](const std::string& a) {
             // The cost row lies in the first row set and the payment-kind row in the last; +10
             // skips the ten characters of {primary:[.
             const std::string cost = ExtractBetween(a, "{primary:[", "]}}");
             const auto last = a.rfind("{primary:[");
             const std::string kind = std::string(a.substr(last + 10, a.rfind("]}}}") - last - 10));
             return rowField(cost, "XIYAO") + "/" + rowField(kind, "PAYKINDNAME");
         },
         "1200.5/新农合"},
        {"outpatient invoice", submitUrl("REQ-ZA-M-013-00", "", "doctor01"), params(R"("invoiceNo":"50002")"),
         [](const std::string& a) { return rowField(firstRow(a), "OPB_INVOICEINFO_NAME"); }, "钱进"},
        {"unknown invoice", executeUrl("REQ-ZA-M-044-00"), params(R"("invoiceNo":"99999")"),
         [](const std::string& a) { return firstRow(a); }, ""},
    };
    for (const Case& c : cases) {
        const std::string answer =
            businessRequest(session, c.url, c.payload, businessHeaders("/chss/si/pages/ips/balance/reprint.jsp?but=print&inDate"));
        // Every answer, even one with no rows, must close with the row-set and envelope braces.
        EXPECT_TRUE(answer.ends_with("]}}}}}")) << c.id << ": " << answer;
        EXPECT_EQ(c.read(answer), c.expected) << c.id << ": " << answer;
    }

    // The income report page comes in GBK and says so in its Content-Type and its meta tag.
    std::string reportJar = session.cookieJar();
    // The report bypasses businessRequest, so its own jar and header text are passed in.
    std::string reportHeaders;
    HttpArgs report;
    report.method = HttpPost;
    report.bodyText = "fromDtbTxt=20180601+00%3A00%3A00&toDtbTxt=20180630+23%3A59%3A59";
    report.cookieJar = &reportJar;
    report.responseHeaders = &reportHeaders;
    const std::string bytes = HttpTransport::request(
        base + "/chss/Report-ResultAction.do?reportId=a70a9767-bea9-48fa-98b9-cf42efae8175&newReport=true&encode=true", report);
    EXPECT_NE(reportHeaders.find("\r\nContent-Type: text/html; charset=GBK\r\n"), std::string::npos) << reportHeaders;
    EXPECT_TRUE(bytes.starts_with("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=GBK\">"));
    const std::string page = gbk::toUtf8(bytes);
    EXPECT_EQ(gbk::fromUtf8(page), bytes);   // nothing in it but GBK
    const std::string table = ExtractBetween(page, "<div id=\"innerDiv0\" class='innerDiv'>", "<DIV id='tooltip' class=\"tooltip\">");
    EXPECT_EQ(ExtractBetween(table, "<tr style='height:30pt;'><td class='u_r01'></td><td class='u_r02'>", "</td>"), "西药费");
    EXPECT_EQ(ExtractBetween(table, "<tr style='height:18pt;'><td class='u_r02'>", "</td>"), "门诊");
    // Splitting on the 18pt row style gives four parts, so the table holds three such rows.
    EXPECT_EQ(Split(table, "height:18pt").size(), 4u);

    // Without a login the endpoint answers nothing usable.
    HisSession none;
    // A session with no login sends no usable cookie, and rowsLast finds no row set in the answer.
    EXPECT_EQ(rowsLast(businessRequest(none, executeUrl("REQ-ZA-M-036-00"), params(R"("medCard":"420101001234")"), "")), "");
}

TEST_F(Wire, FaultsReadAsEmptyResults)
{
    login();
    const std::string payload =
        R"({header:{"code":0,"message":{"title":"","detail":""}},body:{dataStores:{},parameters:{"invoiceNo":"20001"}}})";
    const std::string url = executeUrl("REQ-ZA-M-044-00");
    // A working answer first, so an empty read below is due to the fault alone.
    ASSERT_NE(firstRow(businessRequest(session, url, payload, "")), "");
    for (const sim::Fault fault : {sim::Fault::DropConnection, sim::Fault::ErrorStatus, sim::Fault::Garbage}) {
        sim.setFault(fault, "/chss/SiBusinessDelegateAction.do", 1);
        EXPECT_EQ(firstRow(businessRequest(session, url, payload, "")), "") << static_cast<int>(fault);
    }
    // The transport hands back an error page as it came.
    sim.setFault(sim::Fault::ErrorStatus, "/chss/", 1);
    // pageRequest returns the error page body as sent and reports status 500, rather than an empty
    // string.
    int status = 0;
    HttpArgs args;
    args.status = &status;
    EXPECT_EQ(HttpTransport::pageRequest(base + "/chss/si/childmenu.do", args), "<html><body>500</body></html>");
    EXPECT_EQ(status, 500);
}

TEST_F(Wire, TransportMethodsBodiesAndAgents)
{
    std::string headers = "User-Agent: Ostrel-Test\r\nX-A: 1";
    std::string jar = "K=v";
    std::string returned, responseHeaders;
    HttpArgs args;
    args.method = 7;   // unknown: GET, and GET sends no body
    args.bodyText = "ignored";
    args.headers = &headers;
    args.cookieJar = &jar;
    args.returnedCookies = &returned;
    args.responseHeaders = &responseHeaders;
    EXPECT_EQ(HttpTransport::request(base + "/tovk/count.txt", args), "ok");
    // The headers pointer gets the completed text back: defaults and the cookie line are appended
    // after the caller's lines.
    EXPECT_EQ(headers, "User-Agent: Ostrel-Test\r\nX-A: 1\r\nAccept: */*\r\nReferer: " + base +
                           "/tovk/count.txt\r\nAccept-Language: zh-cn\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                           "Cookie: K=v");
    EXPECT_TRUE(StartsWith(responseHeaders, "HTTP/1.1 200 OK\r\nServer: his-sim\r\n")) << responseHeaders;
    // No Set-Cookie came back, so nothing is returned and the jar still holds K=v.
    EXPECT_EQ(returned, "");
    EXPECT_EQ(jar, "K=v");

    HttpArgs post;
    post.method = HttpPost;
    post.bodyText = "姓名=张三";
    HttpTransport::request(base + "/tovk/count.txt", post);
    // Set after bodyText, the raw bytes, zero byte included, are what the third request sends.
    post.bodyBytes = std::string("\x01\x00\xff", 3);
    HttpTransport::request(base + "/tovk/count.txt", post);

    const auto log = sim.requests();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].method, "GET");
    EXPECT_EQ(log[0].body, "");
    // Index 1 follows Host, so the caller's User-Agent is sent first among the caller's lines.
    EXPECT_EQ(log[0].headerLines[1], "User-Agent: Ostrel-Test");
    EXPECT_EQ(log[0].header("X-A"), "1");
    EXPECT_EQ(log[1].method, "POST");
    // bodyText is sent in GBK, not UTF-8.
    EXPECT_EQ(log[1].body, gbk::fromUtf8("姓名=张三"));
    EXPECT_EQ(log[1].body, "\xD0\xD5\xC3\xFB=\xD5\xC5\xC8\xFD");
    EXPECT_EQ(log[2].body, std::string("\x01\x00\xff", 3));
}

TEST_F(Wire, PageRequestStatusRedirectAndTimeout)
{
    int status = -1;
    std::string jar, returned;
    HttpArgs args;
    args.method = HttpPost;
    args.bodyText = "j_username=doctor01&j_password=his-pass-01&csclient=false";
    args.noRedirect = true;
    args.status = &status;
    args.cookieJar = &jar;
    args.returnedCookies = &returned;
    // With redirects off the 302 body is empty, and both the jar and the returned cookies hold the
    // new session.
    EXPECT_EQ(HttpTransport::pageRequest(base + "/chss/j_unieap_security_check.do", args), "");
    EXPECT_EQ(status, 302);
    EXPECT_EQ(jar, returned);
    EXPECT_TRUE(StartsWith(returned, "JSESSIONID=")) << returned;

    args.noRedirect = false;   // followed: the unit page of the new session
    const std::string page = HttpTransport::pageRequest(base + "/chss/j_unieap_security_check.do", args);
    EXPECT_EQ(status, 200);
    EXPECT_NE(page.find("所属单位"), std::string::npos);

    // A 3 s latency against a 1 s timeout gives an empty body and status 0.
    sim.setLatency(3000);
    HttpArgs slow;
    slow.status = &status;
    slow.timeoutSeconds = 1;
    EXPECT_EQ(HttpTransport::pageRequest(base + "/tovk/count.txt", slow), "");
    EXPECT_EQ(status, 0);
}

TEST_F(Wire, TextRequestDecodesByDeclaredCharset)
{
    login();
    std::string jar = session.cookieJar();
    std::string statusText, location, bytes;
    HttpArgs args;
    args.cookieJar = &jar;
    args.statusText = &statusText;
    args.bodyBytesOut = &bytes;
    const std::string doctors =
        utf8TextToText(HttpTransport::textRequest(base + "/chss/si/pages/ips/patientinfo/patientinfo.jsp?menuid=1348448167497", args));
    EXPECT_EQ(statusText, "200 OK");
    EXPECT_EQ(ExtractBetween(doctors, "var gs_DocList =", "var gs_DocLayout"),
              R"( [{CODEVALUE:"012",CODENAME:"陈志远"},{CODEVALUE:"015",CODENAME:"吴海涛"}];)" "\r\n\t\t");
    const auto log = sim.requests();
    ASSERT_EQ(log.size(), 1u);
    // Text requests send their own agent, accept and cache lines, in this order.
    EXPECT_EQ(log[0].headerLines,
              (Lines{"Host: " + host(),
                     "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)",
                     "Accept: text/html, application/xhtml+xml, */*", "Accept-Encoding: gbk, GB2312",
                     "Accept-Language: zh-cn", "Content-Type: application/x-www-form-urlencoded",
                     "Cache-Control: no-cache", "Cookie: " + session.cookieJar()}));

    const fs::path extra = folder("tovk-extra");
    const std::string gbkPage = gbk::fromUtf8("<html><head><META charset=\"GB2312\"></head><body>中文页</body></html>");
    writeFile(extra / "gbk.html", gbkPage);
    writeFile(extra / "plain.txt", gbk::fromUtf8("中文"));
    sim.setExtraFolder(extra.string());
    EXPECT_EQ(HttpTransport::textRequest(base + "/tovk/gbk.html", args),
              "<html><head><META charset=\"GB2312\"></head><body>中文页</body></html>");
    // bodyBytesOut receives the raw bytes as they came, before decoding.
    EXPECT_EQ(bytes, gbkPage);
    EXPECT_EQ(HttpTransport::textRequest(base + "/tovk/plain.txt", args), gbk::fromUtf8("中文"));   // no declaration: as is

    HttpArgs redirect;
    redirect.method = HttpPost;
    redirect.bodyText = "j_username=doctor01&j_password=his-pass-01";
    redirect.noRedirect = true;
    redirect.statusText = &statusText;
    redirect.redirectLocation = &location;
    // With redirects off, the status text and the Location target of the 302 are both reported.
    HttpTransport::textRequest(base + "/chss/j_unieap_security_check.do", redirect);
    EXPECT_EQ(statusText, "302 Found");
    EXPECT_EQ(location, "/chss/si/childmenu.do");

    // Failures answer empty text and put a numbered message in statusText: 711 for a closed port,
    // 701 for a URL that does not parse, and 712 below for a dropped connection.
    const std::pair<std::string, std::string> failures[] = {
        {"http://" + sim.address() + ":8889/closed", "711 发送请求失败!"},
        {"http://[::1/broken", "701 解析URL地址失败!"},
    };
    for (const auto& [url, text] : failures) {
        HttpArgs a;
        a.statusText = &statusText;
        EXPECT_EQ(HttpTransport::textRequest(url, a), "") << url;
        EXPECT_EQ(statusText, text) << url;
    }
    sim.setFault(sim::Fault::DropConnection, "/tovk/", 1);
    HttpArgs dropped;
    dropped.statusText = &statusText;
    EXPECT_EQ(HttpTransport::textRequest(base + "/tovk/count.txt", dropped), "");
    EXPECT_EQ(statusText, "712 服务器未响应!");
}

TEST_F(Wire, CancelEndsARequestInFlight)
{
    // A 20 s latency keeps the request open long past the point where it is cancelled.
    sim.setLatency(20000);
    net::CancelToken token;
    auto pending = std::async(std::launch::async, [&] {
        HttpArgs args;
        args.cancel = &token;
        return HttpTransport::request(base + "/tovk/count.txt", args);
    });
    // Waits until the simulator holds the request, so the cancel ends an exchange already in
    // flight.
    ASSERT_TRUE(sim.waitForRequests(1, 10000));
    token.cancel();
    // Five seconds, far below the latency, shows the cancel ended the request and not the server.
    ASSERT_EQ(pending.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(pending.get(), "");

    // A cancelled token stops a download before it starts.
    EXPECT_EQ(WebFetch(base + "/tovk/count.txt", {}, &token), "");
}

TEST_F(Wire, WebFetchReportsProgressAndFailsEmpty)
{
    const fs::path extra = folder("tovk-extra");
    // 300 KiB of seeded random bytes: reproducible, includes zero bytes, and large enough for
    // several progress reports.
    std::string big(300 * 1024, '\0');
    std::mt19937 gen(7);
    for (char& c : big) c = static_cast<char>(gen());
    writeFile(extra / "ostrel-update.zip", big);
    writeFile(extra / "ad.txt", "ad词=真#换行#");
    sim.setExtraFolder(extra.string());

    std::mutex m;
    std::vector<int> seen;
    auto record = [&](int p) {
        std::lock_guard lock(m);
        seen.push_back(p);
    };
    EXPECT_EQ(WebFetch(base + "/tovk/ostrel-update.zip", record), big);
    ASSERT_GE(seen.size(), 3u);
    EXPECT_LT(seen.front(), 100);
    EXPECT_EQ(seen.back(), 100);
    // Progress values in between must strictly increase, and the last one is 100.
    for (std::size_t i = 1; i + 1 < seen.size(); ++i) EXPECT_LT(seen[i - 1], seen[i]);

    EXPECT_EQ(WebFetch(host() + "/tovk/ad.txt"), "ad词=真#换行#");   // the extra folder wins over the fixture
    EXPECT_NE(WebFetch(base + "/tovk/setup.txt").find("公告标题=系统升级通知#换行#"), std::string::npos);

    const auto log = sim.requests();
    ASSERT_FALSE(log.empty());
    // Downloads send their own agent and accept list, and no Content-Type.
    EXPECT_EQ(log[0].headerLines,
              (Lines{"Host: " + host(), "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)",
                     "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
                     "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, */*",
                     "Referer: " + base + "/tovk/ostrel-update.zip", "Accept-Language: zh-cn"}));

    // A missing file and a closed port both give empty text and report only 100.
    for (const std::string& url : {base + "/tovk/missing.txt", "http://" + sim.address() + ":8889/tovk/ad.txt"}) {
        seen.clear();
        EXPECT_EQ(WebFetch(url, record), "") << url;
        EXPECT_EQ(seen, (std::vector<int>{100})) << url;
    }
    // These cases pin fetchPercent: with a zero second argument the first value passes through,
    // capped at 100 in the third case.
    EXPECT_EQ(fetchPercent(10, 0), 10);
    EXPECT_EQ(fetchPercent(300, 512 * 600), 50);
    EXPECT_EQ(fetchPercent(900, 0), 100);
}

} // namespace

// The support log shows each exchange (request id, status, time) and why a login failed, and
// nothing that identifies a secret or a patient: no password, cookie, account, payload value or name.
TEST_F(Wire, TheLogShowsExchangesAndAFailedLoginWithoutSecrets)
{
    // Points the log at a file under this run's folder; CloseLog's destructor closes it even when
    // an assertion returns from the test early.
    const fs::path file = folder("logs") / "ostrel.log";
    openLogAt(file.string());
    struct CloseLog {
        ~CloseLog() { openLogAt(""); }
    } closeLog;

    HisSession refused;
    // A refused login first, with a password that must not appear anywhere in the log.
    EXPECT_FALSE(networkLogin(refused, "doctor01", "Wr0ng-Secret-77").ok);
    login();
    session.setOrganisationCode(sim.organisationCode());
    const std::string jar = session.cookieJar();
    const std::string values = R"([[")" + payloadText(session.organisationCode()) + R"(",12],[")" +
                               payloadText("0000012345") + R"(",12]])";
    const std::string payload =
        R"({header:{"code":0,"message":{"title":"","detail":""}},body:{dataStores:{"dsRegister":{rowSet:{"primary":[],"filter":[],"delete":[]},name:"dsRegister",pageNumber:1,pageSize:16,recordCount:0,rowSetName:"ncm.ipr.V_PATIENTINFOBED",order:"PATIENTNO desc",conditionValues:)" +
        values + ",parameters:" + values +
        R"(,context:{"BUSINESS_ID":"","BUSINESS_REQUEST_ID":"","CUSTOMVPDPARA":""},condition:"ORGCODE = ? and PATIENTNO = ? "}},parameters:{}}})";
    const std::string answer = businessRequest(session, submitUrl("REQ-ZA-M-001-00", "1", session.account()), payload,
                                               businessHeaders("/chss/si/pages/ips/patientinfo/patientinfo.jsp", false));
    // Makes sure the patient name really passed through the client, so its absence from the log
    // proves something.
    ASSERT_NE(answer.find("王小明"), std::string::npos) << "the simulator answers with the patient";
    // Dropping the delegate path makes the next exchange log status 0 with a reason.
    sim.setFault(sim::Fault::DropConnection, "/chss/SiBusinessDelegateAction.do");
    EXPECT_EQ(businessRequest(session, submitUrl("REQ-ZA-M-044-00", "1", session.account()), payload,
                              businessHeaders("/chss/si/pages/ips/patientinfo/patientinfo.jsp")),
              "");

    std::ifstream in(file);
    std::stringstream all;
    all << in.rdbuf();
    const std::string log = all.str();
    const std::string server = "http://" + host();
    // Each exchange logs the method, the server URL, the request id for business requests and the
    // status; the dropped one shows status 0.
    for (const std::string& expected : {
             "http: POST " + server + "/chss/j_unieap_security_check.do status ",
             std::string("login: HIS login refused: security check status "),
             std::string("login: HIS login accepted"),
             "http: POST " + server + "/chss/SiBusinessDelegateAction.do id=REQ-ZA-M-001-00 status 200, ",
             "http: POST " + server + "/chss/SiBusinessDelegateAction.do id=REQ-ZA-M-044-00 status 0, ",
         })
        EXPECT_NE(log.find(expected), std::string::npos) << expected << "\nin:\n" << log;
    EXPECT_NE(log.find(", failed: "), std::string::npos) << log;
    // The first eight characters of the session cookie's value.
    const std::string cookieValue = jar.substr(jar.find('=') + 1, 8);
    // No password, account, cookie value, payload value or patient name may appear, nor the
    // password field name or the conditionValues key that would show a payload was written out.
    for (const std::string& secret : {std::string("Wr0ng-Secret-77"), std::string("his-pass-01"), std::string("doctor01"),
                                      cookieValue, std::string("0000012345"), std::string("王小明"),
                                      std::string("j_password"), std::string("conditionValues")})
        EXPECT_EQ(log.find(secret), std::string::npos) << secret << " is in the log:\n" << log;
}
