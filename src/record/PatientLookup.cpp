/*
 * Looks up one inpatient at the HIS. It builds the payload from the session's organisation code
 * and the number, posts it, takes the answer's first row, and parses that row into a ScriptObject.
 * An empty row or a failed parse gives nothing.
 */
#include "record/PatientLookup.h"

#include "core/HisSession.h"
#include "his/BusinessRequest.h"
#include "his/ScriptObject.h"

#include <memory>

namespace ostrel {
namespace {

constexpr const char* kPatientPage = "/chss/si/pages/ips/patientinfo/patientinfo.jsp";

} // namespace

std::optional<PatientRow> requestPatientRow(HisSession& session, const std::string& inpatientNumber,
                                           std::stop_token stop)
{
    const std::string payload = patientByNumberPayload(session.organisationCode(), inpatientNumber);
    const std::string answer = businessRequest(session, submitUrl("REQ-ZA-M-001-00", "1", session.account()), payload,
                                               businessHeaders(kPatientPage, false), stop);
    const std::string row = firstRow(answer);
    if (row.empty()) return std::nullopt;
    auto reader = std::make_shared<ScriptObject>();
    if (!reader->parse(row)) return std::nullopt;
    // The reader is captured by shared_ptr, so the parsed row lives as long as any copy of the
    // returned PatientRow.
    return PatientRow([reader](std::string_view field) { return reader->getText(field); });
}

} // namespace ostrel
