// The business endpoint (/chss/SiBusinessDelegateAction.do): a data-store query is answered by
// filtering the rows of its view (the fixture's views; the in-ward view adds the ward of
// WardFixture.cpp), a parameter call from the fixture's parameterCalls, the invoice month of
// InvoiceMonth.cpp, or the ward's bill details and the sample cards' members.
#include "SimulatorImpl.h"
#include "InvoiceMonth.h"

#include "core/Gbk.h"
#include "core/TextRoutines.h"
#include "his/ScriptObject.h"

#include <cstdlib>
#include <optional>

using nlohmann::json;

namespace ostrel::sim {
namespace {

// A row's value as text, as the view's condition compares it.
std::string jsonText(const json& v)
{
    if (v.is_string()) return v.get<std::string>();
    if (v.is_number_integer()) return std::to_string(v.get<long long>());
    if (v.is_number()) return plainNumberText(v.get<double>());
    if (v.is_null()) return {};
    return v.dump();
}

// The row's value of a column named in any case; null when the row has none.
const json* fieldOf(const json& row, const std::string& column)
{
    const std::string wanted = ToLowerAscii(column);
    for (auto it = row.begin(); it != row.end(); ++it)
        if (ToLowerAscii(it.key()) == wanted) return &it.value();
    return nullptr;
}

// The start of a successful business answer, up to its data stores.
std::string answerHeader() { return "{header:{\"code\":0,\"message\":{\"title\":\"\",\"detail\":\"\"}},body:{parameters:{},dataStores:{"; }

// A data store of an answer with its rows.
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

// A business answer with the error `detail`.
std::string errorAnswer(const std::string& detail)
{
    return "{header:{\"code\":-1,\"message\":{\"title\":\"错误\",\"detail\":\"" + jsStringBody(detail) + "\"}},body:{}}";
}

// Whether the row's column compares to `value` as `op` says; type 91 (a date) compares milliseconds.
bool matches(const json& row, const std::string& column, const std::string& op, const std::string& value, int type)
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

// A business answer: plain UTF-8 text.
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
json withWard(HisSimulator::Impl& sim, const json& rows)
{
    std::lock_guard lock(sim.mutex);
    if (sim.wardRows.is_null()) sim.wardRows = json::parse(wardRowsJson(sim.ward, sim.data.value("organisationCode", "")));
    json out = sim.wardRows;
    for (const json& row : rows) out.push_back(row);
    return out;
}

// A data store of an answer: its name, its view and its rows.
struct StoreRows {
    std::string name, view;
    json rows;
};

// Bill details of a ward patient and members of a sample card.
std::optional<StoreRows> wardCall(HisSimulator::Impl& sim, const std::string& requestId, const ScriptObject& payload)
{
    std::string rows;
    if (requestId == "REQ-ZB-Q-0011-01") {
        std::lock_guard lock(sim.mutex);
        rows = billRowsJson(sim.ward, payload.getText("body.parameters.inIdList"),
                            payload.getText("body.parameters.beginDate"));
        if (!rows.empty()) return StoreRows{"dsBillDetail", "ncm.ips.V_BILLDETAIL", json::parse(rows)};
    } else if (requestId == "REQ-ZA-M-036-00") {
        rows = memberRowsJson(payload.getText("body.parameters.medCard"));
        if (!rows.empty()) return StoreRows{"dsMember", "ncm.ipr.V_MEMBER", json::parse(rows)};
    }
    return std::nullopt;
}

} // namespace

Response HisSimulator::Impl::business(const LoggedRequest& r)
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
        const json rows = view == "ncm.ipr.V_PATIENTINFOBED" ? withWard(*this, *fixture) : *fixture;
        return answer(answerHeader() + dataStoreText(name, view, filterRows(rows, condition, values)) + "}}}", requestId);
    }

    if (auto rows = wardCall(*this, requestId, payload))
        return answer(answerHeader() + dataStoreText(rows->name, rows->view, rows->rows) + "}}}", requestId);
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

} // namespace ostrel::sim
