// The check after a compensation import, as the clerk waits for it: a county sheet of 5,000 rows
// against an inpatient report of 1,000 rows, with exact matches, near misses (1234.50 against
// 1234.5, a trailing space, a full-width letter), report rows without compensation and sheet rows
// of other hospitals.  Beside it, the import's merge of the same rows (one pass over the sheet
// per report row), which the check must not cost more than.  Target: the check under 50 ms.
//   bench_compensation_check [--benchmark_...]
// Measure an optimised build (a sanitizer build spends most of its time in its allocator):
//   cmake --preset release && cmake --build build/release --target bench_compensation_check
//   build/release/bench/compensation/bench_compensation_check
#include "core/CompensationCheck.h"
#include "office/CompensationImport.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace {

constexpr int kSheetRows = 5000;
constexpr int kReportRows = 1000;

struct Month {
    ostrel::ImportTable sheet;
    ostrel::SheetNotes notes;
    ostrel::ReportRows report;
};

std::string patient(int i) { return "患者" + std::to_string(i); }

Month month()
{
    Month m;
    for (int i = 0; i < kSheetRows; ++i) {
        const std::string total = std::to_string(1000 + i % 3000) + "." + std::to_string(1 + i % 9);
        m.sheet.push_back({patient(i), total, "500", std::to_string(500 + i % 3000) + "." + std::to_string(1 + i % 9)});
        m.notes.sheetRows.push_back(i + 3);
    }
    // Report row r is sheet row 5 r: every tenth a near miss, every twentieth not on the sheet.
    for (int r = 0; r < kReportRows; ++r) {
        const int i = r * 5;
        std::vector<std::string> row(23);
        row[0] = std::to_string(r + 1);
        row[2] = patient(i);
        row[18] = m.sheet[static_cast<std::size_t>(i)].total;
        if (r % 10 == 3) row[18] += "0";
        if (r % 10 == 7) row[2] += " ";
        if (r % 20 == 11) row[2] = "未补偿" + std::to_string(r);
        m.report.push_back(std::move(row));
    }
    return m;
}

const Month& data()
{
    static const Month m = month();
    return m;
}

void checkMonth(benchmark::State& state)
{
    const Month& m = data();
    for (auto _ : state) {
        ostrel::CheckResult result = ostrel::checkCompensation(
            m.report, ostrel::compensationReportColumns(ostrel::CompensationKind::Inpatient), m.sheet, m.notes);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(checkMonth)->Unit(benchmark::kMillisecond);

void mergeMonth(benchmark::State& state)
{
    const Month& m = data();
    for (auto _ : state) {
        ostrel::ReportRows rows = m.report;
        benchmark::DoNotOptimize(ostrel::mergeCompensation(ostrel::CompensationKind::Inpatient, rows, m.sheet));
    }
}
BENCHMARK(mergeMonth)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // One check as the window runs it, with its groups.
    const Month& m = data();
    const auto start = std::chrono::steady_clock::now();
    const ostrel::CheckResult result = ostrel::checkCompensation(
        m.report, ostrel::compensationReportColumns(ostrel::CompensationKind::Inpatient), m.sheet, m.notes);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("check of %d sheet rows against %d report rows: %.2f ms (target < 50 ms)\n%s\n", kSheetRows,
                kReportRows, ms, result.summary().c_str());
    return 0;
}
