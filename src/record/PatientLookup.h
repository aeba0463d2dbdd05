#pragma once
// The HIS patient request REQ-ZA-M-001-00 of the patient panel.  Qt-free.
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace ostrel {

class HisSession;

// Reads a field of a patient row by its HIS name (getText semantics: absent reads empty).
using PatientRow = std::function<std::string(std::string_view)>;

// Asks the HIS for the inpatient number; the first row of the answer, nothing when the server
// gave no answer or no row.  A stop request aborts the request in flight.
std::optional<PatientRow> requestPatientRow(HisSession& session, const std::string& inpatientNumber,
                                           std::stop_token stop = {});

} // namespace ostrel
