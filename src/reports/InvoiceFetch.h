#pragma once
// Fetching a month of invoices from the HIS: one request (outpatient) or two (inpatient) per
// business serial number, several serials in flight at once, rows handed over strictly in serial
// order.  Nothing here touches a window: the report windows run fetchSerials on a worker and
// receive its rows, its progress and its skip question through the hooks.
#include "core/HisSession.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

namespace net { class CancelToken; }

using ReportRow = std::vector<std::string>;

inline constexpr int kInpatientColumns = 23;
inline constexpr int kOutpatientColumns = 8;

// A serial box's text as a decimal integer of 64 bits: leading blanks skipped, the digits up to
// the first other character; no number (or one out of range) gives 0.  "0001005" gives 1005.
std::int64_t serialNumber(std::string_view text);

// What "获取数据" makes of the two serial boxes: nothing when either is empty, a refusal when
// the first serial is past the last, else a fetch of `count` serials from `start` to `end`.
struct FetchRange {
    enum class Verdict { Nothing, StartAfterEnd, Fetch };
    Verdict verdict = Verdict::Nothing;
    std::int64_t start = 0;
    std::int64_t end = 0;
    std::uint64_t count = 0;
};
FetchRange fetchRange(std::string_view first, std::string_view last);

// Whole days between two date-time texts, the fraction rounded half away from zero, as text;
// "0" when either is not a date.
std::string daysInHospital(std::string_view admitted, std::string_view discharged);
// The operation day of a milliseconds text as month "." day in local time ("3.15"); empty when the
// text is not a number.
std::string operationDay(std::string_view milliseconds);

// The pay kind a position of the category list keeps: 0 "全部" keeps every invoice; 1 to 4 keep
// the pay kinds "自费", "农合" (the list says "城乡"), "医保", "其他"; any other position keeps none.
bool payKindKept(int position, std::string_view payKind);

// The answer for one serial: failed (no invoice row: the skip question) or a row to add (none when
// the category filter leaves the invoice out).  Column 0 stays empty: the list numbers its rows.
struct InvoiceAnswer {
    bool failed = false;
    std::optional<ReportRow> row;
};

// The requests of the two reports, with the addresses and headers made once per fetch (the HIS
// base from the installation settings, the account of the session).  Safe to use from several
// threads at once.
class InvoiceClient {
public:
    explicit InvoiceClient(HisSession& session);
    // Inpatient: the invoice by serial (REQ-ZA-M-044-00), then its details by invoice id
    // (REQ-ZB-Q-011-01).
    InvoiceAnswer inpatient(std::int64_t serial, int categoryPosition, const net::CancelToken* cancel = nullptr) const;
    // Outpatient: the invoice by serial (REQ-ZA-M-013-00).
    InvoiceAnswer outpatient(std::int64_t serial, const net::CancelToken* cancel = nullptr) const;

private:
    HisSession& m_session;
    std::string m_invoiceUrl, m_detailUrl, m_outpatientUrl;
    std::string m_inpatientHeaders, m_outpatientHeaders;
};

// The rows an answer pair gives (the request halves above, for tests and tools).
InvoiceAnswer inpatientRowFromAnswers(std::int64_t serial, std::string_view invoiceAnswer,
                                      std::string_view detailAnswer, int categoryPosition);
InvoiceAnswer outpatientRowFromAnswer(std::int64_t serial, std::string_view invoiceAnswer);

enum class FetchEnd {
    Completed,   // every serial from start to end was done
    Stopped,     // the user declined to skip a failed serial, or the fetch was stopped
};

struct FetchHooks {
    // Each row, in serial order, on the thread that runs fetchSerials.
    std::function<void(ReportRow&&)> addRow;
    // After each serial, in order: how many serials are done.
    std::function<void(std::uint64_t done)> progress;
    // A serial whose invoice could not be read, when its turn comes: true skips it, false stops
    // the fetch (no later serial's row is handed over; the requests in flight are abandoned).
    std::function<bool(std::int64_t serial)> skipFailed;
};

using FetchOne = std::function<InvoiceAnswer(std::int64_t serial, const net::CancelToken& cancel)>;

// Fetches every serial from `start` to `end` (start <= end) with up to `inFlight` requests at a
// time.  A stop requested through `stop` aborts the transfers in flight and ends the fetch.
FetchEnd fetchSerials(std::int64_t start, std::int64_t end, int inFlight, std::stop_token stop, const FetchOne& fetchOne,
                      const FetchHooks& hooks);

} // namespace ostrel
