// The record archive over 20,000 kept records (a real enciphered table): a search by
// part of a name, by inpatient number, by a range of days, and the whole list newest first,
// beside the bare scan of the same rows in memory.  Target: a search <= 50 ms.  Opening the
// archive (reading every row) is measured too: the archive window does it on a worker.
#include "core/LocalRecordArchive.h"
#include "core/TableFile.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

using namespace ostrel;

namespace {

constexpr int kRecords = 20000;
const char* const kNames[] = {"李", "王", "张", "刘", "陈", "杨", "赵", "黄", "周", "吴"};

struct Fixture {
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("bench-archive-" + std::to_string(::getpid()));
    std::unique_ptr<LocalRecordArchive> archive;

    Fixture()
    {
        std::filesystem::create_directories(folder);
        std::ofstream((folder / "r.doc").string()) << "doc";
        std::ofstream((folder / "r.pdf").string()) << "%PDF";
        // One record kept through the archive (its files copied and synced), the rest added to its
        // table in one transaction: the search reads rows, and 20,000 synced copies would take long.
        {
            LocalRecordArchive first(folder.string(), "bench-key");
            first.open();
            first.add({"1000000", "李李某", "入院记录", "2024-01-01 08:00:00", "医生", (folder / "r.doc").string(),
                       (folder / "r.pdf").string()});
        }
        const ArchivedRecord kept = [&] {
            LocalRecordArchive a(folder.string(), "bench-key");
            a.open();
            return a.search({}).front();
        }();
        TableFile table;
        table.open((folder / "mydata/archive.edb").string(), {}, "bench-key");
        table.begin();
        char at[32];
        for (int n = 1; n < kRecords; ++n) {
            // Twenty a day over a thousand days.
            const int day = n / 20;
            std::snprintf(at, sizeof at, "%04d-%02d-%02d %02d:%02d:00", 2024 + day / 336, 1 + day / 28 % 12,
                          1 + day % 28, 8 + n % 10, n % 60);
            table.addBlank();
            table.write("ID", std::to_string(n + 1));
            table.write("住院号", std::to_string(1000000 + n));
            table.write("姓名", std::string(kNames[n % 10]) + kNames[n / 10 % 10] + "某");
            table.write("类别", n % 2 ? "出院记录" : "入院记录");
            table.write("写成时间", at);
            table.write("书写人", "医生");
            table.write("病历文件", kept.documentFile);
            table.write("PDF文件", kept.pdfFile);
            table.write("病历哈希", kept.documentHash);
            table.write("PDF哈希", kept.pdfHash);
        }
        table.commit();
        table.closeAll();
        archive = std::make_unique<LocalRecordArchive>(folder.string(), "bench-key");
        archive->open();
    }
    ~Fixture()
    {
        archive.reset();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void BM_ArchiveOpen(benchmark::State& state)
{
    fixture();
    for (auto _ : state) {
        LocalRecordArchive archive(fixture().folder.string(), "bench-key");
        archive.open();
        state.counters["records"] = static_cast<double>(archive.size());
    }
}

void BM_ArchiveSearch(benchmark::State& state, ArchiveQuery query)
{
    LocalRecordArchive& archive = *fixture().archive;
    std::size_t found = 0;
    for (auto _ : state) found = archive.search(query).size();
    state.counters["found"] = static_cast<double>(found);
    state.counters["records"] = static_cast<double>(archive.size());
}

void BM_ScanBaseline(benchmark::State& state)
{
    const auto all = fixture().archive->search({});
    for (auto _ : state) {
        std::size_t hits = 0;
        for (const auto& r : all) hits += r.patientName.find("王张") != std::string::npos;
        benchmark::DoNotOptimize(hits);
    }
}

BENCHMARK(BM_ArchiveOpen)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_ArchiveSearch, name, ArchiveQuery{"王张", "", "", "", 0})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ArchiveSearch, number, ArchiveQuery{"", "1019999", "", "", 0})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ArchiveSearch, days, ArchiveQuery{"", "", "2025-03-01", "2025-03-31", 0})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ArchiveSearch, newest_1000, ArchiveQuery{"", "", "", "", 1000})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ArchiveSearch, everything, ArchiveQuery{})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanBaseline)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
