#include "HisSimulator.h"
#include "StatisticsPages.h"
#include "InvoiceMonth.h"

#include "core/Gbk.h"
#include "core/TextRoutines.h"
#include "his/ScriptObject.h"

#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <sstream>

#ifndef OSTREL_HIS_SIM_DATA
#define OSTREL_HIS_SIM_DATA ""
#endif

namespace fs = std::filesystem;
using nlohmann::json;

namespace ostrel::sim {

// -------------------------------------------------------------------------------------------------
// LoggedRequest

std::string LoggedRequest::path() const { return target.substr(0, target.find('?')); }

std::string LoggedRequest::query(std::string_view name) const
{
    const auto q = target.find('?');
    if (q == std::string::npos) return {};
    for (const std::string& pair : Split(target.substr(q + 1), "&")) {
        const auto eq = pair.find('=');
        if (pair.substr(0, eq) == name) return eq == std::string::npos ? std::string() : pair.substr(eq + 1);
    }
    return {};
}

std::string LoggedRequest::header(std::string_view name) const
{
    const std::string wanted = ToLowerAscii(name);
    for (const std::string& line : headerLines) {
        const auto colon = line.find(':');
        if (colon != std::string::npos && ToLowerAscii(Trim(line.substr(0, colon))) == wanted)
            return Trim(line.substr(colon + 1));
    }
    return {};
}

// -------------------------------------------------------------------------------------------------

namespace {

struct Response {
    int status = 200;
    std::string reason = "OK";
    std::vector<std::string> headers;   // "Name: value"
    std::string body;
    std::string contentType = "text/html;charset=UTF-8";
};

std::string urlDecode(std::string_view s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+') {
            out += ' ';
        } else if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
                   std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
            out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::map<std::string, std::string> formFields(std::string_view body)
{
    std::map<std::string, std::string> out;
    for (const std::string& pair : Split(body, "&")) {
        const auto eq = pair.find('=');
        if (eq == std::string::npos) continue;
        out[urlDecode(pair.substr(0, eq))] = urlDecode(pair.substr(eq + 1));
    }
    return out;
}

std::string cookieValue(const LoggedRequest& r, std::string_view name)
{
    for (std::string part : Split(r.header("Cookie"), ";")) {
        part = Trim(part);
        const auto eq = part.find('=');
        if (eq != std::string::npos && part.substr(0, eq) == name) return part.substr(eq + 1);
    }
    return {};
}

std::size_t gbkLength(std::string_view text) { return gbk::fromUtf8(text).size(); }

// Pads `page` with spaces until its GBK form is `bytes` long.
void padTo(std::string& page, std::size_t bytes)
{
    const std::size_t have = gbkLength(page);
    if (have < bytes) page.append(bytes - have, ' ');
}

std::string jsonText(const json& v)
{
    if (v.is_string()) return v.get<std::string>();
    if (v.is_number_integer()) return std::to_string(v.get<long long>());
    if (v.is_number()) return plainNumberText(v.get<double>());
    if (v.is_null()) return {};
    return v.dump();
}

const json* fieldOf(const json& row, const std::string& column)
{
    const std::string wanted = ToLowerAscii(column);
    for (auto it = row.begin(); it != row.end(); ++it)
        if (ToLowerAscii(it.key()) == wanted) return &it.value();
    return nullptr;
}

std::string answerHeader() { return "{header:{\"code\":0,\"message\":{\"title\":\"\",\"detail\":\"\"}},body:{parameters:{},dataStores:{"; }

std::string dataStoreText(const std::string& name, const std::string& view, const json& rows)
{
    std::string s = "\"" + name + "\":{name:\"" + name + "\",pageNumber:1,pageSize:" + std::to_string(rows.size()) +
                    ",recordCount:" + std::to_string(rows.size()) + ",rowSetName:\"" + view + "\",rowSet:{primary:[";
    bool first = true;
    for (const json& row : rows) {
        if (!first) s += ',';
        first = false;
        s += row.dump(-1, ' ', false, json::error_handler_t::replace);
    }
    return s + "]}}";
}

std::string errorAnswer(const std::string& detail)
{
    return "{header:{\"code\":-1,\"message\":{\"title\":\"错误\",\"detail\":\"" + jsStringBody(detail) + "\"}},body:{}}";
}

} // namespace

// -------------------------------------------------------------------------------------------------

struct HisSimulator::Impl {
    std::string dataDir;
    json data;

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::vector<LoggedRequest> log;
    int latencyMs = 0;
    int stallMs = 10000;
    struct FaultRule {
        Fault fault;
        std::string prefix;
        int times;
    };
    std::vector<FaultRule> faults;
    std::string extraFolder;
    OrgPage orgPage = OrgPage::Pattern;
    std::vector<WardPatient> ward;
    json wardRows;   // the ward's view rows, made when the ward is set
    std::map<std::string, std::string> sessions;   // JSESSIONID -> account
    std::mt19937_64 random{std::random_device{}()};

    int listenFd = -1;
    int wakePipe[2] = {-1, -1};
    std::atomic<bool> stopping{false};
    std::thread acceptThread;
    struct Connection {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::vector<Connection> connections;

    bool loadData()
    {
        std::ifstream in(fs::path(dataDir) / "his.json");
        if (!in) return false;
        data = json::parse(in, nullptr, false);
        return !data.is_discarded();
    }

    // ------------------------------------------------------------------ serving

    void acceptLoop()
    {
        while (!stopping.load()) {
            pollfd fds[2] = {{listenFd, POLLIN, 0}, {wakePipe[0], POLLIN, 0}};
            if (poll(fds, 2, 200) <= 0) continue;
            if (fds[1].revents) break;
            if (!(fds[0].revents & POLLIN)) continue;
            const int fd = accept(listenFd, nullptr, nullptr);
            if (fd < 0) continue;
            std::lock_guard lock(mutex);
            // Finished connections are joined here, so a long demo run does not pile them up.
            std::erase_if(connections, [](Connection& c) {
                if (!c.done->load()) return false;
                c.thread.join();
                return true;
            });
            auto done = std::make_shared<std::atomic<bool>>(false);
            connections.push_back({std::thread([this, fd, done] {
                                       serveConnection(fd);
                                       done->store(true);
                                   }),
                                   done});
        }
    }

    bool readRequest(int fd, LoggedRequest& req)
    {
        std::string buffer;
        char chunk[8192];
        std::size_t headerEnd = std::string::npos;
        auto readMore = [&]() {
            pollfd p{fd, POLLIN, 0};
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!stopping.load() && std::chrono::steady_clock::now() < deadline) {
                if (poll(&p, 1, 100) > 0) {
                    const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
                    if (n <= 0) return false;
                    buffer.append(chunk, static_cast<std::size_t>(n));
                    return true;
                }
            }
            return false;
        };
        while ((headerEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
            if (buffer.size() > (1 << 20) || !readMore()) return false;
        }
        std::vector<std::string> lines = Split(buffer.substr(0, headerEnd), "\r\n");
        if (lines.empty()) return false;
        const std::vector<std::string> first = Split(lines[0], " ");
        if (first.size() != 3) return false;
        req.method = first[0];
        req.target = first[1];
        req.version = first[2];
        req.headerLines.assign(lines.begin() + 1, lines.end());
        std::size_t length = 0;
        const std::string declared = req.header("Content-Length");
        if (!declared.empty()) length = static_cast<std::size_t>(std::stoull(declared));
        const std::size_t bodyStart = headerEnd + 4;
        while (buffer.size() < bodyStart + length)
            if (!readMore()) return false;
        req.body = buffer.substr(bodyStart, length);
        return true;
    }

    static void sendAll(int fd, std::string_view bytes)
    {
        while (!bytes.empty()) {
            const ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0) return;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
    }

    // The body cut right after the first byte of its last multi-byte character (GBK or UTF-8
    // alike: a lead byte of 0x81 or more), or at half its length when it has none.
    static std::string cutInsideDoubleByte(const std::string& body)
    {
        for (std::size_t i = body.size(); i-- > 0;)
            if (static_cast<unsigned char>(body[i]) >= 0x81 && (i == 0 || static_cast<unsigned char>(body[i - 1]) < 0x80))
                return body.substr(0, i + 1);
        return body.substr(0, body.size() / 2);
    }

    Fault takeFault(const std::string& path)
    {
        std::lock_guard lock(mutex);
        for (auto& rule : faults) {
            if (rule.times == 0 || !StartsWith(path, rule.prefix)) continue;
            if (rule.times > 0) --rule.times;
            return rule.fault;
        }
        return Fault::None;
    }

    void serveConnection(int fd)
    {
        LoggedRequest req;
        if (readRequest(fd, req)) {
            {
                std::lock_guard lock(mutex);
                log.push_back(req);
            }
            changed.notify_all();
            int latency = 0;
            {
                std::lock_guard lock(mutex);
                latency = latencyMs;
            }
            if (latency > 0) {
                std::unique_lock lock(mutex);
                changed.wait_for(lock, std::chrono::milliseconds(latency), [this] { return stopping.load(); });
            }
            const Fault fault = takeFault(req.path());
            if (fault == Fault::Stall) {
                std::unique_lock lock(mutex);
                changed.wait_for(lock, std::chrono::milliseconds(stallMs), [this] { return stopping.load(); });
            }
            if (fault == Fault::Garbage) {
                static const char garbage[] = "\x01\x02 not http \xff\xfe\r\n\r\n";
                sendAll(fd, std::string_view(garbage, sizeof garbage - 1));
            } else if (fault != Fault::DropConnection && !stopping.load()) {
                Response res;
                if (fault == Fault::ErrorStatus) {
                    res.status = 500;
                    res.reason = "Internal Server Error";
                    res.body = "<html><body>500</body></html>";
                } else {
                    res = route(req);
                    if (fault == Fault::MissingCookie) {
                        std::erase_if(res.headers, [](const std::string& h) { return StartsWith(h, "Set-Cookie:"); });
                    }
                }
                if (fault == Fault::TruncatedGbk) res.body = cutInsideDoubleByte(res.body);
                std::string out = "HTTP/1.1 " + std::to_string(res.status) + " " + res.reason + "\r\n";
                out += "Server: his-sim\r\nContent-Type: " + res.contentType + "\r\n";
                for (const std::string& h : res.headers) out += h + "\r\n";
                out += "Content-Length: " + std::to_string(res.body.size()) + "\r\nConnection: close\r\n\r\n";
                if (req.method != "HEAD") out += fault == Fault::DropMidAnswer ? res.body.substr(0, res.body.size() / 2) : res.body;
                sendAll(fd, out);
            }
        }
        shutdown(fd, SHUT_RDWR);
        close(fd);
    }

    // ------------------------------------------------------------------ routes

    std::string sessionAccount(const LoggedRequest& r)
    {
        const std::string id = cookieValue(r, "JSESSIONID");
        std::lock_guard lock(mutex);
        const auto it = sessions.find(id);
        return it == sessions.end() ? std::string() : it->second;
    }

    const json* userOf(const std::string& account) const
    {
        const auto users = data.find("users");
        if (users == data.end() || !users->is_array()) return nullptr;
        for (const json& u : *users)
            if (u.value("account", "") == account) return &u;
        return nullptr;
    }

    std::string newSessionId()
    {
        std::lock_guard lock(mutex);
        char buf[33];
        std::snprintf(buf, sizeof buf, "%016llX%016llX", static_cast<unsigned long long>(random()),
                      static_cast<unsigned long long>(random()));
        return buf;
    }

    Response route(const LoggedRequest& r)
    {
        const std::string path = r.path();
        if (StartsWith(path, "/tovk/")) return serveFile(path.substr(6));
        if (path == "/chss/j_unieap_security_check.do" && r.method == "POST") return login(r);
        if (path == "/chss/si/childmenu.do") return unitPage(r);
        if (path == "/chss/si/pages/ips/patientinfo/patientinfo.jsp") {
            if (r.query("menuid") == "1348448167497") return doctorPage(r);
            return patientInfoPage(r);
        }
        if (path == "/chss/si/pages/ips/patientbill/patientbill.jsp") return patientBillPage(r);
        if (path == "/chss/SiBusinessDelegateAction.do") return business(r);
        if (path == "/chss/Report-ResultAction.do") return incomeReport(r);
        Response res;
        res.status = 404;
        res.reason = "Not Found";
        res.body = "<html><body>404</body></html>";
        return res;
    }

    Response loginPage()
    {
        Response res;
        res.body = "<html><head><title>用户登录</title></head><body><form action=\"/chss/j_unieap_security_check.do\" "
                   "method=\"post\">账号<input name=\"j_username\">密码<input name=\"j_password\" type=\"password\">"
                   "</form></body></html>";
        return res;
    }

    Response login(const LoggedRequest& r)
    {
        const auto fields = formFields(r.body);
        const auto acc = fields.find("j_username");
        const auto pwd = fields.find("j_password");
        const std::string sessionId = newSessionId();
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
            res.headers.push_back("set-cookie: SERVERID=his01|" + sessionId.substr(0, 8) + "; path=/");
            res.headers.push_back("Location: /chss/si/childmenu.do");
        } else {
            res.headers.push_back("Location: /chss/login.do?method=begin&error=1");
        }
        return res;
    }

    Response unitPage(const LoggedRequest& r)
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

    Response patientInfoPage(const LoggedRequest& r)
    {
        if (sessionAccount(r).empty()) return loginPage();
        const std::string code = data.value("organisationCode", "");
        OrgPage variant;
        {
            std::lock_guard lock(mutex);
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
        res.body = Join(lines, "\r\n");
        return res;
    }

    Response patientBillPage(const LoggedRequest& r)
    {
        const json* user = userOf(sessionAccount(r));
        if (!user) return loginPage();
        Response res;
        res.body = "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">\r\n"
                   "<script type=\"text/javascript\">\r\n\t\tvar gsLoginInfo = {};\r\n"
                   " // 取得用户deptCode\r\n\t\tgsLoginInfo.getDeptCode = function(){\r\n\t\t\treturn \"" +
                   user->value("deptCodes", "") + "\";\r\n\t\t};\r\n</script></head><body></body></html>";
        return res;
    }

    Response doctorPage(const LoggedRequest& r)
    {
        if (sessionAccount(r).empty()) return loginPage();
        Response res;
        res.body = doctorListPage(data);
        return res;
    }

    // ------------------------------------------------------------------ business endpoint

    static bool matches(const json& row, const std::string& column, const std::string& op, const std::string& value,
                        int type)
    {
        const json* field = fieldOf(row, column);
        if (!field) return false;
        if (type == 91) {
            const double have = field->is_number() ? field->get<double>() : std::atof(jsonText(*field).c_str());
            const double want = std::atof(value.c_str());
            if (op == ">=") return have >= want;
            if (op == "<=") return have <= want;
            if (op == ">") return have > want;
            if (op == "<") return have < want;
            return have == want;
        }
        const std::string have = jsonText(*field);
        if (op == "=") return have == value;
        if (op == ">=") return have >= value;
        if (op == "<=") return have <= value;
        if (op == ">") return have > value;
        if (op == "<") return have < value;
        return false;
    }

    // Rows of the view that satisfy "COL op ? and COL in ('a','b') ..." with the values in order.
    json filterRows(const json& rows, std::string condition, const std::vector<std::pair<std::string, int>>& values)
    {
        const auto orderAt = ToLowerAscii(condition).find("order by");
        if (orderAt != std::string::npos) condition.resize(orderAt);
        std::vector<std::string> clauses;
        {
            std::string lower = ToLowerAscii(condition);
            std::size_t from = 0;
            for (auto at = lower.find(" and "); at != std::string::npos; at = lower.find(" and ", from)) {
                clauses.push_back(Trim(condition.substr(from, at - from)));
                from = at + 5;
            }
            clauses.push_back(Trim(condition.substr(from)));
        }
        json out = json::array();
        for (const json& row : rows) {
            std::size_t next = 0;
            bool keep = true;
            for (const std::string& clause : clauses) {
                if (clause.empty()) continue;
                const std::string lower = ToLowerAscii(clause);
                const auto inAt = lower.find(" in ");
                if (inAt != std::string::npos) {
                    const std::string column = Trim(clause.substr(0, inAt));
                    const json* field = fieldOf(row, column);
                    const std::string have = field ? jsonText(*field) : std::string();
                    bool any = false;
                    std::string list = clause.substr(inAt + 4);
                    for (std::string item : Split(list, ",")) {
                        item = Trim(item);
                        std::erase_if(item, [](char c) { return c == '(' || c == ')' || c == '\''; });
                        if (item == have) any = true;
                    }
                    keep = keep && any;
                    continue;
                }
                static const char* ops[] = {">=", "<=", "=", ">", "<"};
                std::string op;
                std::size_t opAt = std::string::npos;
                for (const char* o : ops) {
                    opAt = clause.find(o);
                    if (opAt != std::string::npos) {
                        op = o;
                        break;
                    }
                }
                if (op.empty() || next >= values.size()) {
                    keep = false;
                    break;
                }
                const std::string column = Trim(clause.substr(0, opAt));
                const auto& [value, type] = values[next++];
                keep = keep && matches(row, column, op, value, type);
            }
            if (keep) out.push_back(row);
        }
        return out;
    }

    Response answer(const std::string& text, const std::string& requestId = {})
    {
        Response res;
        // Like the county server, every business answer refreshes a routing cookie.
        if (!requestId.empty()) res.headers.push_back("Set-Cookie: BUSINESS_REQ=" + requestId + "; Path=/chss");
        res.contentType = "text/plain;charset=UTF-8";
        res.body = text;
        return res;
    }

    // The ward's inpatients (latest admission first) ahead of the fixture's rows of the view.
    json withWard(const json& rows)
    {
        std::lock_guard lock(mutex);
        if (wardRows.is_null()) wardRows = json::parse(wardRowsJson(ward, data.value("organisationCode", "")));
        json out = wardRows;
        for (const json& row : rows) out.push_back(row);
        return out;
    }

    // Bill details of a ward patient and members of a sample card: data store, view and rows.
    std::optional<std::pair<std::string, std::pair<std::string, json>>> wardCall(const std::string& requestId,
                                                                                 const ScriptObject& payload)
    {
        std::string rows;
        if (requestId == "REQ-ZB-Q-0011-01") {
            std::lock_guard lock(mutex);
            rows = billRowsJson(ward, payload.getText("body.parameters.inIdList"),
                                payload.getText("body.parameters.beginDate"));
            if (!rows.empty()) return std::pair{std::string("dsBillDetail"), std::pair{std::string("ncm.ips.V_BILLDETAIL"), json::parse(rows)}};
        } else if (requestId == "REQ-ZA-M-036-00") {
            rows = memberRowsJson(payload.getText("body.parameters.medCard"));
            if (!rows.empty()) return std::pair{std::string("dsMember"), std::pair{std::string("ncm.ipr.V_MEMBER"), json::parse(rows)}};
        }
        return std::nullopt;
    }

    Response business(const LoggedRequest& r)
    {
        if (r.method != "POST") return answer(errorAnswer("method"));
        if (sessionAccount(r).empty()) return answer(errorAnswer("会话已失效，请重新登录"));
        const std::string requestId = r.query("BUSINESS_REQUEST_ID");
        ScriptObject payload;
        if (!payload.parse(gbk::toUtf8(r.body))) return answer(errorAnswer("payload"));

        const std::vector<std::string> stores = payload.keys("body.dataStores");
        if (!stores.empty()) {
            const std::string name = stores.front();
            const std::string at = "body.dataStores." + name;
            const std::string view = payload.getText(at + ".rowSetName");
            const std::string condition = payload.getText(at + ".condition");
            std::vector<std::pair<std::string, int>> values;
            const int n = payload.count(at + ".parameters");
            for (int i = 0; i < n; ++i) {
                ScriptObject pair;
                pair.parse(payload.elementText(i, at + ".parameters", true));
                values.emplace_back(pair.getText("[0]"), static_cast<int>(pair.getNumber("[1]")));
            }
            static const json none = json::array();
            const auto views = data.find("views");
            const json* fixture = &none;
            if (views != data.end() && views->contains(view)) fixture = &(*views)[view];
            const json rows = view == "ncm.ipr.V_PATIENTINFOBED" ? withWard(*fixture) : *fixture;
            return answer(answerHeader() + dataStoreText(name, view, filterRows(rows, condition, values)) + "}}}", requestId);
        }

        if (auto rows = wardCall(requestId, payload))
            return answer(answerHeader() + dataStoreText(rows->first, rows->second.first, rows->second.second) + "}}}",
                          requestId);
        const json calls = data.value("parameterCalls", json::object());
        if (!calls.contains(requestId)) return answer(errorAnswer("未知的请求 " + requestId));
        const json& call = calls[requestId];
        std::string key = payload.getText("body.parameters." + call.value("key", ""));
        if (call.contains("dateKey")) {
            const std::string when = payload.getText("body.parameters." + call.value("dateKey", ""));
            key += "|" + when.substr(0, when.find(' '));
        }
        const json answers = call.value("answers", json::object());
        const std::optional<json> month = invoiceMonthStores(requestId, key);
        const json stored = month ? *month : answers.value(key, json::object());
        json storesOut = stored;
        if (storesOut.empty()) {
            for (const auto& ds : call.value("dataStores", json::array())) storesOut[ds.get<std::string>()] = json::array();
        }
        std::string text = answerHeader();
        bool first = true;
        for (const auto& ds : call.value("dataStores", json::array())) {
            const std::string dsName = ds.get<std::string>();
            if (!first) text += ",";
            first = false;
            text += dataStoreText(dsName, call.value("view", ""), storesOut.value(dsName, json::array()));
        }
        return answer(text + "}}}", requestId);
    }

    // ------------------------------------------------------------------ income report

    Response incomeReport(const LoggedRequest& r)
    {
        if (sessionAccount(r).empty()) return loginPage();
        Response res;
        res.contentType = kReportContentType;
        res.body = incomeReportPage(data, r);
        return res;
    }

    // ------------------------------------------------------------------ update server files

    Response serveFile(const std::string& relative)
    {
        Response res;
        res.status = 404;
        res.reason = "Not Found";
        res.body = "<html><body>404</body></html>";
        const std::string decoded = urlDecode(relative.substr(0, relative.find('?')));
        if (decoded.empty() || decoded.find("..") != std::string::npos || decoded.front() == '/') return res;
        std::string extra;
        {
            std::lock_guard lock(mutex);
            extra = extraFolder;
        }
        for (const std::string& root : {extra, (fs::path(dataDir) / "tovk").string()}) {
            if (root.empty()) continue;
            const fs::path file = fs::path(root) / decoded;
            std::error_code ec;
            if (!fs::is_regular_file(file, ec)) continue;
            std::ifstream in(file, std::ios::binary);
            std::ostringstream bytes;
            bytes << in.rdbuf();
            res.status = 200;
            res.reason = "OK";
            res.body = bytes.str();
            const std::string ext = file.extension().string();
            res.contentType = ext == ".txt" ? "text/plain" : ext == ".png" ? "image/png"
                            : ext == ".jpg" ? "image/jpeg" : "application/octet-stream";
            return res;
        }
        return res;
    }
};

// -------------------------------------------------------------------------------------------------

HisSimulator::HisSimulator(std::string dataDir) : m_impl(std::make_unique<Impl>())
{
    m_impl->dataDir = dataDir.empty() ? defaultDataDir() : std::move(dataDir);
    m_impl->loadData();
}

HisSimulator::~HisSimulator() { stop(); }

std::string HisSimulator::defaultDataDir() { return OSTREL_HIS_SIM_DATA; }

bool HisSimulator::start(const std::string& address, int port)
{
    if (m_running.load()) return false;
    if (m_impl->data.is_null() || m_impl->data.is_discarded()) return false;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    // Loopback only: the simulator never listens anywhere else.
    if (inet_pton(AF_INET, address.c_str(), &sa.sin_addr) != 1 || (ntohl(sa.sin_addr.s_addr) >> 24) != 127) return false;
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || listen(fd, 64) != 0) {
        close(fd);
        return false;
    }
    if (pipe(m_impl->wakePipe) != 0) {
        close(fd);
        return false;
    }
    m_impl->listenFd = fd;
    m_impl->stopping = false;
    m_address = address;
    m_port = port;
    m_running = true;
    m_impl->acceptThread = std::thread([this] { m_impl->acceptLoop(); });
    return true;
}

bool HisSimulator::startOnFreeAddress(int port)
{
    std::mt19937 gen{std::random_device{}()};
    std::uniform_int_distribution<int> octet(1, 254);
    for (int attempt = 0; attempt < 50; ++attempt) {
        const std::string address = "127." + std::to_string(octet(gen)) + "." + std::to_string(octet(gen)) + "." +
                                    std::to_string(octet(gen));
        if (start(address, port)) return true;
    }
    return false;
}

void HisSimulator::stop()
{
    if (!m_running.exchange(false)) return;
    m_impl->stopping = true;
    m_impl->changed.notify_all();
    const char byte = 1;
    (void)!write(m_impl->wakePipe[1], &byte, 1);
    if (m_impl->acceptThread.joinable()) m_impl->acceptThread.join();
    std::vector<Impl::Connection> connections;
    {
        std::lock_guard lock(m_impl->mutex);
        connections.swap(m_impl->connections);
    }
    for (auto& c : connections) c.thread.join();
    close(m_impl->listenFd);
    close(m_impl->wakePipe[0]);
    close(m_impl->wakePipe[1]);
    m_impl->listenFd = m_impl->wakePipe[0] = m_impl->wakePipe[1] = -1;
}

std::string HisSimulator::base() const { return "http://" + m_address + ":" + std::to_string(m_port); }

void HisSimulator::setLatency(int milliseconds)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->latencyMs = milliseconds;
}

void HisSimulator::setFault(Fault fault, std::string pathPrefix, int times)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->faults.push_back({fault, std::move(pathPrefix), times});
}

void HisSimulator::setStallTime(int milliseconds)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->stallMs = milliseconds;
}

void HisSimulator::clearFaults()
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->faults.clear();
}

void HisSimulator::setExtraFolder(std::string folder)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->extraFolder = std::move(folder);
}

void HisSimulator::setWard(std::vector<WardPatient> ward)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->ward = std::move(ward);
    m_impl->wardRows = nullptr;
}

void HisSimulator::setOrgPage(OrgPage page)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->orgPage = page;
}

std::vector<LoggedRequest> HisSimulator::requests() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->log;
}

void HisSimulator::clearLog()
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->log.clear();
}

bool HisSimulator::waitForRequests(std::size_t count, int timeoutMs) const
{
    std::unique_lock lock(m_impl->mutex);
    return m_impl->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                    [&] { return m_impl->log.size() >= count; });
}

std::string HisSimulator::organisationCode() const { return m_impl->data.value("organisationCode", ""); }

} // namespace ostrel::sim
