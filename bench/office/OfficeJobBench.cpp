// One admission record filled and saved: on the warm session (the office stays up between jobs)
// against a cold office start for each job.  Prints the ratio of the mean job times; the warm job
// should take at most a third of a cold one.
#include "office/OfficeSession.h"
#include "office/WordDocument.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace {

using namespace ostrel;
using Clock = std::chrono::steady_clock;

// A table cell by row and column; the table number is passed separately to each call.
struct Cell {
    int row, column;
};
// 25 cells of table 1 in the template body, each given the same text in every job.
const Cell kBody[] = {{1, 2}, {1, 4}, {2, 2}, {2, 4}, {3, 2}, {3, 4}, {4, 2}, {4, 4}, {5, 2},
                      {5, 4}, {6, 2}, {7, 2}, {8, 2}, {9, 2}, {10, 1}, {10, 2}, {11, 2}, {13, 1},
                      {13, 2}, {13, 3}, {13, 4}, {14, 1}, {16, 2}, {17, 3}, {18, 4}};
const Cell kHeader[] = {{1, 2}, {3, 2}, {3, 4}, {3, 6}, {3, 8}, {3, 10}};

OfficeOptions options()
{
    OfficeOptions o;
    o.program = "/usr/lib/libreoffice/program/soffice";
    return o;
}

std::string output()
{
    // Every job saves to this same path and overwrites the last one; main removes the file at the
    // end.
    return (std::filesystem::temp_directory_path() / "ostrel-bench-入院记录.doc").string();
}

// Returns false only if connecting or opening the template fails, or if the save fails; the cell
// writes and deletions are not checked.
bool writeRecord(OfficeSession& session)
{
    WordDocument word(session);
    if (!word.connect()) return false;
    if (!word.openDocument(std::string(OSTREL_OFFICE_TEMPLATES) + "/入院模板.doc")) return false;
    for (Cell c : kBody) word.setCellText(word.application(), 1, c.row, c.column, "咳嗽、咳痰三天，发热一天。");
    for (Cell c : kHeader) word.setHeaderCellText(word.application(), c.row, c.column, "张三");
    word.deleteCell(word.application(), 1, 10, 1);
    word.deleteCell(word.application(), 1, 10, 1);
    const bool saved = word.saveDocumentAs(output());
    word.closeDocument();
    // The document is closed and the application quit after each job, yet the warm benchmark hands
    // the same session to the next job.
    word.quit();
    return saved;
}

// Set by record(); main prints the ratio only when both are above zero, so a benchmark that was
// skipped or never ran prints nothing.
double g_warmSeconds = 0, g_coldSeconds = 0;
// Ended before main returns: the office runtime must still be loaded when its references go.
std::unique_ptr<OfficeSession> g_warm;

void record(benchmark::State& state, double& meanSeconds, double total, int64_t jobs)
{
    // Zero jobs give 0 rather than a division by zero; for example, 10 jobs totalling 4 s give 0.4
    // s per job.
    meanSeconds = jobs ? total / static_cast<double>(jobs) : 0;
    state.counters["s/job"] = meanSeconds;
}

void BM_WarmSessionJob(benchmark::State& state)
{
    // Made on the first run only and kept in g_warm, so later jobs find the office already
    // started.
    if (!g_warm) g_warm = std::make_unique<OfficeSession>(options());
    OfficeSession& session = *g_warm;
    // Runs before the timed loop, so the start-up cost of the first job is not counted.
    if (!writeRecord(session)) {   // warms the office up
        state.SkipWithError("no office");
        return;
    }
    double total = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        if (!writeRecord(session)) state.SkipWithError("job failed");
        total += std::chrono::duration<double>(Clock::now() - start).count();
    }
    record(state, g_warmSeconds, total, state.iterations());
}

void BM_ColdOfficeJob(benchmark::State& state)
{
    double total = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        {
            // The session is built and destroyed inside the timed block, so the office start and
            // end count in every cold job.
            OfficeSession session(options());
            if (!writeRecord(session)) state.SkipWithError("job failed");
        }
        total += std::chrono::duration<double>(Clock::now() - start).count();
    }
    record(state, g_coldSeconds, total, state.iterations());
}

// Fixed iteration counts and wall time, so time spent waiting on the office counts as well.
BENCHMARK(BM_WarmSessionJob)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_ColdOfficeJob)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_warm.reset();
    if (g_warmSeconds > 0 && g_coldSeconds > 0) {
        // For example, warm 0.5 s against cold 2 s gives 0.25, which is met.
        const double ratio = g_warmSeconds / g_coldSeconds;
        std::printf("warm/cold job time ratio: %.3f (warm %.3f s, cold %.3f s; target at most 0.333) %s\n", ratio,
                    g_warmSeconds, g_coldSeconds, ratio <= 1.0 / 3.0 ? "met" : "NOT met");
    }
    std::filesystem::remove(output());
    return 0;
}
