// The archive a hospital can defend, against the private PostgreSQL cluster: the workstation role
// reads and adds and can change nothing; the chain names every row changed, removed or slipped in;
// a rewrite of the whole chain is found by the head a workstation remembers; every use leaves a
// trace that the trail gives back.
#include "db/ArchiveChain.h"
#include "db/Schema.h"
#include "db/SharedRecordArchive.h"

#include "TestDatabase.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace ostrel;
using ostrel::test::TestDatabase;
namespace fs = std::filesystem;

namespace {

class Folder {
public:
    Folder()
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_path = fs::temp_directory_path() / ("archive-defence-" + std::to_string(::getpid()) + "-" + info->name());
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
    const std::string doc = folder + "/入院记录.doc";
    const std::string pdf = folder + "/入院记录.pdf";
    std::ofstream(doc, std::ios::binary | std::ios::trunc) << "DOC " << name << ' ' << at;
    std::ofstream(pdf, std::ios::binary | std::ios::trunc) << "%PDF " << name << ' ' << at;
    return {number, name, "入院记录", at, "张医生", doc, pdf};
}

// The same server as `uri`, logged in as `user`.
std::string uriAs(const std::string& uri, const std::string& user)
{
    const auto scheme = uri.find("://");
    const auto at = uri.find('@', scheme + 3);
    return uri.substr(0, scheme + 3) + user + uri.substr(at);
}

// A login role of the cluster in the workstation group, dropped again at the end.
class WorkstationRole {
public:
    WorkstationRole(const std::string& adminUri, const std::string& password)
        : m_adminUri(adminUri), m_password(password), m_name("ward_" + std::to_string(::getpid()))
    {
        PgConnection admin;
        // The group is the cluster's, made by the first schema 004 applied; a test on an older
        // database may be the first to need it.
        if (admin.connect(adminUri, password))
            admin.execScript("DO $$ BEGIN CREATE ROLE ostrel_workstation NOLOGIN;"
                             " EXCEPTION WHEN duplicate_object OR unique_violation THEN NULL; END $$");
        if (admin.connected())
            m_ok = admin.exec("CREATE ROLE " + m_name + " LOGIN IN ROLE ostrel_workstation PASSWORD '" + password + "'").ok();
    }
    ~WorkstationRole()
    {
        PgConnection admin;
        if (admin.connect(m_adminUri, m_password)) admin.exec("DROP ROLE IF EXISTS " + m_name);
    }
    bool ok() const { return m_ok; }
    const std::string& name() const { return m_name; }

private:
    std::string m_adminUri;
    std::string m_password;
    std::string m_name;
    bool m_ok = false;
};

SharedArchiveOptions options(const std::string& uri, const std::string& password, const std::string& folder)
{
    SharedArchiveOptions o{uri, password, folder};
    o.retryAfter = std::chrono::milliseconds(0);
    return o;
}

std::unique_ptr<SharedRecordArchive> archiveAt(const std::string& uri, const std::string& password,
                                               const std::string& folder)
{
    auto local = std::make_unique<LocalRecordArchive>(folder, "");
    if (!local->open()) return nullptr;
    return std::make_unique<SharedRecordArchive>(options(uri, password, folder), std::move(local));
}

// Four records on the server, sent in this order.
void fourRecords(SharedRecordArchive& archive, const std::string& folder)
{
    const char* names[] = {"赵一", "钱二", "孙三", "李四"};
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(archive.add(written(folder, "000000000" + std::to_string(i + 1), names[i],
                                        "2026-12-1" + std::to_string(i + 1) + " 09:00:00")));
    ASSERT_TRUE(archive.sendWaiting().ok);
}

std::string problems(const ChainCheck& check)
{
    std::string out;
    for (const auto& p : check.problems) out += p.what + "\n";
    return out;
}

TEST(ArchiveDefence, TheWorkstationRoleReadsAndAddsAndChangesNothing)
{
    OSTREL_NEED_POSTGRES();
    TestDatabase database;
    ASSERT_TRUE(database.ready()) << database.error();
    Folder folder;
    {
        // The owner applies the schema, as --migrate-database does.
        PgConnection owner;
        ASSERT_TRUE(owner.connect(database.uri(), database.password()));
        const SchemaCheck applied = bringSchemaUpToDate(owner);
        ASSERT_TRUE(applied.ok) << applied.message;
        EXPECT_EQ(migrationReport(applied), "共享数据库结构已从版本 0 升级到版本 " + std::to_string(applied.version));
        EXPECT_EQ(migrationReport(bringSchemaUpToDate(owner)),
                  "共享数据库结构已是最新版本 " + std::to_string(applied.version) + "，无需升级");
    }
    WorkstationRole role(database.uri(), database.password());
    ASSERT_TRUE(role.ok());
    const std::string wardUri = uriAs(database.uri(), role.name());

    auto archive = archiveAt(wardUri, database.password(), folder.path());
    ASSERT_TRUE(archive->online());
    ASSERT_TRUE(archive->add(written(folder.path(), "0000000123", "李四", "2026-12-14 09:30:00")));
    ASSERT_TRUE(archive->sendWaiting().ok);

    PgConnection ward;
    ASSERT_TRUE(ward.connect(wardUri, database.password()));
    // The server, not the workstation, says who wrote and from where.
    const PgResult row = ward.exec("SELECT writer_role, workstation, chain_position FROM records");
    ASSERT_EQ(row.rows(), 1);
    EXPECT_EQ(row.text(0, 0), role.name());
    EXPECT_EQ(row.text(0, 1), workstationName());
    EXPECT_EQ(row.number(0, 2), 1);
    const std::string refused[] = {
        "UPDATE records SET \"姓名\" = '王五'",
        "DELETE FROM records",
        "TRUNCATE records",
        "DROP TABLE records",
        "CREATE TABLE elsewhere (x int)",
        "INSERT INTO records (record_key, document, pdf, writer_role) VALUES ('k', 'd', 'p', 'someone else')",
        "UPDATE archive_trail SET event = 'x'",
        "ALTER TABLE records DISABLE TRIGGER USER",
    };
    for (const std::string& sql : refused) {
        const PgResult r = ward.exec(sql);
        EXPECT_FALSE(r.ok()) << sql;
        EXPECT_EQ(r.sqlState().substr(0, 2), "42") << sql << ": " << r.error();
    }
    // Even the owner cannot change an archived row while the triggers stand.
    PgConnection owner;
    ASSERT_TRUE(owner.connect(database.uri(), database.password()));
    for (const char* sql : {"UPDATE records SET \"姓名\" = '王五'", "DELETE FROM records", "TRUNCATE records CASCADE"})
        EXPECT_FALSE(owner.exec(sql).ok()) << sql;
    EXPECT_EQ(owner.exec("SELECT \"姓名\" FROM records").text(0, 0), "李四");
}

TEST(ArchiveDefence, AWorkstationRoleOnAnOlderDatabaseIsRefusedWithTheVersions)
{
    OSTREL_NEED_POSTGRES();
    TestDatabase database;
    ASSERT_TRUE(database.ready()) << database.error();
    const auto& steps = schemaSteps();
    const std::vector<SchemaStep> older(steps.begin(), steps.end() - 1);
    {
        PgConnection owner;
        ASSERT_TRUE(owner.connect(database.uri(), database.password()));
        ASSERT_TRUE(bringSchemaUpToDate(owner, older).ok);
        ASSERT_TRUE(owner.exec("GRANT SELECT ON schema_version TO PUBLIC").ok());
    }
    WorkstationRole role(database.uri(), database.password());
    ASSERT_TRUE(role.ok());
    PgConnection ward;
    ASSERT_TRUE(ward.connect(uriAs(database.uri(), role.name()), database.password()));
    const SchemaCheck check = bringSchemaUpToDate(ward);
    EXPECT_FALSE(check.ok);
    EXPECT_EQ(check.message, "共享数据库的结构版本为 " + std::to_string(older.back().version) + "，本程序需要版本 " +
                                 std::to_string(steps.back().version) +
                                 "。请数据库管理员以数据库所有者的身份运行 ostrel --migrate-database，在此之前不会写入共享数据库。");
}

// The second day of a hospital that had the archive before the chain: the rows an older program
// kept join the chain in the order received, the new ones follow them, and the whole verifies.
TEST(ArchiveDefence, RowsKeptBeforeTheChainJoinItAndNewOnesFollow)
{
    OSTREL_NEED_POSTGRES();
    TestDatabase database;
    ASSERT_TRUE(database.ready()) << database.error();
    // The steps before the chain's (004).
    std::vector<SchemaStep> older;
    for (const SchemaStep& step : schemaSteps())
        if (step.version < 4) older.push_back(step);
    PgConnection db;
    ASSERT_TRUE(db.connect(database.uri(), database.password()));
    ASSERT_TRUE(bringSchemaUpToDate(db, older).ok);
    for (const char* name : {"旧一", "旧二"})
        ASSERT_TRUE(db.exec("INSERT INTO records (record_key, \"姓名\", document, pdf) VALUES (md5($1), $1, 'd', 'p')",
                            {std::string(name)})
                        .ok());
    const SchemaCheck now = bringSchemaUpToDate(db);
    ASSERT_TRUE(now.ok) << now.message;
    EXPECT_EQ(now.before, older.back().version);
    Folder folder;
    auto archive = archiveAt(database.uri(), database.password(), folder.path());
    ASSERT_TRUE(archive->add(written(folder.path(), "0000000123", "李四", "2026-12-14 09:30:00")));
    ASSERT_TRUE(archive->sendWaiting().ok);
    const PgResult places = db.exec("SELECT \"姓名\" FROM records ORDER BY chain_position");
    ASSERT_EQ(places.rows(), 3);
    EXPECT_EQ(places.text(0, 0) + places.text(1, 0) + places.text(2, 0), "旧一旧二李四");
    const ChainCheck check = verifyArchiveChain(db, RememberedHead(folder.path(), "").load());
    EXPECT_TRUE(check.ok()) << problems(check);
    EXPECT_EQ(check.records, 3);
}

// Each way of rewriting history, done as the server's administrator with the triggers off, is
// named at its row.
TEST(ArchiveDefence, TheChainNamesEveryRowChangedRemovedOrSlippedIn)
{
    OSTREL_NEED_POSTGRES();
    struct Case {
        const char* name;
        const char* sql;
        const char* found;
    };
    const Case cases[] = {
        {"nothing", "SELECT 1", nullptr},
        {"a file and its hash changed together",
         "UPDATE records SET pdf = 'forged', \"PDF哈希\" = 'abc' WHERE \"姓名\" = '钱二'", "钱二，入院记录，写于 2026-12-12 09:00:00：内容或文件与链不符"},
        {"a name changed", "UPDATE records SET \"姓名\" = '钱三' WHERE \"姓名\" = '钱二'", "钱三，入院记录"},
        {"a row removed", "DELETE FROM records WHERE \"姓名\" = '孙三'", "链中第 3 份病历已被删除"},
        {"a row slipped in",
         "INSERT INTO records (record_key, \"姓名\", document, pdf, chain_position, chain_hash)"
         " SELECT 'slipped', '周五', 'd', 'p', 5, chain_hash FROM records WHERE chain_position = 4",
         "周五，，写于 ：内容或文件与链不符"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestDatabase database;
        ASSERT_TRUE(database.ready()) << database.error();
        Folder folder;
        auto archive = archiveAt(database.uri(), database.password(), folder.path());
        ASSERT_NO_FATAL_FAILURE(fourRecords(*archive, folder.path()));
        PgConnection admin;
        ASSERT_TRUE(admin.connect(database.uri(), database.password()));
        ASSERT_TRUE(admin.exec("SET session_replication_role = replica").ok());
        ASSERT_TRUE(admin.exec(c.sql).ok()) << admin.error();
        const ChainCheck check = verifyArchiveChain(admin, std::nullopt);
        ASSERT_TRUE(check.read) << check.error;
        if (!c.found) {
            EXPECT_TRUE(check.ok()) << problems(check);
            EXPECT_EQ(chainReport(check), "病历档案核对无误：共 4 份，链完整，文件与哈希相符\n");
            continue;
        }
        EXPECT_FALSE(check.ok());
        EXPECT_NE(problems(check).find(c.found), std::string::npos) << problems(check);
        EXPECT_EQ(check.problems.size(), 1u) << problems(check);
    }
}

// An administrator who rewrites the whole chain after a change makes it whole again; the head a
// workstation remembers is then no longer in it.
TEST(ArchiveDefence, ARewrittenChainIsFoundByTheRememberedHead)
{
    OSTREL_NEED_POSTGRES();
    TestDatabase database;
    ASSERT_TRUE(database.ready()) << database.error();
    Folder folder;
    auto archive = archiveAt(database.uri(), database.password(), folder.path());
    ASSERT_NO_FATAL_FAILURE(fourRecords(*archive, folder.path()));
    const RememberedHead remembered(folder.path(), "");
    const auto head = remembered.load();
    ASSERT_TRUE(head);   // kept as the records went
    EXPECT_EQ(head->position, 4);

    PgConnection admin;
    ASSERT_TRUE(admin.connect(database.uri(), database.password()));
    ASSERT_TRUE(admin.exec("SET session_replication_role = replica").ok());
    ASSERT_TRUE(admin.execScript("UPDATE records SET \"姓名\" = '钱三' WHERE \"姓名\" = '钱二';"
                                 " DO $$ DECLARE r records; previous text := ''; BEGIN"
                                 " FOR r IN SELECT * FROM records ORDER BY chain_position LOOP"
                                 " previous := encode(sha256(convert_to(records_chain_text(previous, r), 'UTF8')), 'hex');"
                                 " UPDATE records SET chain_hash = previous WHERE id = r.id; END LOOP; END $$;")
                    .ok())
        << admin.error();
    EXPECT_TRUE(verifyArchiveChain(admin, std::nullopt).ok());
    const ChainCheck check = verifyArchiveChain(admin, head);
    EXPECT_FALSE(check.ok());
    EXPECT_NE(problems(check).find("本工作站记得的链头（第 4 份）已不在链中"), std::string::npos) << problems(check);
}

// The remembered head stays open in the object that read it, and still sees what another object
// (the archive window beside the record writer, another program) kept since; a head further back
// never replaces the one kept.
TEST(ArchiveDefence, TheRememberedHeadSeesWhatOthersKeptAndNeverMovesBack)
{
    Folder folder;
    const RememberedHead writer(folder.path(), "head-key"), window(folder.path(), "head-key");
    ASSERT_TRUE(writer.prepare());
    EXPECT_FALSE(writer.load());
    ASSERT_TRUE(window.save({5, "five"}));
    EXPECT_EQ(writer.load(), (ChainHead{5, "five"}));
    ASSERT_TRUE(writer.save({3, "three"}));
    EXPECT_EQ(window.load(), (ChainHead{5, "five"}));
    ASSERT_TRUE(writer.save({7, "seven"}));
    EXPECT_EQ(window.load(), (ChainHead{7, "seven"}));
    EXPECT_EQ(RememberedHead(folder.path(), "head-key").load(), (ChainHead{7, "seven"}));
    EXPECT_FALSE(RememberedHead(folder.path(), "another key").load());
}

TEST(ArchiveDefence, EveryUseOfARecordLeavesATraceInItsTrail)
{
    OSTREL_NEED_POSTGRES();
    TestDatabase database;
    ASSERT_TRUE(database.ready()) << database.error();
    Folder folder;
    auto archive = archiveAt(database.uri(), database.password(), folder.path());
    ASSERT_TRUE(archive->add(written(folder.path(), "0000000123", "李四", "2026-12-14 09:30:00")));
    ASSERT_TRUE(archive->add(written(folder.path(), "0000000124", "王五", "2026-12-14 09:40:00")));
    ASSERT_TRUE(archive->sendWaiting().ok);
    const auto found = archive->search({"李四", "", "", "", 0});
    ASSERT_EQ(found.size(), 1u);
    for (const char* event : {"查看PDF", "重新打印", "导出副本"}) archive->noteUse(found[0], event, "李医生");

    PgConnection db;
    ASSERT_TRUE(db.connect(database.uri(), database.password()));
    const auto lines = archiveTrail(db, "0000000123");
    ASSERT_TRUE(lines);
    ASSERT_EQ(lines->size(), 4u);
    const std::string events[] = {"  写入  入院记录 李四 写于 2026-12-14 09:30:00  张医生  ",
                                  "  查看PDF  入院记录 李四 写于 2026-12-14 09:30:00  李医生  ",
                                  "  重新打印  入院记录 李四", "  导出副本  入院记录 李四"};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NE((*lines)[i].find(events[i]), std::string::npos) << (*lines)[i];
        EXPECT_NE((*lines)[i].find("postgres @ " + workstationName()), std::string::npos) << (*lines)[i];
    }
    EXPECT_TRUE(archiveTrail(db, "0000000999").value().empty());
    // The record's own trail, as 病历档案 shows it for the chosen record.
    const auto own = archive->trailOf(found[0]);
    ASSERT_EQ(own.size(), 4u);
    EXPECT_NE(own[3].find("  导出副本  入院记录 李四"), std::string::npos) << own[3];

    // A check of the whole archive is kept too, with nobody's record, and joins no record's trail.
    EXPECT_TRUE(archive->checkArchive().ok);
    archive->noteCheck("李医生");
    const PgResult checks = db.exec("SELECT program_user, db_role, workstation FROM archive_trail"
                                    " WHERE event = '核对档案' AND record_id IS NULL");
    ASSERT_EQ(checks.rows(), 1) << checks.error();
    EXPECT_EQ(checks.text(0, 0), "李医生");
    EXPECT_EQ(checks.text(0, 1), "postgres");
    EXPECT_EQ(checks.text(0, 2), workstationName());
    EXPECT_EQ(archive->trailOf(found[0]).size(), 4u);
}

} // namespace
