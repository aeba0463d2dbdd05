#pragma once
// The nurse station's order execution query: whether each inpatient of the user's departments (or
// one patient given by inpatient number) had orders executed, that is billed, on a chosen day.
// Qt-free: the window hands the HIS work to these functions on a worker.
#include "core/HisSession.h"
#include "core/TimeFormat.h"

#include <cstddef>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

// The day's states shown in the list.
inline constexpr const char* kExecuted = "已执行";
inline constexpr const char* kNotExecuted = "无";
inline constexpr const char* kNotAdmitted = "未入院";

// Items of the filter box, by index; no item chosen (-1) lets no row pass.
enum WardFilter : int { FilterExecuted = 0, FilterNotExecuted = 1, FilterAll = 2 };

// One list row, in column order: 姓名, 床号, 住院号, 当天医嘱情况, 查询日期, 入院日期, 入院诊断.
struct WardRow {
    std::string name, bed, number, state, day, admissionDay, diagnose;
    bool operator==(const WardRow&) const = default;
    std::vector<std::string> cells() const { return {name, bed, number, state, day, admissionDay, diagnose}; }
};

// Payloads of the query's requests; every value is escaped for the payload's string literals.
std::string inWardPayload(std::string_view organisationCode, std::string_view departmentCodes);
std::string admissionIdPayload(std::string_view organisationCode, std::string_view inpatientNumber);
std::string billDetailsPayload(std::string_view admissionId, const DateTime& day, std::string_view organisationCode);

// A typed inpatient number as it is sent: full-width characters made half-width, then "0"s in
// front up to 10 characters.
std::string paddedInpatientNumber(std::string_view typed);

// "yy-mm-dd" of the date part of a HIS date-time text ("2018-06-01 09:30:00" -> "2018-6-1");
// empty when the text is no date.
std::string admissionDayText(std::string_view dateTime);

// "已执行" when executed; otherwise "无" when `day` is on or after the admission day (calendar days;
// an admission date that cannot be read counts as before), else "未入院".
std::string dayState(bool executed, const DateTime& day, std::string_view admissionDateTime);

// Whether a row with that execution passes the filter item.
bool filterPasses(int filter, bool executed);

// The HIS requests, each stoppable: a stop aborts the transfer in flight and gives an empty answer.
// The in-ward answer of the user's departments (REQ-ZA-M-001-00, empty menu id).
std::string requestInWardAnswer(HisSession& session, std::string_view departmentCodes, std::stop_token stop = {});
// The executed test: the patient's admission id, then that day's bill details; true when they have
// rows.  A patient without an admission id has no bills to ask for.
bool ordersExecuted(HisSession& session, std::string_view inpatientNumber, const DateTime& day,
                    std::stop_token stop = {});

// The rows of an in-ward answer as row texts, in answer order; empty when it cannot be read.
std::vector<std::string> inWardRows(std::string_view inWardAnswer);

using ExecutedTest = std::function<bool(const std::string& inpatientNumber, std::stop_token)>;

// The in-ward query over the row texts: up to `window` executed tests in flight, the rows that pass
// the filter handed to `add` in the rows' order.  Returns when all rows are done or on a stop.
void queryWard(const std::vector<std::string>& rows, const DateTime& day, int filter, std::size_t window,
               std::stop_token stop, const ExecutedTest& executed, const std::function<void(WardRow)>& add);

// The single-patient query: the patient by number, then the executed test.  The row is there even
// when the patient is not found (then with empty fields beside the number and the state).
WardRow queryPatient(HisSession& session, const std::string& paddedNumber, const DateTime& day,
                     const ExecutedTest& executed, std::stop_token stop = {});

} // namespace ostrel
