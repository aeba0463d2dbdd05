#pragma once
// The one HIS data endpoint: request URLs, the POST that carries a JavaScript-literal payload, the
// cuts that take the rows out of an answer, and payload building.
#include "core/HisSession.h"

#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ostrel {

namespace net { class CancelToken; }
struct HttpArgs;

// One HIS exchange that carries the session's cookies: `send` performs the transfer with `args`,
// whose cookie fields this fills; the cookies the answer sets join the session's jar.
std::string sessionExchange(HisSession& session, HttpArgs& args,
                            const std::function<std::string(const HttpArgs&)>& send);

std::string submitUrl(std::string_view requestId, std::string_view menuId, std::string_view account);
std::string executeUrl(std::string_view requestId);

// POST of the payload (as GBK) with the session's jar; the jar takes the answer's cookies.  The
// answer comes back as hisText; empty on any failure.
std::string businessRequest(HisSession& session, std::string_view url, std::string_view payload,
                            std::string_view headers, const net::CancelToken* cancel = nullptr);
// The same for a worker's loop: a stop aborts the transfer in flight; empty when stopped.
std::string businessRequest(HisSession& session, std::string_view url, std::string_view payload,
                            std::string_view headers, std::stop_token stop);

// Row cuts of an answer; a missing marker gives the empty text.
std::string rowsFirst(std::string_view answer);   // "{primary:[...]}" from the first rowSet:
std::string rowsLast(std::string_view answer);    // the same from the last rowSet:
std::string firstRow(std::string_view answer);    // the row list text, which reads as its first row
std::string hasRows(std::string_view answer);     // not empty when the last row list has a row

// The rows of a cut {primary:[...]} as JSON texts, in answer order; empty when it does not parse.
std::vector<std::string> rowTexts(std::string_view cut);
// One field of a row text as text; empty when the field is missing or null.
std::string rowField(std::string_view rowText, std::string_view column);

// Each place-holder word replaced, at most twice, by its value, in the order given.
std::string fillPlaceholders(std::string skeleton, const std::vector<std::pair<std::string, std::string>>& values);
// A value to splice between double quotes of a payload: it can never end the string literal.
std::string payloadText(std::string_view value);

// The dsRegister query of one patient by inpatient number (REQ-ZA-M-001-00, menu id 1), shared by the
// record writer's patient panel and the order execution query.  Both values are escaped.
std::string patientByNumberPayload(std::string_view organisationCode, std::string_view inpatientNumber);

// "Referer: " + HisBase + page + the ajax lines (+ "Accept: */*" when `accept`).
std::string businessHeaders(std::string_view refererPage, bool accept = true);

} // namespace ostrel
