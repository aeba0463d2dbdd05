/*
 * Answers whether inpatients had orders billed on a day. Payloads come from fixed templates with
 * their placeholders filled by escaped values. The ward query sends one in-ward request, splits
 * its rows, and queryWard runs the executed test per row through runInOrder, handing the rows that
 * pass the filter to the caller in order. The executed test asks for the admission id and then
 * that day's bill details. The patient query looks one patient up by number and runs the same
 * test.
 */
#include "stats/OrderExecution.h"

#include "core/OrderedRun.h"
#include "core/TextRoutines.h"
#include "his/BusinessRequest.h"

#include <optional>

namespace ostrel {
namespace {

constexpr const char* kBillPage = "/chss/si/pages/ips/patientbill/patientbill.jsp";
constexpr const char* kBillMenuPage = "/chss/si/pages/ips/patientbill/patientbill.jsp?menuid=1316850923656";
constexpr const char* kPatientPage = "/chss/si/pages/ips/patientinfo/patientinfo.jsp?menuid=1";
constexpr const char* kBillMenu = "1316850923656";

// @ORG@, @DEPTS@, @NUMBER@, @INID@ and @DAY@ stand for the values spliced in.
constexpr const char* kInWard =
    R"({header:{"code":0,"message":{"title":"","detail":""}},body:{dataStores:{"dsPatientInfo":{rowSet:{"primary":[],"filter":[],"delete":[]},name:"dsPatientInfo",pageNumber:1,pageSize:2147483647,recordCount:0,rowSetName:"ncm.ipr.V_PATIENTINFOBED",parameters:[["@ORG@",12],["I",12]],condition:"orgcode = ? and INSTATE = ? and DEPTCODE in ('@DEPTS@') order by INDATE DESC"}},parameters:{}}})";
constexpr const char* kAdmissionId =
    R"({header:{"code":0,"message":{"title":"","detail":""}},body:{dataStores:{"dsPatientInfo":{rowSet:{"primary":[],"filter":[],"delete":[]},name:"dsPatientInfo",pageNumber:1,pageSize:2147483647,recordCount:0,rowSetName:"ncm.ipr.V_PATIENTINFOBED",conditionValues:[["@ORG@",12],["@NUMBER@",12]],parameters:[["@ORG@",12],["@NUMBER@",12]],condition:"ORGCODE = ?  and PATIENTNO = ? "}},parameters:{}}})";
constexpr const char* kBillDetails =
    R"({header:{"code":0,"message":{"title":"","detail":""}},body:{dataStores:{},parameters:{"inIdList":"@INID@","beginDate":"@DAY@ 00:00:00","endDate":"@DAY@ 23:59:59","orgCode":"@ORG@","isdrug":"","flag":"0","PrintType":"Detail"}}})";

// Counts UTF-8 characters by skipping continuation bytes (10xxxxxx): "住院" is 6 bytes but 2
// characters.
std::size_t characterCount(std::string_view text)
{
    std::size_t n = 0;
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

// Keeps only the date fields, so times on one day compare equal.
std::optional<DateTime> calendarDay(std::string_view dateTime)
{
    DateTime dt;
    if (!parseDateTime(dateTime, dt)) return std::nullopt;
    return DateTime{dt.year, dt.month, dt.day};
}

} // namespace

std::string inWardPayload(std::string_view organisationCode, std::string_view departmentCodes)
{
    return fillPlaceholders(kInWard, {{"@ORG@", payloadText(organisationCode)}, {"@DEPTS@", payloadText(departmentCodes)}});
}

std::string admissionIdPayload(std::string_view organisationCode, std::string_view inpatientNumber)
{
    return fillPlaceholders(kAdmissionId,
                            {{"@ORG@", payloadText(organisationCode)}, {"@NUMBER@", payloadText(inpatientNumber)}});
}

std::string billDetailsPayload(std::string_view admissionId, const DateTime& day, std::string_view organisationCode)
{
    // The day needs no escaping, being produced by formatDate; it fills both the begin and the end
    // of the one-day range.
    return fillPlaceholders(kBillDetails, {{"@INID@", payloadText(admissionId)},
                                           {"@DAY@", formatDate("yy-mm-dd", day)},
                                           {"@ORG@", payloadText(organisationCode)}});
}

std::string paddedInpatientNumber(std::string_view typed)
{
    // Width is made half-width first, so the count is taken on the text that is sent. "１２３"
    // becomes "123" and gets 7 zeros in front; a number of 10 or more characters is left as it is.
    std::string number = HalfWidth(typed);
    const std::size_t length = characterCount(number);
    if (length < 10) number.insert(0, 10 - length, '0');
    return number;
}

std::string admissionDayText(std::string_view dateTime)
{
    const auto day = calendarDay(dateTime);
    return day ? formatDate("yy-mm-dd", *day) : std::string();
}

std::string dayState(bool executed, const DateTime& day, std::string_view admissionDateTime)
{
    if (executed) return kExecuted;
    const auto admitted = calendarDay(admissionDateTime);
    // Days are compared as day counts, so a query day one day before the admission day gives 未入院,
    // while the admission day itself gives 无.
    if (admitted && daysFromCivil(day.year, day.month, day.day) <
                        daysFromCivil(admitted->year, admitted->month, admitted->day))
        return kNotAdmitted;
    return kNotExecuted;
}

bool filterPasses(int filter, bool executed)
{
    switch (filter) {
    case FilterExecuted: return executed;
    case FilterNotExecuted: return !executed;
    case FilterAll: return true;
    // Any other index, such as -1 for no item, lets no row pass.
    default: return false;
    }
}

std::string requestInWardAnswer(HisSession& session, std::string_view departmentCodes, std::stop_token stop)
{
    return businessRequest(session, submitUrl("REQ-ZA-M-001-00", "", session.account()),
                            inWardPayload(session.organisationCode(), departmentCodes), businessHeaders(kBillPage),
                            stop);
}

bool ordersExecuted(HisSession& session, std::string_view inpatientNumber, const DateTime& day, std::stop_token stop)
{
    const std::string organisation = session.organisationCode();
    const std::string account = session.account();
    const std::string headers = businessHeaders(kBillMenuPage);
    const std::string patient =
        businessRequest(session, submitUrl("REQ-ZA-M-001-00", kBillMenu, account),
                         admissionIdPayload(organisation, inpatientNumber), headers, stop);
    // The bill request needs the admission id from the first answer. Without it there is no second
    // request, and a stopped first request ends here the same way.
    const std::string admissionId = rowField(firstRow(patient), "INID");
    if (admissionId.empty()) return false;
    const std::string bills = businessRequest(session, submitUrl("REQ-ZB-Q-0011-01", kBillMenu, account),
                                               billDetailsPayload(admissionId, day, organisation), headers, stop);
    // Executed means hasRows gives a non-empty text for the bill answer.
    return !hasRows(bills).empty();
}

std::vector<std::string> inWardRows(std::string_view inWardAnswer) { return rowTexts(rowsLast(inWardAnswer)); }

void queryWard(const std::vector<std::string>& rows, const DateTime& day, int filter, std::size_t window,
               std::stop_token stop, const ExecutedTest& executed, const std::function<void(WardRow)>& add)
{
    // The day text is formatted once for every row.
    const std::string dayText = formatDate("yy-mm-dd", day);
    runInOrder<std::optional<WardRow>>(
        rows.size(), window, stop,
        [&](std::size_t i, std::stop_token st) -> std::optional<WardRow> {
            const std::string& row = rows[i];
            WardRow out;
            out.number = rowField(row, "PATIENTNO");
            // The per-task stop token goes to the test, so a stop reaches each request in flight.
            const bool done = executed(out.number, st);
            // A row that fails the filter is dropped before its other fields are read, so it costs
            // only the executed test.
            if (!filterPasses(filter, done)) return std::nullopt;
            const std::string admitted = rowField(row, "INDATE_FMT");
            out.name = rowField(row, "PATIENTNAME");
            out.bed = rowField(row, "BEDNO");
            out.state = dayState(done, day, admitted);
            out.day = dayText;
            out.admissionDay = admissionDayText(admitted);
            out.diagnose = rowField(row, "CLINICDIAGNOSE");
            return out;
        },
        [&](std::size_t, std::optional<WardRow>&& row) {
            if (row) add(std::move(*row));
            // Returning true keeps the run going; rows arrive here in the rows' order whatever
            // order the tests finish in.
            return true;
        });
}

WardRow queryPatient(HisSession& session, const std::string& paddedNumber, const DateTime& day,
                     const ExecutedTest& executed, std::stop_token stop)
{
    const std::string answer =
        businessRequest(session, submitUrl("REQ-ZA-M-001-00", "1", session.account()),
                         patientByNumberPayload(session.organisationCode(), paddedNumber),
                         businessHeaders(kPatientPage, false), stop);
    const std::string row = firstRow(answer);
    const std::string admitted = rowField(row, "INDATE_FMT");
    WardRow out;
    out.name = rowField(row, "PATIENTNAME");
    out.bed = rowField(row, "BEDNO");
    // The number is the padded one that was passed in, not read from the answer, so a patient who
    // is not found still shows it; the executed test runs either way.
    out.number = paddedNumber;
    out.state = dayState(executed(paddedNumber, stop), day, admitted);
    out.day = formatDate("yy-mm-dd", day);
    out.admissionDay = admissionDayText(admitted);
    out.diagnose = rowField(row, "CLINICDIAGNOSE");
    return out;
}

} // namespace ostrel
