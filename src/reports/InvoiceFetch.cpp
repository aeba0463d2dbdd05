/*
 * Turns the two serial boxes into a fetch range, asks the HIS for each serial's invoice (and, for
 * inpatients, its cost details), turns the answer texts into report rows and drives a whole run
 * through runInOrder. InvoiceClient builds its URLs and headers once; its two methods send the
 * requests and pass the raw answers to the row functions, which do no I/O. fetchSerials owns
 * ordering, skipping and stopping; the per-serial work arrives as a FetchOne.
 */
#include "reports/InvoiceFetch.h"

#include "core/OrderedRun.h"
#include "core/TimeFormat.h"
#include "core/net/Curl.h"
#include "his/BusinessRequest.h"
#include "his/ScriptObject.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace ostrel {

std::int64_t serialNumber(std::string_view text)
{
    // strtoll needs a NUL-terminated string, hence the copy; errno is cleared first because
    // strtoll sets it only on overflow.
    const std::string s(text);
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(s.c_str(), &end, 10);
    // end at the start means no digits were read ("" or "abc"), which gives 0 like an overflow;
    // "12x" gives 12.
    if (end == s.c_str() || errno == ERANGE) return 0;
    return value;
}

FetchRange fetchRange(std::string_view first, std::string_view last)
{
    FetchRange range;
    if (first.empty() || last.empty()) return range;
    range.start = serialNumber(first);
    range.end = serialNumber(last);
    // Unparsable text counts as 0, so boxes "abc" and "5" fetch serials 0 to 5.
    if (range.start > range.end) {
        range.verdict = FetchRange::Verdict::StartAfterEnd;
        return range;
    }
    range.verdict = FetchRange::Verdict::Fetch;
    // The span is taken in unsigned 64-bit arithmetic; 1001 to 1005 gives 1005 - 1001 + 1 = 5, and
    // -5 to 5 gives 11.
    range.count = static_cast<std::uint64_t>(range.end) - static_cast<std::uint64_t>(range.start) + 1;
    return range;
}

std::string daysInHospital(std::string_view admitted, std::string_view discharged)
{
    DateTime in, out;
    if (!parseDateTime(admitted, in) || !parseDateTime(discharged, out)) return "0";
    // Admitted at 08:00 and discharged at 20:00 two days later is 2.5 days, which lround makes
    // "3"; a discharge before the admission gives a negative count.
    const double days = static_cast<double>(civilSeconds(out) - civilSeconds(in)) / 86400.0;
    return std::to_string(std::lround(days));
}

std::string operationDay(std::string_view milliseconds)
{
    DateTime when;
    if (!parseDateTime(timestampText(milliseconds), when)) return {};
    return formatDate("mm.dd", when);
}

bool payKindKept(int position, std::string_view payKind)
{
    static const char* const kinds[] = {"自费", "农合", "医保", "其他"};
    // Position p from 1 to 4 compares against kinds[p - 1] byte for byte, so position 3 keeps only
    // the third kind.
    if (position == 0) return true;
    if (position < 1 || position > 4) return false;
    return payKind == kinds[position - 1];
}

namespace {

constexpr const char* kInpatientPage = "/chss/si/pages/ips/balance/reprint.jsp?but=print&inDate";
constexpr const char* kOutpatientPage = "/chss/si/pages/opb/reprint/reprint.jsp?but=print";
// Detail fields in the order they fill report columns 4 to 17.
const char* const kCostFields[] = {"XIYAO", "ZHONGCHENGYAO", "CHUANGFEI", "ZHENLIAO", "JIANCHA",
                                   "ZHILIAO", "HULI", "SHOUSHU", "HUAYAN", "CAILIAO",
                                   "SHUXUE", "ZHONGCAOYAO", "JIANYAO", "QITA"};

std::string parameterCall(const char* key, std::string_view value)
{
    // The value is passed through payloadText but the key is inserted as given.
    return std::string(R"({header:{"code":0,"message":{"title":"","detail":""}},body:{dataStores:{},parameters:{")") + key +
           "\":\"" + payloadText(value) + "\"}}}";
}

// The text between the first `start` and the first `end` after it; empty when either is missing.
std::string firstBetween(std::string_view text, std::string_view start, std::string_view end)
{
    const auto at = text.find(start);
    if (at == std::string_view::npos) return {};
    const auto from = at + start.size();
    // The end is searched only after the start marker: "a[x]b]" between "[" and "]" gives "x".
    const auto to = text.find(end, from);
    return to == std::string_view::npos ? std::string() : std::string(text.substr(from, to - from));
}

// The text between the last `start` and the last `end`; empty when either is missing.
std::string lastBetween(std::string_view text, std::string_view start, std::string_view end)
{
    const auto at = text.rfind(start);
    const auto to = text.rfind(end);
    // Both searches run from the back independently; for "[a][b]" with "[" and "]" this gives "b",
    // and an end lying inside or before the last start gives empty.
    if (at == std::string_view::npos || to == std::string_view::npos || to < at + start.size()) return {};
    return std::string(text.substr(at + start.size(), to - at - start.size()));
}

// The fields of one row text: the row is parsed once and every field read from it, which reads
// exactly as a fresh reader per field would.
class RowFields {
public:
    // m_reader is declared before m_ok, so it is constructed before parse runs in m_ok's
    // initialiser; after a failed parse every field reads empty.
    explicit RowFields(std::string_view row) : m_ok(m_reader.parse(row)) {}
    std::string operator()(std::string_view column) const { return m_ok ? m_reader.getText(column) : std::string(); }

private:
    ScriptObject m_reader;
    bool m_ok;
};

} // namespace

InvoiceAnswer inpatientRowFromAnswers(std::int64_t serial, std::string_view invoiceAnswer,
                                      std::string_view detailAnswer, int categoryPosition)
{
    InvoiceAnswer result;
    const std::string invoice = firstRow(invoiceAnswer);
    // No first invoice row marks the serial failed, whatever the detail answer holds.
    if (invoice.empty()) {
        result.failed = true;
        return result;
    }
    // Costs come from the first primary block and the pay kind from the last one, whose closing
    // marker has one more brace.
    const RowFields costs(firstBetween(detailAnswer, "{primary:[", "]}}"));
    const std::string payKind = RowFields(lastBetween(detailAnswer, "{primary:[", "]}}}"))("PAYKINDNAME");
    // A filtered-out invoice is neither failed nor given a row, so fetchSerials counts it done and
    // adds nothing.
    if (!payKindKept(categoryPosition, payKind)) return result;
    const RowFields field(invoice);
    // Columns 19 to 21 stay empty until an import fills them.
    ReportRow row(kInpatientColumns);
    row[1] = operationDay(field("IPS_INVOICEINFO_OPERTIME"));
    row[2] = field("IPS_INVOICEINFO_NAME");
    row[3] = daysInHospital(field("IPS_INVOICEINFO_INDATE"), field("IPS_INVOICEINFO_OUTDATE"));
    for (int i = 0; i < 14; ++i) row[4 + i] = costs(kCostFields[i]);
    row[18] = field("IPS_INVOICEINFO_TOTCOST");
    // The serial goes back as plain decimal, without any leading zeros the box held.
    row[22] = std::to_string(serial);
    result.row = std::move(row);
    return result;
}

InvoiceAnswer outpatientRowFromAnswer(std::int64_t serial, std::string_view invoiceAnswer)
{
    InvoiceAnswer result;
    const std::string invoice = firstRow(invoiceAnswer);
    if (invoice.empty()) {
        result.failed = true;
        return result;
    }
    const RowFields field(invoice);
    // Column 0 is left for the list's number and columns 5 and 6 hold a single space until an
    // import.
    result.row = ReportRow{std::string(),
                           operationDay(field("OPB_INVOICEINFO_OPERTIME")),
                           field("OPB_INVOICEINFO_PATIENTNO"),
                           field("OPB_INVOICEINFO_NAME"),
                           field("OPB_INVOICEINFO_TOTCOST"),
                           " ",
                           " ",
                           std::to_string(serial)};
    return result;
}

InvoiceClient::InvoiceClient(HisSession& session)
    : m_session(session),
      m_invoiceUrl(executeUrl("REQ-ZA-M-044-00")),
      m_detailUrl(submitUrl("REQ-ZB-Q-011-01", "", session.account())),
      m_outpatientUrl(submitUrl("REQ-ZA-M-013-00", "", session.account())),
      m_inpatientHeaders(businessHeaders(kInpatientPage, false)),
      m_outpatientHeaders(businessHeaders(kOutpatientPage, false))
{
}

InvoiceAnswer InvoiceClient::inpatient(std::int64_t serial, int categoryPosition, const net::CancelToken* cancel) const
{
    const std::string invoiceAnswer =
        businessRequest(m_session, m_invoiceUrl, parameterCall("invoiceNo", std::to_string(serial)), m_inpatientHeaders, cancel);
    const std::string invoice = firstRow(invoiceAnswer);
    // With no invoice row the detail request is skipped and the empty detail yields a failed
    // answer.
    if (invoice.empty()) return inpatientRowFromAnswers(serial, invoiceAnswer, {}, categoryPosition);
    const std::string detail = businessRequest(m_session, m_detailUrl,
                                               parameterCall("invoiceid", rowField(invoice, "IPS_INVOICEINFO_INVOICEID")),
                                               m_inpatientHeaders, cancel);
    return inpatientRowFromAnswers(serial, invoiceAnswer, detail, categoryPosition);
}

InvoiceAnswer InvoiceClient::outpatient(std::int64_t serial, const net::CancelToken* cancel) const
{
    return outpatientRowFromAnswer(
        serial, businessRequest(m_session, m_outpatientUrl, parameterCall("invoiceNo", std::to_string(serial)),
                                m_outpatientHeaders, cancel));
}

FetchEnd fetchSerials(std::int64_t start, std::int64_t end, int inFlight, std::stop_token stop, const FetchOne& fetchOne,
                      const FetchHooks& hooks)
{
    // An empty range completes at once without calling any hook.
    if (start > end) return FetchEnd::Completed;
    const std::size_t window = static_cast<std::size_t>(inFlight < 1 ? 1 : inFlight);
    // Slot i is serial start + i; 1001 to 1005 gives 5 slots.
    const std::size_t count = static_cast<std::size_t>(static_cast<std::uint64_t>(end) - static_cast<std::uint64_t>(start)) + 1;
    std::uint64_t done = 0;
    bool declined = false;
    const std::size_t consumed = runInOrder<InvoiceAnswer>(
        count, window, stop,
        [&](std::size_t i, std::stop_token token) {
            net::StopCancelToken cancel(token);
            // A slot that begins after a stop returns an empty answer without sending a request.
            if (token.stop_requested()) return InvoiceAnswer{};
            return fetchOne(start + static_cast<std::int64_t>(i), cancel);
        },
        [&](std::size_t i, InvoiceAnswer&& answer) {
            const std::int64_t serial = start + static_cast<std::int64_t>(i);
            // A failure stops the run unless a skipFailed hook exists and returns true.
            if (answer.failed && !(hooks.skipFailed && hooks.skipFailed(serial))) {
                declined = true;
                return false;
            }
            // A skipped failure or a filtered invoice has no row but still counts toward progress.
            if (answer.row && hooks.addRow) hooks.addRow(std::move(*answer.row));
            ++done;
            if (hooks.progress) hooks.progress(done);
            return true;
        });
    // Completed requires every slot consumed, no decline and no stop, so a stop arriving after the
    // last slot still reports Stopped.
    return declined || consumed < count || stop.stop_requested() ? FetchEnd::Stopped : FetchEnd::Completed;
}

} // namespace ostrel
