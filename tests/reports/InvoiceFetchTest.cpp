// The invoice fetch against the HIS simulator: rows in serial order whatever the window, the skip
// question at a failed serial, the category filter, and the reading of the answers.
#include "reports/InvoiceFetch.h"

#include "ReportSimulator.h"
#include "ReportsTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <numeric>

namespace ostrel {
namespace {

// Collects everything the hooks of one fetch hand out, in the order they arrive.
struct FetchRun {
    std::vector<ReportRow> rows;
    std::vector<std::int64_t> asked;   // serials the skip question was asked for
    std::vector<std::uint64_t> progress;
    // Replaced by fetchSerials' return value in every fetch; Stopped is only the starting value.
    FetchEnd end = FetchEnd::Stopped;
};

class InvoiceFetchTest : public ::testing::Test {
protected:
    // ASSERT in SetUp stops the test when the simulator does not start.
    void SetUp() override
    {
        his = test::startReportSimulator();
        ASSERT_TRUE(his);
    }

    // Fetches with `window` in flight; the skip question takes the answers queued (then Yes).
    FetchRun fetch(std::int64_t start, std::int64_t end, int window, bool inpatient = true, int category = 0,
                   std::deque<bool> answers = {}, std::stop_token stop = {})
    {
        FetchRun run;
        InvoiceClient client(appState().his);
        FetchHooks hooks;
        hooks.addRow = [&](ReportRow&& row) { run.rows.push_back(std::move(row)); };
        hooks.progress = [&](std::uint64_t done) { run.progress.push_back(done); };
        hooks.skipFailed = [&](std::int64_t serial) {
            run.asked.push_back(serial);
            if (answers.empty()) return true;
            const bool yes = answers.front();
            answers.pop_front();
            return yes;
        };
        run.end = fetchSerials(
            start, end, window, stop,
            [&](std::int64_t serial, const net::CancelToken& cancel) {
                // The inpatient request takes the category filter; the outpatient request has
                // none.
                return inpatient ? client.inpatient(serial, category, &cancel) : client.outpatient(serial, &cancel);
            },
            hooks);
        return run;
    }

    test::TempRunFolder run;
    std::unique_ptr<sim::HisSimulator> his;
};

TEST(InvoiceRules, SerialNumbersDaysAndPayKinds)
{
    // Leading zeros and spaces are skipped, reading stops at the first non-digit, and text with no
    // digits gives 0. Values past 2^32 and 2^53 stay exact, while a number beyond the 64-bit range
    // gives 0.
    const std::pair<const char*, std::int64_t> serials[] = {
        {"0001005", 1005}, {"1005", 1005}, {"  42", 42}, {"", 0}, {"abc", 0}, {"12ab", 12},
        {"9007199254740993", 9007199254740993LL}, {"4294967297", 4294967297LL}, {"99999999999999999999", 0}};
    for (const auto& [text, value] : serials) EXPECT_EQ(serialNumber(text), value) << text;

    struct Stay {
        const char *in, *out, *days;
    };
    // Days are rounded from the hours: 10:00 to 09:00 four days later is 3 days 23 hours, which
    // gives 4. 36 hours gives 2. 12 hours gives 1, but 11 h 59 gives 0. A missing time gives 0.
    const Stay stays[] = {{"2018-03-01 10:00:00", "2018-03-05 09:00:00", "4"},
                          {"2018-03-01 08:00:00", "2018-03-02 20:00:00", "2"},
                          {"2018-03-01 08:00:00", "2018-03-01 20:00:00", "1"},   // half a day rounds up
                          {"2018-03-01 08:00:00", "2018-03-01 19:59:00", "0"},
                          {"", "", "0"},
                          {"2018-03-01 08:00:00", "", "0"}};
    for (const Stay& s : stays) EXPECT_EQ(daysInHospital(s.in, s.out), s.days) << s.in << " / " << s.out;

    // Category 0 keeps any pay kind and 2 keeps exactly "农合". Kinds 1 and 4 are kept for their own
    // texts, and 5 and −1 keep nothing here.
    EXPECT_TRUE(payKindKept(0, ""));
    EXPECT_TRUE(payKindKept(2, "农合"));
    EXPECT_FALSE(payKindKept(2, "新农合"));
    EXPECT_TRUE(payKindKept(1, "自费"));
    EXPECT_TRUE(payKindKept(4, "其他"));
    EXPECT_FALSE(payKindKept(5, "其他"));
    EXPECT_FALSE(payKindKept(-1, "自费"));
}

TEST(InvoiceRules, TheSerialBoxesDecideWhatAFetchDoes)
{
    using V = FetchRange::Verdict;
    struct Case {
        const char *first, *last;
        V verdict;
        std::int64_t start, end;
        std::uint64_t count;
    };
    // The count is end − start + 1 when a fetch goes ahead: 30030 − 30001 + 1 = 30, and "abc" read
    // as 0 gives 0..2 = 3. An empty box gives Nothing before any number is read.
    const Case cases[] = {
        {"", "30030", V::Nothing, 0, 0, 0},
        {"30001", "", V::Nothing, 0, 0, 0},
        {"1005", "1003", V::StartAfterEnd, 1005, 1003, 0},
        {"00030001", "30030", V::Fetch, 30001, 30030, 30},
        {"7", "7", V::Fetch, 7, 7, 1},
        {"abc", "2", V::Fetch, 0, 2, 3},   // a box that is no number reads 0
        {"5", "x", V::StartAfterEnd, 5, 0, 0},
    };
    for (const Case& c : cases) {
        const FetchRange range = fetchRange(c.first, c.last);
        EXPECT_EQ(range.verdict, c.verdict) << c.first << "-" << c.last;
        if (c.verdict == V::Nothing) continue;
        EXPECT_EQ(range.start, c.start) << c.first;
        EXPECT_EQ(range.end, c.end) << c.last;
        EXPECT_EQ(range.count, c.count) << c.first << "-" << c.last;
    }
}

TEST_F(InvoiceFetchTest, ReadsTheInvoiceAndItsDetails)
{
    // The shipped fixture's invoice 20001: in 2018-05-20 10:00, out 05-28 09:00, operated 05-28 09:30 China time.
    const FetchRun got = fetch(20001, 20001, 8);
    ASSERT_EQ(got.end, FetchEnd::Completed);
    ASSERT_EQ(got.rows.size(), 1u);
    // 23 cells: the discharge day as month.day, the name, 8 days, the cost columns, the total in
    // cell 18 and the serial in cell 22.
    const ReportRow expected{"", "5.28", "张建国", "8", "1200.5", "80", "160", "90", "420", "300", "120", "0",
                             "560", "45.3", "0", "0", "550", "34", "3560.8", "", "", "", "20001"};
    EXPECT_EQ(got.rows[0], expected);
    const auto requests = his->requests();
    // One invoice request, then one detail request keyed by the invoice id from the first answer.
    ASSERT_EQ(requests.size(), 2u) << "equal serials: exactly one invoice";
    EXPECT_EQ(requests[0].query("BUSINESS_REQUEST_ID"), "REQ-ZA-M-044-00");
    EXPECT_EQ(requests[0].query("method"), "execute");
    EXPECT_NE(requests[0].body.find(R"(parameters:{"invoiceNo":"20001"})"), std::string::npos) << requests[0].body;
    EXPECT_EQ(requests[1].query("BUSINESS_REQUEST_ID"), "REQ-ZB-Q-011-01");
    EXPECT_NE(requests[1].body.find(R"(parameters:{"invoiceid":"INV20001"})"), std::string::npos) << requests[1].body;
    for (const auto& r : requests) {
        EXPECT_EQ(r.header("Referer"), his->base() + "/chss/si/pages/ips/balance/reprint.jsp?but=print&inDate");
        EXPECT_EQ(r.header("ajaxrequest"), "true");
    }
}

TEST_F(InvoiceFetchTest, AWindowOfEightGivesTheRowsOfAWindowOfOneInSerialOrder)
{
    // 30001..30060 hold the failed serials 30018 and 30059; the detail of 30150 is not among them.
    const FetchRun one = fetch(30001, 30060, 1);
    const FetchRun eight = fetch(30001, 30060, 8);
    ASSERT_EQ(one.end, FetchEnd::Completed);
    ASSERT_EQ(eight.end, FetchEnd::Completed);
    EXPECT_EQ(eight.rows, one.rows);
    // 60 serials minus the two failed ones; each skip is asked about once and answered Yes.
    EXPECT_EQ(eight.rows.size(), 58u);
    EXPECT_EQ(eight.asked, (std::vector<std::int64_t>{30018, 30059}));
    for (std::size_t i = 1; i < eight.rows.size(); ++i)
        EXPECT_LT(std::stoll(eight.rows[i - 1][22]), std::stoll(eight.rows[i][22]));
    // Progress is reported once per serial, whether it became a row or was skipped.
    ASSERT_EQ(eight.progress.size(), 60u) << "every serial counts, a skipped one too";
    EXPECT_EQ(eight.progress.back(), 60u);
}

TEST_F(InvoiceFetchTest, NoAtAFailedSerialHandsOverNoLaterRow)
{
    // The 20 ms latency keeps eight requests in flight when the question at 30018 is answered No.
    his->setLatency(20);
    const FetchRun got = fetch(30001, 30100, 8, true, 0, {false});
    EXPECT_EQ(got.end, FetchEnd::Stopped);
    EXPECT_EQ(got.asked, std::vector<std::int64_t>{30018});
    // Only 30001..30017 are handed over; rows already fetched past 30018 are dropped.
    ASSERT_EQ(got.rows.size(), 17u);
    EXPECT_EQ(got.rows.back()[22], "30017");
    EXPECT_EQ(got.progress.back(), 17u);
    // The requests in flight were abandoned: far fewer than the 100 invoices were asked for.
    EXPECT_LT(his->requests().size(), 2u * 40);
}

TEST_F(InvoiceFetchTest, CategoryFilterAndAMissingDetailAnswer)
{
    const FetchRun all = fetch(30141, 30160, 8, true, 0);
    const FetchRun rural = fetch(30141, 30160, 8, true, 2);
    ASSERT_EQ(all.end, FetchEnd::Completed);
    std::vector<std::string> expected;
    for (const ReportRow& row : all.rows) {
        // The expected rows are those of the unfiltered run whose serial the simulator gives the
        // 农合 pay kind.
        if (test::monthPayKind(std::stoll(row[22])) == "农合") expected.push_back(row[22]);
        if (row[22] == "30150") {
            EXPECT_EQ(row[4], "") << "no detail answer: empty cost columns";
            EXPECT_EQ(row[17], "");
            EXPECT_FALSE(row[18].empty()) << "the invoice's own total stays";
        }
    }
    std::vector<std::string> kept;
    for (const ReportRow& row : rural.rows) kept.push_back(row[22]);
    EXPECT_EQ(kept, expected);
    EXPECT_FALSE(kept.empty());
    EXPECT_LT(kept.size(), all.rows.size());
    EXPECT_EQ(std::count(kept.begin(), kept.end(), "30150"), 0) << "no detail answer, no pay kind: filtered out";
}

TEST_F(InvoiceFetchTest, OutpatientRowsAndAStopThatAbortsTheTransfers)
{
    const FetchRun got = fetch(60001, 60015, 8, false);
    ASSERT_EQ(got.end, FetchEnd::Completed);
    // 60012 fails and is skipped, leaving 14 of 15 rows.
    EXPECT_EQ(got.asked, std::vector<std::int64_t>{60012});
    ASSERT_EQ(got.rows.size(), 14u);
    const ReportRow& first = got.rows.front();
    EXPECT_EQ(first.size(), 8u);
    EXPECT_EQ(first[1], "11.1");
    EXPECT_EQ(first[2], "MZ0000060001");
    EXPECT_EQ(first[5], " ");
    EXPECT_EQ(first[6], " ");
    EXPECT_EQ(first[7], "60001");
    const auto requests = his->requests();
    EXPECT_EQ(requests.front().query("BUSINESS_REQUEST_ID"), "REQ-ZA-M-013-00");
    EXPECT_EQ(requests.front().query("method"), "submit");
    EXPECT_EQ(requests.front().query("browserUser"), "doctor01");

    // A latency no test waits out: only the stop can end this fetch.
    his->setLatency(600000);
    his->clearLog();
    std::stop_source stop;
    std::jthread stopper([&] {
        his->waitForRequests(8, 60000);
        stop.request_stop();
    });
    const FetchRun stopped = fetch(60001, 60400, 8, false, 0, {}, stop.get_token());
    EXPECT_EQ(stopped.end, FetchEnd::Stopped);
    EXPECT_TRUE(stopped.rows.empty());
    // Exactly eight requests shows the window caps what is in flight and that the stop starts
    // nothing new.
    EXPECT_EQ(his->requests().size(), 8u) << "eight in flight, no more";
}

TEST_F(InvoiceFetchTest, ServerFaultsLoseAndDuplicateNoSerial)
{
    const FetchRun clean = fetch(30001, 30020, 8);
    ASSERT_EQ(clean.end, FetchEnd::Completed);
    std::map<std::string, ReportRow> cleanRows;
    for (const ReportRow& row : clean.rows) cleanRows[row[22]] = row;

    // A stalled answer is held for 1500 ms before it arrives.
    his->setStallTime(1500);
    const std::pair<const char*, sim::Fault> faults[] = {
        {"dropped connection", sim::Fault::DropConnection}, {"error status", sim::Fault::ErrorStatus},
        {"garbage", sim::Fault::Garbage},                   {"dropped mid-answer", sim::Fault::DropMidAnswer},
        {"truncated GBK", sim::Fault::TruncatedGbk},        {"stall", sim::Fault::Stall}};
    for (const auto& [name, fault] : faults) {
        SCOPED_TRACE(name);
        his->clearFaults();
        // Faults hit the first four requests whatever their serials, so invoice or detail requests
        // may fail.
        his->setFault(fault, "", 4);   // the first four requests, whichever serials they belong to
        const FetchRun got = fetch(30001, 30020, 8);
        ASSERT_EQ(got.end, FetchEnd::Completed);
        // Every serial ends up exactly once: as a row, or as a skipped serial after the question.
        std::vector<std::int64_t> seen;
        for (const ReportRow& row : got.rows) seen.push_back(std::stoll(row[22]));
        EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
        seen.insert(seen.end(), got.asked.begin(), got.asked.end());
        std::sort(seen.begin(), seen.end());
        std::vector<std::int64_t> all(20);
        std::iota(all.begin(), all.end(), 30001);
        EXPECT_EQ(seen, all);
        // 30018 fails anyway, and each faulted invoice can add at most one more question.
        EXPECT_LE(got.asked.size(), 1u + 4u) << "only the faulted invoices and 30018 are asked about";
        // A row is the invoice as the clean run read it; a faulted detail answer leaves its costs empty.
        for (const ReportRow& row : got.rows) {
            const ReportRow& expected = cleanRows[row[22]];
            // A faulted detail request keeps the name and total but leaves the cost columns empty.
            EXPECT_TRUE(row == expected || (row[2] == expected[2] && row[18] == expected[18] && row[4].empty()))
                << "serial " << row[22];
        }
        if (fault == sim::Fault::Stall) EXPECT_EQ(got.rows, clean.rows) << "a slow answer is only slow";
        else EXPECT_TRUE(got.asked.size() > 1 || got.rows != clean.rows) << "the fault reached the fetch";
    }
}

} // namespace
} // namespace ostrel
