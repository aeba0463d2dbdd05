// The template tree of 10,000 templates in 50 categories read from the shared database on
// loopback, beside its baseline: the same tree from the workstation's own table.  Target: the
// shared tree <= 200 ms.
// The archive search over 20,000 records on the shared database (by a part of the name, by one
// day), beside one bare round trip to the server.  Target: <= 50 ms.
// The check of the whole archive's chain (20,000 records: every row's chain hash recomputed here,
// with the files' hashes as the server takes them), beside reading the same rows' chain hashes
// alone.  Target: <= 2 s.  One record added through the chain trigger, beside the same insert into
// a table without it.  Target: the trigger adds <= 5 ms.
// Needs the private cluster: eval "$(scripts/start-postgres FOLDER)".
#include "db/ArchiveChain.h"
#include "db/SharedRecordArchive.h"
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
    // 20,000 records in the archive table, one every 20 minutes from 1 January 2026.
    std::unique_ptr<SharedRecordArchive> archive()
    {
        PgConnection db;
        if (!db.connect(database.uri(), database.password())) return nullptr;
        const PgResult filled = db.exec(
            "INSERT INTO records (record_key, \"住院号\", \"姓名\", \"类别\", \"写成时间\", \"书写人\","
            " \"病历文件\", \"PDF文件\", \"病历哈希\", \"PDF哈希\", document, pdf)"
            " SELECT md5(i::text), lpad(i::text, 7, '0'), '病人' || i, '入院记录',"
            " to_char(timestamp '2026-01-01' + i * interval '20 minutes', 'YYYY-MM-DD HH24:MI:SS'), '张医生',"
            " 'r.doc', 'r.pdf', '', '', '\\x00', '\\x00' FROM generate_series(1, 20000) AS i");
        if (!filled.ok()) return nullptr;
        auto local = std::make_unique<LocalRecordArchive>((folder / "archive").string(), "");
        if (!local->open()) return nullptr;
        return std::make_unique<SharedRecordArchive>(
            SharedArchiveOptions{database.uri(), database.password(), (folder / "archive").string()}, std::move(local));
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

SharedRecordArchive* records()
{
    static std::unique_ptr<SharedRecordArchive> archive = fixture().error.empty() ? fixture().archive() : nullptr;
    return archive.get();
}

void BM_RoundTripBaseline(benchmark::State& state)
{
    Fixture& f = fixture();
    if (!f.error.empty()) return state.SkipWithError(f.error.c_str());
    PgConnection db;
    if (!db.connect(f.database.uri(), f.database.password())) return state.SkipWithError("no connection");
    for (auto _ : state) benchmark::DoNotOptimize(db.exec("SELECT 1").rows());
}

void BM_SharedArchiveSearch(benchmark::State& state)
{
    SharedRecordArchive* archive = records();
    if (!archive) return state.SkipWithError("the archive was not filled");
    const ArchiveQuery query = state.range(0) == 0 ? ArchiveQuery{"病人1999", "", "", "", 0}
                                                   : ArchiveQuery{"", "", "2026-03-01", "2026-03-01", 0};
    std::size_t hits = 0;
    for (auto _ : state) hits = archive->search(query).size();
    state.counters["hits"] = static_cast<double>(hits);
}

void BM_ChainHashesReadBaseline(benchmark::State& state)
{
    if (!records()) return state.SkipWithError("the archive was not filled");
    PgConnection db;
    if (!db.connect(fixture().database.uri(), fixture().database.password())) return state.SkipWithError("no connection");
    for (auto _ : state) benchmark::DoNotOptimize(db.exec("SELECT id, chain_hash FROM records ORDER BY chain_position").rows());
}

void BM_VerifyArchive(benchmark::State& state)
{
    if (!records()) return state.SkipWithError("the archive was not filled");
    PgConnection db;
    if (!db.connect(fixture().database.uri(), fixture().database.password())) return state.SkipWithError("no connection");
    ChainCheck check;
    for (auto _ : state) check = verifyArchiveChain(db, std::nullopt);
    state.counters["records"] = check.records;
    state.counters["problems"] = static_cast<double>(check.problems.size());
}

// One record inserted per iteration: into the archive (chain trigger), or into a table of the same
// columns without triggers (Arg 0).
void BM_InsertRecord(benchmark::State& state)
{
    if (!records()) return state.SkipWithError("the archive was not filled");
    PgConnection db;
    if (!db.connect(fixture().database.uri(), fixture().database.password())) return state.SkipWithError("no connection");
    const bool chained = state.range(0) == 1;
    if (!chained && !db.exec("CREATE TABLE IF NOT EXISTS plain_records (LIKE records INCLUDING DEFAULTS INCLUDING IDENTITY)").ok())
        return state.SkipWithError("no plain table");
    const std::string table = chained ? "records" : "plain_records";
    static int serial = 0;
    const std::string file(40 * 1024, 'x');
    for (auto _ : state) {
        const std::string key = "bench-" + std::to_string(++serial);
        const PgResult r = db.exec("INSERT INTO " + table +
                                       " (record_key, \"住院号\", \"姓名\", \"类别\", document, pdf, chain_position)"
                                       " VALUES ($1, '0000000001', '病人', '入院记录', $2, $2, 0)",
                                   {key, PgParam::bytes(file)});
        if (!r.ok()) return state.SkipWithError(r.error().c_str());
    }
}

} // namespace

BENCHMARK(BM_ChainHashesReadBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VerifyArchive)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InsertRecord)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RoundTripBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SharedArchiveSearch)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LocalTreeBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SharedTree)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
