// The archive's search on the shared database, served by the indexes of schema 005, finds the same
// records in the same order as the workstation's own archive and as the plain scan the server ran
// before (strpos over every row): a name or number by any part of it (one, two, three and more
// characters, including a name holding every three-character piece of the pattern but not the
// pattern), by a range of days, and together.  A database an older program left at version 4,
// holding rows, is brought up to date and its rows are found, by the workstation role too.
#include "db/ArchiveChain.h"
#include "db/Schema.h"
#include "db/SharedRecordArchive.h"

#include "TestDatabase.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <tuple>
#include <unistd.h>

using namespace ostrel;
using ostrel::test::TestDatabase;
namespace fs = std::filesystem;

namespace {

class Folder {
public:
    explicit Folder(const std::string& name = "run")
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_path = fs::temp_directory_path() /
                 ("archive-search-" + std::to_string(::getpid()) + "-" + info->name() + "-" + name);
        fs::remove_all(m_path);
        fs::create_directories(m_path);
    }
    ~Folder() { fs::remove_all(m_path); }
    std::string path() const { return m_path.string(); }

private:
    fs::path m_path;
};

RecordToKeep written(const std::string& folder, const std::string& number, const std::string& name,
                     const std::string& at)
{
    const std::string doc = folder + "/记录.doc";
    const std::string pdf = folder + "/记录.pdf";
    std::ofstream(doc, std::ios::binary | std::ios::trunc) << "DOC " << number << name << at;
    std::ofstream(pdf, std::ios::binary | std::ios::trunc) << "%PDF " << number << name << at;
    return {number, name, "入院记录", at, "张医生", doc, pdf};
}

SharedArchiveOptions options(const std::string& uri, const std::string& password, const std::string& folder)
{
    SharedArchiveOptions o;
    o.uri = uri;
    o.password = password;
    o.runFolder = folder;
    o.retryAfter = std::chrono::milliseconds(0);
    return o;
}

using Row = std::tuple<std::string, std::string, std::string>;   // 住院号, 姓名, 写成时间

std::vector<Row> rowsOf(const std::vector<ArchivedRecord>& records)
{
    std::vector<Row> out;
    for (const auto& r : records) out.emplace_back(r.inpatientNumber, r.patientName, r.writtenAt);
    return out;
}

// The search as the server ran it before the indexes: strpos over every row.
std::vector<Row> plainScan(PgConnection& db, const ArchiveQuery& q)
{
    const PgResult rows = db.exec(
        "SELECT \"住院号\", \"姓名\", \"写成时间\" FROM records"
        " WHERE ($1 = '' OR strpos(\"姓名\", $1) > 0) AND ($2 = '' OR strpos(\"住院号\", $2) > 0)"
        " AND ($3 = '' OR left(\"写成时间\", 10) >= $3) AND ($4 = '' OR left(\"写成时间\", 10) <= $4)"
        " ORDER BY \"写成时间\" DESC, id DESC LIMIT $5",
        {q.name, q.inpatientNumber, q.fromDay, q.toDay,
         q.limit > 0 ? PgParam(static_cast<std::int64_t>(q.limit)) : PgParam::null()});
    std::vector<Row> out;
    for (int i = 0; i < rows.rows(); ++i) out.emplace_back(rows.text(i, 0), rows.text(i, 1), rows.text(i, 2));
    return out;
}

struct Kept {
    const char* number;
    const char* name;
    const char* at;
};

// Names of one to five characters, two of them at the same second (the later kept comes first),
// a name that holds every three-character piece of 甲乙丙甲乙 but not the pattern itself, LIKE's
// wildcards, Latin letters of both cases, an empty number, days at the edges of a month.
const Kept kKept[] = {
    {"0000123", "张秀英", "2026-03-01 08:00:00"},   {"0000124", "张秀", "2026-03-01 08:00:00"},
    {"0001234", "李秀英", "2026-03-02 23:59:59"},   {"1230000", "欧阳秀英", "2026-02-28 00:00:00"},
    {"0000125", "乙丙甲乙丙", "2026-03-03 10:00:00"}, {"A-0012", "王%_伟", "2026-03-31 12:00:00"},
    {"0000126", "秀", "2025-12-31 23:59:59"},        {"0000127", "Zhang Xiuying", "2026-01-15 09:00:00"},
    {"", "无号", "2026-03-02 00:00:00"},             {"0000128", "英秀张", "2026-04-01 00:00:00"},
};

const ArchiveQuery kQueries[] = {
    {},
    {"张", "", "", "", 0},          {"张秀", "", "", "", 0},     {"秀英", "", "", "", 0},
    {"张秀英", "", "", "", 0},      {"阳秀英", "", "", "", 0},   {"欧阳秀英", "", "", "", 0},
    {"甲乙丙甲乙", "", "", "", 0},  {"乙丙甲乙丙", "", "", "", 0}, {"秀", "", "", "", 0},
    {"%", "", "", "", 0},           {"_", "", "", "", 0},        {"%_伟", "", "", "", 0},
    {"zhang", "", "", "", 0},       {"Xiu", "", "", "", 0},      {"张秀英张", "", "", "", 0},
    {"", "0000123", "", "", 0},     {"", "00001", "", "", 0},    {"", "123", "", "", 0},
    {"", "A-", "", "", 0},          {"", "9", "", "", 0},        {"", "0001234", "", "", 0},
    {"", "", "2026-03-01", "2026-03-01", 0}, {"", "", "2026-03-02", "", 0}, {"", "", "", "2026-02-28", 0},
    {"", "", "2026-03-01", "2026-03-31", 0}, {"", "", "2026-03-02", "2026-03-01", 0},
    {"秀英", "", "2026-03-01", "2026-03-31", 0}, {"秀", "123", "", "", 0}, {"秀", "", "", "", 2},
    {"", "", "", "", 3},            {"", "", "2026-03-01", "2026-12-31", 4},
};

std::string describe(const ArchiveQuery& q)
{
    return "name '" + q.name + "' number '" + q.inpatientNumber + "' days " + q.fromDay + ".." + q.toDay +
           " limit " + std::to_string(q.limit);
}

TEST(ArchiveSearch, TheIndexedSearchFindsWhatTheLocalArchiveAndThePlainScanFindInTheirOrder)
{
    OSTREL_NEED_POSTGRES();
    TestDatabase database;
    ASSERT_TRUE(database.ready()) << database.error();
    Folder folder;
    {
        LocalRecordArchive local(folder.path(), "");
        ASSERT_TRUE(local.open());
        for (const Kept& k : kKept) ASSERT_TRUE(local.add(written(folder.path(), k.number, k.name, k.at))) << k.name;
    }
    auto local = std::make_unique<LocalRecordArchive>(folder.path(), "");
    ASSERT_TRUE(local->open());
    const LocalRecordArchive& reference = *local;
    SharedRecordArchive shared(options(database.uri(), database.password(), folder.path()), std::move(local));
    const SendCount moved = shared.sendWaiting(true);
    ASSERT_TRUE(moved.ok);
    ASSERT_EQ(moved.sent, static_cast<int>(std::size(kKept)));
    PgConnection db;
    ASSERT_TRUE(db.connect(database.uri(), database.password()));

    for (const ArchiveQuery& q : kQueries) {
        const auto found = shared.search(q);
        EXPECT_EQ(rowsOf(found), rowsOf(reference.search(q))) << describe(q);
        EXPECT_EQ(rowsOf(found), plainScan(db, q)) << describe(q);
        for (const auto& r : found) EXPECT_EQ(r.documentFile.rfind("shared:", 0), 0u) << describe(q);
    }
    // Not every answer is empty: the table above finds something.
    EXPECT_EQ(rowsOf(shared.search({"秀英", "", "", "", 0})),
              (std::vector<Row>{{"0001234", "李秀英", "2026-03-02 23:59:59"},
                                {"0000123", "张秀英", "2026-03-01 08:00:00"},
                                {"1230000", "欧阳秀英", "2026-02-28 00:00:00"}}));
    EXPECT_EQ(rowsOf(shared.search({"乙丙甲乙丙", "", "", "", 0})).size(), 1u);
    EXPECT_TRUE(shared.search({"甲乙丙甲乙", "", "", "", 0}).empty());
}

// The second day of a hospital whose server an older program set up: version 4 with archived rows.
// The owner's program brings it to the current version; the rows are found by a part of the name,
// by the number and by the day, by the workstation role as well, and the chain still verifies.
TEST(ArchiveSearch, ADatabaseAtVersionFourWithRowsIsBroughtUpAndItsRowsAreFound)
{
    OSTREL_NEED_POSTGRES();
    TestDatabase database;
    ASSERT_TRUE(database.ready()) << database.error();
    std::vector<SchemaStep> older;
    for (const SchemaStep& step : schemaSteps())
        if (step.version <= 4) older.push_back(step);
    ASSERT_EQ(older.size(), 4u);
    ASSERT_GT(schemaSteps().back().version, 4);
    {
        PgConnection owner;
        ASSERT_TRUE(owner.connect(database.uri(), database.password()));
        ASSERT_TRUE(bringSchemaUpToDate(owner, older).ok);
        // As the older program sent them (the chain trigger of version 4 places each).
        const PgResult kept = owner.exec(
            "INSERT INTO records (record_key, \"住院号\", \"姓名\", \"类别\", \"写成时间\", \"书写人\", document, pdf)"
            " VALUES (md5('a'), '0000123', '张秀英', '入院记录', '2026-03-01 08:00:00', '张医生', 'd', 'p'),"
            "        (md5('b'), '0000124', '李秀', '出院记录', '2026-03-02 09:00:00', '张医生', 'd', 'p'),"
            "        (md5('c'), '0000125', '王五', '入院记录', '2026-03-03 10:00:00', '张医生', 'd', 'p')");
        ASSERT_TRUE(kept.ok()) << kept.error();
    }

    Folder folder;
    auto local = std::make_unique<LocalRecordArchive>(folder.path(), "");
    ASSERT_TRUE(local->open());
    SharedRecordArchive archive(options(database.uri(), database.password(), folder.path()), std::move(local));
    ASSERT_TRUE(archive.online());
    PgConnection db;
    ASSERT_TRUE(db.connect(database.uri(), database.password()));
    EXPECT_EQ(db.exec("SELECT max(version) FROM schema_version").number(0, 0), schemaSteps().back().version);

    const auto names = [](const std::vector<ArchivedRecord>& found) {
        std::string out;
        for (const auto& r : found) out += r.patientName + " ";
        return out;
    };
    EXPECT_EQ(names(archive.search({"秀", "", "", "", 0})), "李秀 张秀英 ");
    EXPECT_EQ(names(archive.search({"张秀英", "", "", "", 0})), "张秀英 ");
    EXPECT_EQ(names(archive.search({"", "0000125", "", "", 0})), "王五 ");
    EXPECT_EQ(names(archive.search({"", "", "2026-03-02", "2026-03-03", 0})), "王五 李秀 ");
    // A record kept after the step joins the same indexes and the same chain.
    ASSERT_TRUE(archive.add(written(folder.path(), "0000126", "赵秀", "2026-03-04 11:00:00")));
    ASSERT_TRUE(archive.sendWaiting().ok);
    EXPECT_EQ(names(archive.search({"秀", "", "", "", 0})), "赵秀 李秀 张秀英 ");
    const ChainCheck chain = verifyArchiveChain(db, std::nullopt);
    EXPECT_TRUE(chain.ok()) << chainReport(chain);
    EXPECT_EQ(chain.records, 4);

    // A workstation of the group role (made by schema 004 with its grants) searches with the
    // pieces' functions as well.
    const std::string role = "ward_search_" + std::to_string(::getpid());
    ASSERT_TRUE(db.exec("CREATE ROLE " + role + " LOGIN IN ROLE ostrel_workstation PASSWORD '" + database.password() + "'")
                    .ok());
    {
        const std::string uri = database.uri();
        const std::string wardUri = "postgresql://" + role + uri.substr(uri.find('@'));
        Folder wardFolder("ward");
        auto wardLocal = std::make_unique<LocalRecordArchive>(wardFolder.path(), "");
        ASSERT_TRUE(wardLocal->open());
        SharedRecordArchive ward(options(wardUri, database.password(), wardFolder.path()), std::move(wardLocal));
        EXPECT_TRUE(ward.online());
        EXPECT_EQ(names(ward.search({"秀", "", "2026-03-02", "", 0})), "赵秀 李秀 ");
        EXPECT_EQ(names(ward.search({"", "12", "", "", 0})), "赵秀 王五 李秀 张秀英 ");
    }
    db.exec("DROP ROLE IF EXISTS " + role);
}

} // namespace
