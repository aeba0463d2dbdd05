// The template tree of 10,000 templates in 50 categories read from the shared database on
// loopback, beside its baseline: the same tree from the workstation's own table.  Target: the
// shared tree <= 200 ms.  Needs the private cluster: eval "$(scripts/start-postgres FOLDER)".
#include "record/LocalTemplateStore.h"
#include "record/SharedTemplateStore.h"

#include "TestDatabase.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>

using namespace ostrel;

namespace {

constexpr int kCategories = 50;
constexpr int kTemplates = 10000;

struct Fixture {
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("bench-shared-" + std::to_string(::getpid()));
    test::TestDatabase database;
    std::unique_ptr<SharedTemplateStore> shared;
    LocalTemplateStore local;
    std::string error;

    Fixture()
    {
        if (!test::postgresAvailable()) {
            error = "no PostgreSQL cluster: OSTREL_TEST_PG_URI is not set";
            return;
        }
        if (!database.ready()) {
            error = database.error();
            return;
        }
        std::vector<TemplateRecord> records;
        for (int c = 1; c <= kCategories; ++c) {
            TemplateRecord r;
            r.id = c;
            r.name = "系统" + std::to_string(c);
            r.text(F_属于系统) = kCategoryMark;
            records.push_back(r);
        }
        for (int n = 0; n < kTemplates; ++n) {
            TemplateRecord r;
            r.id = kCategories + 1 + n;
            r.fid = 1 + n % kCategories;
            r.name = "模板" + std::to_string(n);
            for (auto& text : r.texts) text = "因发热咳嗽三天入院，查体见双肺湿啰音。";
            records.push_back(r);
        }
        shared = std::make_unique<SharedTemplateStore>(
            SharedStoreOptions{database.uri(), database.password(), folder.string()});
        if (!shared->open() || !shared->online()) {
            error = shared->status().text;
            return;
        }
        const ImportCount moved = shared->importRecords(records);
        if (!moved.ok) error = moved.error;
        shared->items();
        shared->waitForCopy();
        LocalTemplateStore::writeCopy((folder / "mydata" / "muban.edb").string(), records);
        local.open(folder.string());
    }
    ~Fixture()
    {
        shared.reset();
        std::filesystem::remove_all(folder);
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void BM_LocalTreeBaseline(benchmark::State& state)
{
    Fixture& f = fixture();
    if (!f.error.empty()) return state.SkipWithError(f.error.c_str());
    for (auto _ : state) benchmark::DoNotOptimize(buildTemplateTree(f.local.items()));
}

void BM_SharedTree(benchmark::State& state)
{
    Fixture& f = fixture();
    if (!f.error.empty()) return state.SkipWithError(f.error.c_str());
    std::size_t nodes = 0;
    for (auto _ : state) nodes = buildTemplateTree(f.shared->items()).nodes.size();
    f.shared->waitForCopy();
    state.counters["items"] = static_cast<double>(nodes);
}

} // namespace

BENCHMARK(BM_LocalTreeBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SharedTree)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
