/*
 * Builds and sends requests to the HIS business delegate endpoint and cuts the rows out of its
 * answers. URLs are hisBase() plus the endpoint path and a query. businessRequest posts a payload
 * through HttpTransport::request inside sessionExchange, which lends the session's cookie jar to
 * the transfer and merges back any cookies the answer sets. hisText turns the answer into text.
 * The row cuts then find the rowSet text by plain marker search, and rowTexts and rowField parse
 * it with ScriptObject. Payloads come from a fixed skeleton through fillPlaceholders, with each
 * value passed through payloadText first.
 */
#include "his/BusinessRequest.h"

#include "core/InstallSettings.h"
#include "core/net/Curl.h"
#include "his/HttpTransport.h"
#include "his/ScriptObject.h"

namespace ostrel {
namespace {

constexpr const char* kEndpoint = "/chss/SiBusinessDelegateAction.do";

// The patient query; @ORG@ and @NUMBER@ stand for the organisation code and the inpatient number.
constexpr const char* kPatientByNumber =
    R"({header:{"code":0,"message":{"title":"","detail":""}},body:{dataStores:{"dsRegister":{rowSet:{"primary":[],"filter":[],"delete":[]},name:"dsRegister",pageNumber:1,pageSize:16,recordCount:0,rowSetName:"ncm.ipr.V_PATIENTINFOBED",order:"PATIENTNO desc",conditionValues:[["@ORG@",12],["@NUMBER@",12]],parameters:[["@ORG@",12],["@NUMBER@",12]],context:{"BUSINESS_ID":"","BUSINESS_REQUEST_ID":"","CUSTOMVPDPARA":""},condition:"ORGCODE = ? and PATIENTNO = ? "}},parameters:{}}})";

// Returns the text after startMarker, which the caller has located at startAt, up to endMarker.
// That is the first endMarker after the start marker, or with lastEnd the last one anywhere in the
// text. It is empty when startAt is npos, when no end marker exists, or when the end lies before
// the start. Example: "a[xy]b" with startAt 1 and markers "[" and "]" gives from 2, end 4, result
// "xy".
std::string_view between(std::string_view text, std::size_t startAt, std::string_view startMarker,
                         std::string_view endMarker, bool lastEnd)
{
    if (startAt == std::string_view::npos) return {};
    const std::size_t from = startAt + startMarker.size();
    const std::size_t end = lastEnd ? text.rfind(endMarker) : text.find(endMarker, from);
    // With lastEnd the rfind can land before the start marker, which the end < from test catches.
    if (end == std::string_view::npos || end < from) return {};
    return text.substr(from, end - from);
}

} // namespace

std::string submitUrl(std::string_view requestId, std::string_view menuId, std::string_view account)
{
    // The account and ids are appended as given, with no URL escaping, and BUSINESS_ID is left
    // empty.
    return hisBase() + kEndpoint + "?method=submit&browserUser=" + std::string(account) +
           "&BUSINESS_REQUEST_ID=" + std::string(requestId) + "&MENUID=" + std::string(menuId) + "&BUSINESS_ID=";
}

std::string executeUrl(std::string_view requestId)
{
    return hisBase() + kEndpoint + "?method=execute&BUSINESS_REQUEST_ID=" + std::string(requestId);
}

std::string sessionExchange(HisSession& session, HttpArgs& args,
                            const std::function<std::string(const HttpArgs&)>& send)
{
    // The transfer works on a local copy of the jar; the session's jar changes only through
    // updateCookieJar below, which merges into the value it hands to the callback.
    std::string jar = session.cookieJar();
    std::string returned;
    args.cookieJar = &jar;
    args.returnedCookies = &returned;
    std::string answer = send(args);
    // These pointers refer to locals of this function, while args belongs to the caller, so they
    // are cleared before returning.
    args.cookieJar = nullptr;
    args.returnedCookies = nullptr;
    // An answer that sets no cookie leaves the session's jar untouched.
    if (!returned.empty())
        session.updateCookieJar([&](const std::string& current) { return mergeCookies(current, returned); });
    return answer;
}

std::string businessRequest(HisSession& session, std::string_view url, std::string_view payload,
                            std::string_view headers, const net::CancelToken* cancel)
{
    // A local copy is needed because HttpTransport::request writes the completed header text back
    // through args.headers.
    std::string headerText(headers);
    HttpArgs args;
    args.method = HttpPost;
    args.bodyText = std::string(payload);
    args.headers = &headerText;
    args.cancel = cancel;
    std::string responseHeaders;
    // The raw response headers are kept so hisText can use them when it decodes the answer.
    args.responseHeaders = &responseHeaders;
    const std::string answer =
        sessionExchange(session, args, [&](const HttpArgs& a) { return HttpTransport::request(url, a); });
    return hisText(answer, responseHeaders);
}

std::string businessRequest(HisSession& session, std::string_view url, std::string_view payload,
                            std::string_view headers, std::stop_token stop)
{
    // The token wraps the stop_token so a stop requested during the transfer reaches it; a stop
    // already requested returns empty without sending anything.
    net::StopCancelToken cancel(stop);
    if (stop.stop_requested()) return {};
    return businessRequest(session, url, payload, headers, &cancel);
}

std::string rowsFirst(std::string_view answer)
{
    // The end marker itself is dropped from the cut, so one brace is put back to close the object.
    // Example: "rowSet:{primary:[{a:1}]}}}}" cuts to "{primary:[{a:1}]" and returns
    // "{primary:[{a:1}]}".
    const std::string_view cut = between(answer, answer.find("rowSet:"), "rowSet:", "}}}}", false);
    if (cut.empty()) return {};
    return std::string(cut) + "}";
}

std::string rowsLast(std::string_view answer)
{
    // Unlike rowsFirst, the cut runs to the last "}}}}" of the whole answer, and no brace is added
    // back.
    return std::string(between(answer, answer.rfind("rowSet:"), "rowSet:", "}}}}", true));
}

std::string firstRow(std::string_view answer)
{
    // The cut ends before the next "]}}}}}", so the result is the row objects without the array's
    // brackets.
    return std::string(between(answer, answer.find("{primary:["), "{primary:[", "]}}}}}", false));
}

std::string hasRows(std::string_view answer)
{
    // An empty last row list gives the empty text, so callers can test the result for emptiness.
    return std::string(between(answer, answer.rfind("rowSet:{primary:["), "rowSet:{primary:[", "]}}}}}", true));
}

std::vector<std::string> rowTexts(std::string_view cut)
{
    std::vector<std::string> rows;
    ScriptObject reader;
    // A text that does not parse gives no rows at all rather than a partial list.
    if (!reader.parse(cut)) return rows;
    const int n = reader.count("primary");
    rows.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) rows.push_back(reader.elementText(i, "primary", true));
    return rows;
}

std::string rowField(std::string_view rowText, std::string_view column)
{
    ScriptObject reader;
    if (!reader.parse(rowText)) return {};
    return reader.getText(column);
}

// An empty word is skipped, since find would match it at once. Example: "@ORG@" occurs twice in
// kPatientByNumber, in conditionValues and in parameters, so both copies take the organisation
// code.
std::string fillPlaceholders(std::string text, const std::vector<std::pair<std::string, std::string>>& values)
{
    for (const auto& [word, value] : values) {
        if (word.empty()) continue;
        std::size_t from = 0;
        for (int n = 0; n < 2; ++n) {
            const auto at = text.find(word, from);
            if (at == std::string::npos) break;
            text.replace(at, word.size(), value);
            // Searching resumes after the inserted value, not after the old word, so text brought
            // in by a value is never replaced.
            from = at + value.size();
        }
    }
    return text;
}

std::string payloadText(std::string_view value) { return jsStringBody(value); }

std::string patientByNumberPayload(std::string_view organisationCode, std::string_view inpatientNumber)
{
    // Each placeholder occurs exactly twice in the skeleton, which matches the two-replacement
    // limit of fillPlaceholders.
    return fillPlaceholders(kPatientByNumber,
                            {{"@ORG@", payloadText(organisationCode)}, {"@NUMBER@", payloadText(inpatientNumber)}});
}

std::string businessHeaders(std::string_view refererPage, bool accept)
{
    // Each line ends in CRLF, the last included, so lines appended later by completeRequestHeaders
    // leave an empty line, which HttpTransport::request skips.
    std::string h = "Referer: " + hisBase() + std::string(refererPage) +
                    "\r\najaxrequest: true\r\nx-requested-with: XMLHttpRequest\r\nContent-Type: multipart/form-data\r\n";
    if (accept) h += "Accept: */*\r\n";
    return h;
}

} // namespace ostrel
