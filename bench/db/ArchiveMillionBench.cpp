// A county's archive: 1,000,000 records on the shared database (made with generate_series through
// the chain trigger at schema version 4, small files), then brought to the current version (the
// step's time is printed).  The archive window's search as it runs it (open, then search, at most
// 1,000 records, from a workstation whose own tables are keyed): by 住院号 whole and by its start,
// by a frequent and by a rare surname alone, by a name's start, by a part of a name, by a whole
// name, by a day, a month and a year, and by a part of a name within a year; beside one bare round
// trip and the plain scan the server ran before the indexes.  Every search is first checked against
// the plain scan (same records, same order); a difference ends the program with status 1.  Opening
// one record fetches its PDF, a listing fetches no file.  The record writer's template tree of
// 10,000 templates from the same server.  Targets: every search <= 50 ms; the tree <= 200 ms.
// The cluster: OSTREL_TEST_PG_URI's when set (scripts/start-postgres), else a private one.
#include "db/Schema.h"
#include "db/SharedRecordArchive.h"
#include "record/SharedTemplateStore.h"

#include "BenchCluster.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <unistd.h>

using namespace ostrel;

namespace {

constexpr int kRecords = 1000000;
constexpr std::size_t kListed = 1000;   // as the archive window lists
constexpr int kCategories = 50;
constexpr int kTemplates = 10000;
bool g_failed = false;

// Surnames as often as they are met: the first five six times, the next fifteen three times.
std::string surnames()
{
    const std::string common = "王李张刘陈";
    const std::string frequent = "杨黄赵吴周徐孙马朱胡郭何高林罗";
    const std::string rest = "郑梁谢宋唐许韩冯邓曹彭曾肖田董袁潘于蒋蔡余杜叶程苏魏吕丁任沈姚卢姜崔钟谭陆汪范金石廖贾夏韦付方白邹孟"
                             "熊秦邱江尹薛闫段雷侯龙史陶黎贺顾毛郝龚邵万钱严覃武戴莫孔向汤";
    std::string all;
    for (int i = 0; i < 6; ++i) all += common;
    for (int i = 0; i < 3; ++i) all += frequent;
    return all + rest;
}
const char* const kGiven = "伟芳娜秀英敏静丽强磊军洋勇艳杰娟涛明超霞平刚桂华玉兰萍红建国志文斌辉波宁海燕玲晓春梅林云飞鹏亮"
                           "德成家福龙凤琴兵俊淑珍荣新立忠";

std::size_t characters(const std::string& text) { return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; })); }

struct Fixture {
    bench::BenchCluster cluster;
    std::unique_ptr<test::TestDatabase> database;
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("bench-million-" + std::to_string(::getpid()));
    std::unique_ptr<SharedRecordArchive> archive;
    std::unique_ptr<SharedTemplateStore> templates;
    std::string error;
    std::string name;   // a whole name of three characters that the archive holds

    Fixture()
    {
        if (!cluster.ready()) {
            error = "no PostgreSQL cluster";
            return;
        }
        database = std::make_unique<test::TestDatabase>(cluster.uri(), cluster.password());
        if (!database->ready()) {
            error = database->error();
            return;
        }
        PgConnection db;
        if (!db.connect(database->uri(), database->password())) {
            error = db.error();
            return;
        }
        db.setDeadline(std::chrono::minutes(30));
        std::vector<SchemaStep> older;
        for (const SchemaStep& step : schemaSteps())
            if (step.version <= 4) older.push_back(step);
        if (!bringSchemaUpToDate(db, older).ok) {
            error = "schema 4 not applied";
            return;
        }
        const std::string given = kGiven;
        const auto started = std::chrono::steady_clock::now();
        const std::string nGiven = std::to_string(characters(given));
        const std::string all = surnames();
        const PgResult filled = db.exec(
            "INSERT INTO records (record_key, \"住院号\", \"姓名\", \"类别\", \"写成时间\", \"书写人\","
            " \"病历文件\", \"PDF文件\", \"病历哈希\", \"PDF哈希\", document, pdf)"
            " SELECT md5(i::text), lpad(i::text, 8, '0'),"
            "   substr($1, 1 + ((i * 2654435761) % 4294967296 % length($1))::int, 1)"
            "   || substr($2, 1 + ((i * 40503) % 65521 % " + nGiven + ")::int, 1)"
            "   || CASE WHEN i % 3 = 0 THEN '' ELSE substr($2, 1 + ((i * 104729) % 1000003 % " + nGiven + ")::int, 1) END,"
            "   CASE WHEN i % 2 = 0 THEN '入院记录' ELSE '出院记录' END,"
            "   to_char(timestamp '1996-01-01' + i * interval '15 minutes', 'YYYY-MM-DD HH24:MI:SS'), '医生' || (i % 40),"
            "   'r.doc', 'r.pdf', $4, $4, '\\x00', '\\x00'"
            " FROM generate_series(1::bigint, $3) AS i",
            {all, given, std::to_string(kRecords), bytesHash(std::string(1, '\0'))});
        if (!filled.ok()) {
            error = "not filled: " + filled.error();
            return;
        }
        const auto filledAt = std::chrono::steady_clock::now();
        const SchemaCheck now = bringSchemaUpToDate(db);
        if (!now.ok) {
            error = now.message;
            return;
        }
        const auto migratedAt = std::chrono::steady_clock::now();
        db.exec("VACUUM ANALYZE records");
        using seconds = std::chrono::duration<double>;
        std::printf("%d records made at version 4 in %.1f s; brought from version %d to %d in %.1f s\n", kRecords,
                    seconds(filledAt - started).count(), now.before, now.version,
                    seconds(migratedAt - filledAt).count());
        name = db.exec("SELECT \"姓名\" FROM records WHERE id = 512345").text(0, 0);

        // A workstation, its own tables keyed as the first start keys them.
        auto local = std::make_unique<LocalRecordArchive>((folder / "ward").string(), "ward-key");
        if (!local->open(false)) {
            error = "no local archive";
            return;
        }
        SharedArchiveOptions options;
        options.uri = database->uri();
        options.password = database->password();
        options.runFolder = (folder / "ward").string();
        options.localPassword = "ward-key";
        archive = std::make_unique<SharedRecordArchive>(options, std::move(local));
        if (!archive->online()) error = "the workstation is not online";
        fillTemplates();
    }

    void fillTemplates()
    {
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
        templates = std::make_unique<SharedTemplateStore>(
            SharedStoreOptions{database->uri(), database->password(), (folder / "writer").string()});
        if (!templates->open() || !templates->online()) {
            error = templates->status().text;
            return;
        }
        const ImportCount moved = templates->importRecords(records);
        if (!moved.ok) error = moved.error;
        templates->items();
        templates->waitForCopy();
    }

    ~Fixture()
    {
        archive.reset();
        templates.reset();
        database.reset();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

// The search as the server ran it before the indexes of schema 005: strpos over every row.
std::vector<std::int64_t> plainScan(PgConnection& db, const ArchiveQuery& q)
{
    const PgResult rows = db.exec(
        "SELECT id FROM records"
        " WHERE ($1 = '' OR strpos(\"姓名\", $1) > 0) AND ($2 = '' OR strpos(\"住院号\", $2) > 0)"
        " AND ($3 = '' OR left(\"写成时间\", 10) >= $3) AND ($4 = '' OR left(\"写成时间\", 10) <= $4)"
        " ORDER BY \"写成时间\" DESC, id DESC LIMIT $5",
        {q.name, q.inpatientNumber, q.fromDay, q.toDay, static_cast<std::int64_t>(q.limit)});
    std::vector<std::int64_t> ids;
    for (int i = 0; i < rows.rows(); ++i) ids.push_back(rows.number(i, 0));
    return ids;
}

// The server's ID of a record found there ("shared:<id>/<name>").
std::int64_t serverId(const ArchivedRecord& r) { return std::stoll(r.documentFile.substr(7)); }

enum Case { Number, NumberStart, Surname, RareSurname, NameStart, NamePart, WholeName, Day, Month, Year, NamePartInYear };

ArchiveQuery queryFor(Case c)
{
    const std::string& name = fixture().name;
    const std::string start = name.substr(0, 6), part = name.substr(3);   // two characters each
    switch (c) {
    case Number: return {"", "00512345", "", "", kListed};
    case NumberStart: return {"", "005123", "", "", kListed};
    case Surname: return {"张", "", "", "", kListed};          // one name in 26
    case RareSurname: return {"龚", "", "", "", kListed};      // one in 155
    case NameStart: return {start, "", "", "", kListed};
    case NamePart: return {part, "", "", "", kListed};
    case WholeName: return {name, "", "", "", kListed};
    case Day: return {"", "", "2010-03-01", "2010-03-01", kListed};
    case Month: return {"", "", "2010-03-01", "2010-03-31", kListed};
    case Year: return {"", "", "2010-01-01", "2010-12-31", kListed};
    case NamePartInYear: return {part, "", "2010-01-01", "2010-12-31", kListed};
    }
    return {};
}

void BM_RoundTripBaseline(benchmark::State& state)
{
    Fixture& f = fixture();
    if (!f.error.empty()) return state.SkipWithError(f.error.c_str());
    PgConnection db;
    if (!db.connect(f.database->uri(), f.database->password())) return state.SkipWithError("no connection");
    for (auto _ : state) benchmark::DoNotOptimize(db.exec("SELECT 1").rows());
}

// The archive window's search: the archive opened again (what was kept since comes in), then searched.
void BM_Search(benchmark::State& state)
{
    Fixture& f = fixture();
    if (!f.error.empty()) return state.SkipWithError(f.error.c_str());
    const ArchiveQuery query = queryFor(static_cast<Case>(state.range(0)));
    state.SetLabel("name '" + query.name + "' number '" + query.inpatientNumber + "' days " + query.fromDay + ".." +
                   query.toDay);
    {
        PgConnection db;
        db.setDeadline(std::chrono::minutes(5));
        if (!db.connect(f.database->uri(), f.database->password())) return state.SkipWithError("no connection");
        std::vector<std::int64_t> found;
        for (const ArchivedRecord& r : f.archive->search(query)) found.push_back(serverId(r));
        if (found != plainScan(db, query) || found.empty()) {
            g_failed = true;
            return state.SkipWithError("the search does not find what the plain scan finds");
        }
    }
    std::size_t hits = 0;
    for (auto _ : state) {
        f.archive->open(true);
        hits = f.archive->search(query).size();
    }
    state.counters["hits"] = static_cast<double>(hits);
    // A list fetches no file.
    if (std::filesystem::exists(f.folder / "ward" / "records" / "shared")) {
        g_failed = true;
        state.SkipWithError("a listing fetched files");
    }
}

// The same search by a part of a name as the server ran it before (strpos over every row).
void BM_PlainScanBaseline(benchmark::State& state)
{
    Fixture& f = fixture();
    if (!f.error.empty()) return state.SkipWithError(f.error.c_str());
    PgConnection db;
    db.setDeadline(std::chrono::minutes(5));
    if (!db.connect(f.database->uri(), f.database->password())) return state.SkipWithError("no connection");
    const ArchiveQuery query = queryFor(NamePart);
    std::size_t hits = 0;
    for (auto _ : state) hits = plainScan(db, query).size();
    state.counters["hits"] = static_cast<double>(hits);
}

// One record opened from a list: its PDF fetched, checked and written to the run folder.
void BM_OpenOneRecord(benchmark::State& state)
{
    Fixture& f = fixture();
    if (!f.error.empty()) return state.SkipWithError(f.error.c_str());
    const auto found = f.archive->search(queryFor(Number));
    if (found.size() != 1) return state.SkipWithError("the record is not found");
    for (auto _ : state) {
        if (f.archive->localPath(found[0], true).empty()) return state.SkipWithError("the record's PDF is not fetched");
    }
}

void BM_SharedTree(benchmark::State& state)
{
    Fixture& f = fixture();
    if (!f.error.empty() || !f.templates) return state.SkipWithError(f.error.c_str());
    std::size_t nodes = 0;
    for (auto _ : state) nodes = buildTemplateTree(f.templates->items()).nodes.size();
    f.templates->waitForCopy();
    state.counters["items"] = static_cast<double>(nodes);
    if (nodes != static_cast<std::size_t>(kCategories + kTemplates)) {
        g_failed = true;
        state.SkipWithError("the tree does not hold every template");
    }
}

} // namespace

BENCHMARK(BM_RoundTripBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Search)->DenseRange(Number, NamePartInYear)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainScanBaseline)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OpenOneRecord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SharedTree)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_failed) std::printf("FAILED: a check above did not hold\n");
    return g_failed ? 1 : 0;
}
