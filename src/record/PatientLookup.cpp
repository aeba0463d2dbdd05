#include "record/PatientLookup.h"

#include "core/AppState.h"
#include "his/BusinessRequest.h"
#include "his/ScriptObject.h"

#include <memory>

namespace ostrel {
namespace {

constexpr const char* kPatientPage = "/chss/si/pages/ips/patientinfo/patientinfo.jsp";

// The patient query; @ORG@ and @NUMBER@ stand for the organisation code and the inpatient number.
constexpr const char* kPayload =
    R"({header:{"code":0,"message":{"title":"","detail":""}},body:{dataStores:{"dsRegister":{rowSet:{"primary":[],"filter":[],"delete":[]},name:"dsRegister",pageNumber:1,pageSize:16,recordCount:0,rowSetName:"ncm.ipr.V_PATIENTINFOBED",order:"PATIENTNO desc",conditionValues:[["@ORG@",12],["@NUMBER@",12]],parameters:[["@ORG@",12],["@NUMBER@",12]],context:{"BUSINESS_ID":"","BUSINESS_REQUEST_ID":"","CUSTOMVPDPARA":""},condition:"ORGCODE = ? and PATIENTNO = ? "}},parameters:{}}})";

} // namespace

std::optional<PatientRow> requestPatientRow(const std::string& inpatientNumber)
{
    HisSession& session = appState().his;
    const std::string payload = fillPlaceholders(
        kPayload, {{"@ORG@", payloadText(session.organisationCode())}, {"@NUMBER@", payloadText(inpatientNumber)}});
    const std::string answer = businessRequest(session, submitUrl("REQ-ZA-M-001-00", "1"), payload,
                                               businessHeaders(kPatientPage, false));
    const std::string row = firstRow(answer);
    if (row.empty()) return std::nullopt;
    auto reader = std::make_shared<ScriptObject>();
    if (!reader->parse(row)) return std::nullopt;
    return PatientRow([reader](std::string_view field) { return reader->getText(field); });
}

} // namespace ostrel
