// The month's fetch as the clerk waits for it: 500 inpatient invoices (two requests each) against
// the HIS simulator with 50 ms per answer, first one invoice at a time, then with the installation's
// window of requests in flight.  Both runs must give the same rows in the same order.
//   bench_report_fetch [invoices=500] [latency-ms=50] [window=8]
// Measure an optimised build (a sanitizer build spends most of its time in its allocator):
//   cmake --preset release && cmake --build build/release --target bench_report_fetch
//   build/release/bench/reports/bench_report_fetch
#include "reports/InvoiceFetch.h"

#include "HisSimulator.h"
#include "InvoiceMonth.h"
#include "core/AppState.h"
#include "core/Settings.h"
#include "core/SettingsFile.h"
#include "his/HisLogin.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

using namespace ostrel;

namespace {

struct Run {
    std::vector<ReportRow> rows;
    double seconds = 0;
};

Run fetchMonth(std::int64_t first, std::int64_t last, int window)
{
    Run run;
    InvoiceClient client(appState().his);
    FetchHooks hooks;
    hooks.addRow = [&](ReportRow&& row) { run.rows.push_back(std::move(row)); };
    hooks.skipFailed = [](std::int64_t) { return true; };
    const auto start = std::chrono::steady_clock::now();
    fetchSerials(first, last, window, {},
                 [&](std::int64_t serial, const net::CancelToken& cancel) { return client.inpatient(serial, 0, &cancel); },
                 hooks);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return run;
}

} // namespace

int main(int argc, char** argv)
{
    const int invoices = argc > 1 ? std::atoi(argv[1]) : 500;
    const int latency = argc > 2 ? std::atoi(argv[2]) : 50;
    const int window = argc > 3 ? std::atoi(argv[3]) : 8;

    std::string folder = (std::filesystem::temp_directory_path() / "ostrel-report-bench-XXXXXX").string();
    if (!mkdtemp(folder.data())) return 1;
    setRunFolder(folder);
    sim::HisSimulator his;
    if (!his.startOnFreeAddress()) {
        std::fprintf(stderr, "bench_report_fetch: the simulator cannot start\n");
        return 1;
    }
    writeSetting(setting::HisHost, his.address());
    if (!networkLogin(appState().his, "doctor01", "his-pass-01").ok) {
        std::fprintf(stderr, "bench_report_fetch: login failed\n");
        return 1;
    }
    his.setLatency(latency);
    const std::int64_t first = sim::kInpatientFirstSerial, last = first + invoices - 1;

    const Run one = fetchMonth(first, last, 1);
    const Run many = fetchMonth(first, last, window);
    his.stop();
    std::filesystem::remove_all(folder);

    const bool same = one.rows == many.rows;
    std::printf("invoices %d (serials %lld..%lld), latency %d ms, rows %zu\n", invoices, static_cast<long long>(first),
                static_cast<long long>(last), latency, one.rows.size());
    std::printf("window 1: %.2f s\n", one.seconds);
    std::printf("window %d: %.2f s\n", window, many.seconds);
    std::printf("ratio: %.2fx (target >= 6x)\n", one.seconds / many.seconds);
    std::printf("rows identical and in the same order: %s\n", same ? "yes" : "NO");
    return same ? 0 : 1;
}
