#pragma once
// The simulator's pages of the doctor and nurse stations' statistics: the doctor list of the
// discharge statistics and the department income report.  (The discharge rows themselves come
// from the business endpoint's view query.)
#include <nlohmann/json.hpp>

#include <string>

namespace ostrel::sim {

struct LoggedRequest;

// The patient-information page of the discharge statistics' menu, declaring the unit's doctors
// in the script line "var gs_DocList = [...]" followed by "var gs_DocLayout".
std::string doctorListPage(const nlohmann::json& data);

// The income report page for the period of the request's Base64 parameters beginTime and endTime:
// per department the sums of the fixture's entries dated inside the period, then a totals row.
// A request whose period cannot be read gets an error page without the report table.  Both are
// GBK bytes that declare their charset in a meta tag (served with kReportContentType).
inline constexpr const char* kReportContentType = "text/html; charset=GBK";
std::string incomeReportPage(const nlohmann::json& data, const LoggedRequest& request);

} // namespace ostrel::sim
