#pragma once
// The doctor station's discharge statistics: the doctors of the unit, the cooperative-insurance
// inpatients one doctor discharged in a period, and their reconciliation with the county's
// published compensation list.  Qt-free: the window runs these on its workers and shows the rows.
#include "core/HisSession.h"
#include "core/TimeFormat.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ostrel {

namespace net { class CancelToken; }

// The page that declares the doctors, and the discharge request of the same page.
inline constexpr const char* kDoctorListPage = "/chss/si/pages/ips/patientinfo/patientinfo.jsp?menuid=1348448167497";
inline constexpr const char* kDischargeMenuId = "1348448167497";

struct Doctor {
    std::string name;     // CODENAME, the combo item's text
    long long value = 0;  // the integer of CODEVALUE, the combo item's value
    bool operator==(const Doctor&) const = default;
};

// The doctors declared by the page's "var gs_DocList =" script line, in page order.  Empty when
// the markers are missing or the list cannot be read.
std::vector<Doctor> doctorsFromPage(std::string_view pageText);
// The doctors of the page as the server sent it: its bytes read as hisText by the charset that its
// raw response headers or its meta tag declare, UTF-8 when they declare none.
std::vector<Doctor> doctorsOf(std::string_view bytes, std::string_view responseHeaders);
// Reads the doctor-list page with the session's jar (its cookies are merged back) and its doctors.
std::vector<Doctor> readDoctors(HisSession& session, const net::CancelToken* cancel = nullptr);

// The integer of a code text: leading digits after blanks and an optional sign; 0 when none.
long long codeValue(std::string_view text);
// The doctor's employee number as the HIS keeps it: "0" and the item value (12 -> "012").
std::string employeeNumber(long long doctorValue);
// The first moment (00:00:00) or the last moment (23:59:59) of `day` in China time, as the
// milliseconds text of a payload date.
std::string dischargeMoment(const DateTime& day, bool lastMoment);

struct DischargeQuery {
    std::string organisation;   // the session's organisation code
    DateTime firstDay, lastDay;
    long long doctor = 0;       // the chosen doctor's item value
};
std::string dischargePayload(const DischargeQuery& query);
std::string dischargeHeaders();

// List columns: "姓名" "性别" "年龄" "结算类别" "诊断" "总费用" "出生日期" "入院时间" "出院时间" "补".
enum DischargeColumn : int {
    ColName = 0, ColSex, ColAge, ColPayKind, ColDiagnosis, ColTotal, ColBirthday, ColAdmitted, ColDischarged,
    ColReconciled, DischargeColumnCount
};
using DischargeRow = std::vector<std::string>;   // DischargeColumnCount cells

// "1" 男, "2" 女, "3" 未知; anything else the empty text.
std::string sexText(std::string_view sexCode);
// A birthday in milliseconds as a local date ("1970-1-1"); empty when it is not a number.
std::string birthdayText(std::string_view milliseconds);
// The list rows of a discharge answer, in answer order; none when it cannot be read.
std::vector<DischargeRow> dischargeRows(std::string_view answer);
// Sends the discharge request and reads its rows.
std::vector<DischargeRow> runDischargeStatistics(HisSession& session, const DischargeQuery& query,
                                                 const net::CancelToken* cancel = nullptr);

// Name and total cost texts of the compensation list.
using CompensationPairs = std::vector<std::pair<std::string, std::string>>;
inline constexpr const char* kReconciledMark = "是";
// Marks with "是" in the column "补" every row whose name and total equal a pair's (exact texts)
// and tells which rows stay: those marked now or by an earlier reconciliation.
std::vector<bool> reconcile(std::vector<DischargeRow>& rows, const CompensationPairs& pairs);

} // namespace ostrel
