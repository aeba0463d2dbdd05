/*
 * Reads two things from the HIS web pages: the unit's doctors, taken from a script line of the
 * doctor-list page, and the discharged patients of one doctor in a period, taken from a row-set
 * query. The query text is built by filling the placeholders of a fixed data-store skeleton from a
 * DischargeQuery. Each answer row is read with ScriptObject into a fixed-width row of texts.
 * reconcile then marks the rows whose name and total cost equal a compensation pair, and reports
 * which rows stay.
 */
#include "stats/DischargeStatistics.h"

#include "core/InstallSettings.h"
#include "core/TextRoutines.h"
#include "his/BusinessRequest.h"
#include "his/HttpTransport.h"
#include "his/ScriptObject.h"

#include <cctype>
#include <climits>

namespace ostrel {
namespace {

// The data store of the discharged cooperative-insurance ("002") patients of one doctor.  The
// words 机构码, 出院时间启, 出院时间止 and 员工号 are place-holders.
constexpr const char* kDischargeSkeleton =
    R"({header:{"code":0,"message":{"title":"","detail":""}},body:{dataStores:{"dsRegister":{rowSet:{"primary":[],"filter":[],"delete":[]},name:"dsRegister",pageNumber:1,pageSize:200000,recordCount:200000,rowSetName:"ncm.ipr.V_PATIENTINFOBED",order:"PATIENTNO desc",conditionValues:[["机构码",12],["002",12],[出院时间启,91],[出院时间止,91],["员工号",12]],parameters:[["机构码",12],["002",12],[出院时间启,91],[出院时间止,91],["员工号",12]],context:{"BUSINESS_ID":"","BUSINESS_REQUEST_ID":"","CUSTOMVPDPARA":""},condition:"ORGCODE = ? and PAYKINDCODE = ? and OUT_DATE >= ? and OUT_DATE <= ? and INDOCCODE = ? "}},parameters:{}}})";

} // namespace

long long codeValue(std::string_view text)
{
    // Skips leading blanks, takes one optional sign, then reads digits until the first non-digit,
    // so " -12x" gives -12 and "abc" gives 0.
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        // (LLONG_MAX - 9) / 10 is the largest value that can still take one more digit (value * 10
        // + 9) without overflow; reading stops there and keeps the digits read so far.
        if (value > (LLONG_MAX - 9) / 10) break;   // a longer code cannot be a number of ours
        value = value * 10 + (text[i] - '0');
    }
    return negative ? -value : value;
}

std::vector<Doctor> doctorsFromPage(std::string_view pageText)
{
    // Only the text between the declaration and the next script variable is searched, so a "["
    // elsewhere in the page cannot be taken for the list.
    const std::string declaration = ExtractBetween(pageText, "var gs_DocList =", "var gs_DocLayout");
    const std::string list = ExtractBetween(declaration, "[", "]");
    std::vector<Doctor> doctors;
    // The array's contents are wrapped as a "primary" row set so that rowTexts can split them like
    // any answer's rows; an item that does not parse is skipped rather than ending the list.
    for (const std::string& row : rowTexts("{primary:[" + list + "]}")) {
        ScriptObject reader;
        if (!reader.parse(row)) continue;
        doctors.push_back({reader.getText("CODENAME"), codeValue(reader.getText("CODEVALUE"))});
    }
    return doctors;
}

std::vector<Doctor> readDoctors(HisSession& session, const net::CancelToken* cancel)
{
    std::string bytes, responseHeaders;
    HttpArgs args;
    args.method = HttpGet;
    args.cancel = cancel;
    args.bodyBytesOut = &bytes;
    args.responseHeaders = &responseHeaders;
    // sessionExchange runs the GET with the session, and the raw response headers are kept so that
    // doctorsOf can pick the page's charset.
    sessionExchange(session, args,
                    [](const HttpArgs& a) { return HttpTransport::textRequest(hisBase() + kDoctorListPage, a); });
    return doctorsOf(bytes, responseHeaders);
}

std::vector<Doctor> doctorsOf(std::string_view bytes, std::string_view responseHeaders)
{
    return doctorsFromPage(hisText(bytes, responseHeaders));
}

std::string employeeNumber(long long doctorValue) { return "0" + std::to_string(doctorValue); }

std::string dischargeMoment(const DateTime& day, bool lastMoment)
{
    const DateTime moment = lastMoment ? DateTime{day.year, day.month, day.day, 23, 59, 59}
                                       : DateTime{day.year, day.month, day.day, 0, 0, 0};
    // The three appended zeros turn the whole-second timestamp into the milliseconds the payload's
    // date parameters take.
    return std::to_string(toTimestamp(moment)) + "000";
}

std::string dischargePayload(const DischargeQuery& query)
{
    // The two texts go between double quotes: escaped so that no value can end the literal.
    return fillPlaceholders(kDischargeSkeleton, {{"机构码", payloadText(query.organisation)},
                                                 {"出院时间启", dischargeMoment(query.firstDay, false)},
                                                 {"出院时间止", dischargeMoment(query.lastDay, true)},
                                                 {"员工号", payloadText(employeeNumber(query.doctor))}});
}

std::string dischargeHeaders() { return businessHeaders(kDoctorListPage); }

std::string sexText(std::string_view sexCode)
{
    if (sexCode == "1") return "男";
    if (sexCode == "2") return "女";
    if (sexCode == "3") return "未知";
    return {};
}

std::string birthdayText(std::string_view milliseconds)
{
    DateTime moment;
    if (!parseDateTime(timestampText(milliseconds), moment)) return {};
    return formatDate("yy-mm-dd", moment);
}

std::vector<DischargeRow> dischargeRows(std::string_view answer)
{
    std::vector<DischargeRow> rows;
    for (const std::string& text : rowTexts(rowsFirst(answer))) {
        ScriptObject row;
        if (!row.parse(text)) continue;
        // Every row is sized to DischargeColumnCount, so the reconciliation column exists and
        // stays empty until reconcile marks it.
        DischargeRow cells(DischargeColumnCount);
        cells[ColName] = row.getText("PATIENTNAME");
        cells[ColSex] = sexText(row.getText("SEXCODE"));
        cells[ColAge] = row.getText("AGE");
        cells[ColPayKind] = row.getText("PAYKINDNAME");
        cells[ColDiagnosis] = row.getText("CLINICDIAGNOSE");
        cells[ColTotal] = row.getText("TOTCOST");
        cells[ColBirthday] = birthdayText(row.getText("BIRTHDAY"));
        cells[ColAdmitted] = row.getText("INDATE_FMT");
        cells[ColDischarged] = row.getText("OUT_DATE_FMT");
        rows.push_back(std::move(cells));
    }
    return rows;
}

std::vector<DischargeRow> runDischargeStatistics(HisSession& session, const DischargeQuery& query,
                                                 const net::CancelToken* cancel)
{
    // The answer text goes to dischargeRows as it is; rows that cannot be parsed are dropped
    // there.
    const std::string answer = businessRequest(session, submitUrl("REQ-ZA-M-001-00", kDischargeMenuId, session.account()),
                                               dischargePayload(query), dischargeHeaders(), cancel);
    return dischargeRows(answer);
}

std::vector<bool> reconcile(std::vector<DischargeRow>& rows, const CompensationPairs& pairs)
{
    std::vector<bool> keep;
    keep.reserve(rows.size());
    for (DischargeRow& row : rows) {
        // The resize guarantees ColReconciled exists even for rows read from elsewhere with fewer
        // cells.
        row.resize(DischargeColumnCount);
        for (const auto& [name, total] : pairs) {
            // Both texts must match exactly, so a pair with total "120.50" does not mark a row
            // whose total is "120.5"; only the first matching pair is needed.
            if (row[ColName] == name && row[ColTotal] == total) {
                row[ColReconciled] = kReconciledMark;
                break;
            }
        }
        // A row marked by an earlier call still counts as kept even when no pair of this call
        // matches it.
        keep.push_back(row[ColReconciled] == kReconciledMark);
    }
    return keep;
}

} // namespace ostrel
