/*
 * Renders the doctor list and the income report from the fixture JSON; each Impl method checks the
 * session and then hands the data and request to a page builder. The income report takes its date
 * range from Base64 query parameters or, when both are absent, from the form body. It sums the
 * fixture's entries per department within that range and returns the whole page as GBK. Bad
 * parameters give a GBK error page rather than an HTTP error status.
 */
#include "StatisticsPages.h"

#include "SimulatorImpl.h"
#include "core/Decimal.h"
#include "core/Gbk.h"

#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <optional>

using nlohmann::json;

namespace ostrel::sim {
namespace {

// The text of a Base64 (RFC 4648, padded) parameter holding GBK bytes; nullopt when it is not one.
std::optional<std::string> base64Parameter(const std::string& value)
{
    // Decoded data is never longer than its encoding, so the input length is enough buffer. The
    // padded original variant with no ignored characters rejects whitespace and unpadded text, and
    // empty input is refused before the call.
    std::string bytes(value.size(), '\0');
    std::size_t length = 0;
    if (value.empty() ||
        sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), value.data(), value.size(),
                          nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
        return std::nullopt;
    bytes.resize(length);
    return gbk::toUtf8(bytes);
}

bool digitsOnly(const std::string& text, std::size_t length)
{
    return text.size() == length && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

// The eight digits after `field` in a form body; empty when they are not there.
std::string formDate(const std::string& body, const std::string& field)
{
    // Takes the first occurrence of the field anywhere in the body; exactly the eight bytes after
    // it must be digits.
    const auto at = body.find(field);
    if (at == std::string::npos) return {};
    const std::string date = body.substr(at + field.size(), 8);
    return digitsOnly(date, 8) ? date : std::string();
}

// The report pages are GBK, the HIS's own code page, and say so in their meta tag.
constexpr const char* kGbkHead = "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=GBK\">";

std::string errorPage(const std::string& message)
{
    return gbk::fromUtf8(std::string(kGbkHead) + "</head><body><div class='error'>" + message + "</div></body></html>");
}

} // namespace

std::string doctorListPage(const json& data)
{
    std::string list;
    for (const json& d : data.value("doctors", json::array())) {
        if (!list.empty()) list += ",";
        list += "{CODEVALUE:\"" + d.value("CODEVALUE", "") + "\",CODENAME:\"" + d.value("CODENAME", "") + "\"}";
    }
    return "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">\r\n"
           "<script type=\"text/javascript\">\r\n\t\tvar gs_DocList = [" + list +
           "];\r\n\t\tvar gs_DocLayout = \"CODENAME\";\r\n</script></head><body></body></html>";
}

std::string incomeReportPage(const json& data, const LoggedRequest& request)
{
    std::string from, to;
    // Only when both query parameters are missing is the form path taken. If one is present, the
    // request goes to the Base64 path, where the empty one fails.
    if (request.query("beginTime").empty() && request.query("endTime").empty()) {
        // Without the report parameters the form's own dates count.
        from = formDate(request.body, "fromDtbTxt=");
        to = formDate(request.body, "toDtbTxt=");
        if (from.empty() || to.empty()) return errorPage("报表参数错误");
    } else {
        const auto begin = base64Parameter(request.query("beginTime"));
        const auto end = base64Parameter(request.query("endTime"));
        // Both times must decode to exactly 14 digits, and only their first eight are kept.
        if (!begin || !end || !digitsOnly(*begin, 14) || !digitsOnly(*end, 14)) return errorPage("报表参数错误");
        from = begin->substr(0, 8);
        to = end->substr(0, 8);
    }
    // Heading fields are optional: a missing or bad value leaves them empty.
    const std::string unit = base64Parameter(request.query("zbdw")).value_or("");
    const std::string maker = base64Parameter(request.query("zbr")).value_or("");
    const std::string madeAt = base64Parameter(request.query("zbsj")).value_or("");

    const json report = data.value("incomeReport", json::object());
    const json header = report.value("header", json::array());
    // With the header [A, B, 合计, 人次] there are two fee columns. Each sums row holds the fees, then
    // their sum at index fees, then the visits at fees + 1.
    const std::size_t fees = header.size() >= 2 ? header.size() - 2 : 0;   // the last two: 合计, 人次
    std::vector<std::string> departments;
    for (const json& d : report.value("departments", json::array())) departments.push_back(d.get<std::string>());
    // Per department: the fee columns, their sum and the visits; the last row sums the departments.
    std::vector<std::vector<Decimal>> sums(departments.size() + 1, std::vector<Decimal>(fees + 2));
    for (const json& entry : report.value("entries", json::array())) {
        const std::string date = entry.value("date", "");
        // Dates compare as strings, and both bounds are inclusive. This orders correctly while
        // entry dates and bounds are all eight digits.
        if (date < from || date > to) continue;
        const auto at = std::find(departments.begin(), departments.end(), entry.value("department", ""));
        if (at == departments.end()) continue;
        auto& row = sums[static_cast<std::size_t>(at - departments.begin())];
        const json cells = entry.value("fees", json::array());
        // Fee cells beyond the fee columns are ignored, and missing ones add nothing.
        for (std::size_t i = 0; i < fees && i < cells.size(); ++i) row[i] += Decimal::parse(cells[i].get<std::string>());
        row[fees + 1] += Decimal(entry.value("visits", 0LL));
    }
    for (std::size_t d = 0; d < departments.size(); ++d) {
        // Each row's sum is filled in before the totals row adds that department, so the totals
        // row's sum column is the grand total. Fees 1.5 and 2 with 3 visits give the row 1.5, 2,
        // 3.5, 3.
        for (std::size_t i = 0; i < fees; ++i) sums[d][fees] += sums[d][i];
        for (std::size_t i = 0; i < fees + 2; ++i) sums.back()[i] += sums[d][i];
    }
    departments.push_back("合计");

    // The report frame: its title and info lines carry a spacer image and sit in divs, and the
    // same spacer follows some header titles; the table's rows are 30pt (header) and 18pt (data).
    const std::string spacer = "<img src='/chss/images/report/blank.gif' width='1' height='1'/>";
    std::string t = std::string(kGbkHead) + "<title>科室收入统计</title></head><body>\r\n<div id=\"innerDiv0\" class='innerDiv'>"
                    "<div class='reportTitle'>" + spacer + "科室收入统计表</div>\r\n"
                    "<div class='reportInfo'>" + spacer + "统计时间从：" + from + "至" + to + "</div>\r\n"
                    "<div class='reportInfo'>" + unit + "　" + madeAt + "　" + maker + "</div>\r\n"
                    "<div class='reportBody'><table class='report' cellspacing='0' cellpadding='0'>\r\n"
                    "<tr style='height:30pt;'><td class='u_r01'></td>";
    // The empty leading cell sits above the department names, and only the second and third titles
    // get the spacer.
    for (std::size_t i = 0; i < header.size(); ++i)
        t += "<td class='u_r02'>" + header[i].get<std::string>() + (i == 1 || i == 2 ? spacer : "") + "</td>";
    t += "</tr>\r\n";
    for (std::size_t d = 0; d < departments.size(); ++d) {
        t += "<tr style='height:18pt;'><td class='u_r02'>" + departments[d] + "</td>";
        for (const Decimal& value : sums[d]) t += "<td class='u_r03'>" + value.text() + "</td>";
        t += "</tr>\r\n";
    }
    t += "</table></div>\r\n<DIV id='tooltip' class=\"tooltip\"></DIV></body></html>";
    // The whole page, Chinese text included, is converted to GBK in one step, to match its meta
    // tag.
    return gbk::fromUtf8(t);
}

Response HisSimulator::Impl::doctorPage(const LoggedRequest& r)
{
    if (sessionAccount(r).empty()) return loginPage();
    Response res;
    res.body = doctorListPage(data);
    return res;
}

Response HisSimulator::Impl::incomeReport(const LoggedRequest& r)
{
    if (sessionAccount(r).empty()) return loginPage();
    Response res;
    // Answers with the report's own content type instead of the default UTF-8 HTML one.
    res.contentType = kReportContentType;
    res.body = incomeReportPage(data, r);
    return res;
}

} // namespace ostrel::sim
