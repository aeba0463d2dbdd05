/*
 * Integration tests of SharedTemplateStore on a PostgreSQL database, with each store given its own
 * folder under a per-test temporary directory, as a separate workstation would have. They cover
 * version-checked edits from two stores, the read-only local copy served while the server is
 * stopped, refusal of a database with a newer schema version, and repeated imports that add
 * nothing the second time. They also cover how a refused TLS connection is reported, and the move
 * commands driven through a data.ini written by the test. Most tests call waitForCopy at the end.
 */
#include "core/Settings.h"
#include "core/SettingsFile.h"
#include "record/LocalTemplateStore.h"
#include "db/SharedRecordArchive.h"
#include "record/MoveToServer.h"
#include "record/SharedTemplateStore.h"

#include "TemplateSamples.h"
#include "TestDatabase.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace ostrel;
using ostrel::test::PrivateServer;
using ostrel::test::TestDatabase;
using ostrel::test::templateNamed;
namespace fs = std::filesystem;

namespace {

// Keeps the order items() returns, so comparisons check order as well as content.
std::vector<std::string> namesOf(const std::vector<TemplateItem>& items)
{
    std::vector<std::string> out;
    for (const auto& item : items) out.push_back(item.name);
    return out;
}

// Run folders of two workstations, removed at the end.
class SharedTemplateStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OSTREL_NEED_POSTGRES();
        // The process id and test name keep folders of parallel runs and of different tests apart.
        base = fs::temp_directory_path() /
               ("shared-store-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears anything left under the same name before the folder is made again.
        fs::remove_all(base);
        fs::create_directories(base);
    }
    void TearDown() override { fs::remove_all(base); }

    // Each workstation name becomes a subfolder of base, so two stores on one database keep
    // separate local copies.
    SharedStoreOptions options(const std::string& uri, const std::string& password, const char* workstation)
    {
        SharedStoreOptions o{uri, password, (base / workstation).string()};
        // Short connect time and no retry delay keep tests against a stopped server from waiting
        // long.
        o.connectSeconds = 2;
        o.retryAfter = std::chrono::milliseconds(0);
        return o;
    }

    fs::path base;
};

TEST_F(SharedTemplateStoreTest, TwoWorkstationsChangingOneTemplateAreToldAndNothingIsLost)
{
    TestDatabase database;
    ASSERT_TRUE(database.ready()) << database.error();
    SharedTemplateStore ward(options(database.uri(), database.password(), "ward"));
    SharedTemplateStore office(options(database.uri(), database.password(), "office"));
    ASSERT_TRUE(ward.open());
    ASSERT_TRUE(office.open());

    ASSERT_TRUE(ward.addCategory("呼吸系统"));
    // The category is the only item at this point, so index 0 is its database id.
    const std::int64_t category = ward.items().at(0).id;
    ASSERT_TRUE(ward.addTemplate(templateNamed("肺炎", category)));
    ASSERT_TRUE(office.addTemplate(templateNamed("支气管炎", category)));
    // Each sees the other's templates, with IDs the database gave.
    EXPECT_EQ(namesOf(office.items()), (std::vector<std::string>{"呼吸系统", "肺炎", "支气管炎"}));
    EXPECT_EQ(namesOf(ward.items()), namesOf(office.items()));

    // Both opened the tree with the template at the same version.
    const TemplateItem seenByWard = ward.items().at(1);
    const TemplateItem seenByOffice = office.items().at(1);
    ASSERT_EQ(seenByWard.version, seenByOffice.version);
    EXPECT_EQ(ward.rename(seenByWard.id, "大叶性肺炎", seenByWard.version), StoreEdit::Done);
    // The second writer is told, and the first one's change stays.
    EXPECT_EQ(office.rename(seenByOffice.id, "社区获得性肺炎", seenByOffice.version), StoreEdit::Changed);
    EXPECT_EQ(office.recordById(seenByOffice.id)->name, "大叶性肺炎");
    // Removing with a stale version is refused the same way, and the record still exists.
    EXPECT_EQ(office.remove(seenByOffice.id, seenByOffice.version), StoreEdit::Changed);
    EXPECT_TRUE(ward.recordById(seenByWard.id));

    // Reloaded, the second writer changes the current version; or overwrites whatever is there.
    const TemplateItem reloaded = office.items().at(1);
    EXPECT_EQ(reloaded.name, "大叶性肺炎");
    EXPECT_EQ(office.rename(reloaded.id, "社区获得性肺炎", reloaded.version), StoreEdit::Done);
    EXPECT_EQ(ward.rename(seenByWard.id, "肺炎", seenByWard.version), StoreEdit::Changed);
    // kAnyVersion skips the version check, so this overwrites the office store's rename.
    EXPECT_EQ(ward.rename(seenByWard.id, "肺炎", kAnyVersion), StoreEdit::Done);
    EXPECT_EQ(office.recordById(reloaded.id)->name, "肺炎");
    // Waiting lets each store's copy finish before TearDown removes the folders.
    ward.waitForCopy();
    office.waitForCopy();
}

TEST_F(SharedTemplateStoreTest, WhileTheServerIsAwayTheCopyAnswersReadOnlyAndTheStoreComesBack)
{
    // A server run from a cluster under base, so the test can stop and start it.
    PrivateServer server((base / "cluster").string());
    ASSERT_FALSE(server.uri().empty());
    SharedTemplateStore store(options(server.uri(), server.password(), "ward"));
    ASSERT_TRUE(store.open());
    ASSERT_TRUE(store.online());
    ASSERT_TRUE(store.addCategory("外科"));
    const std::int64_t category = store.items().at(0).id;
    ASSERT_TRUE(store.addTemplate(templateNamed("阑尾炎", category)));
    const auto before = store.items();   // finds the copy behind and has it taken again
    store.waitForCopy();

    ASSERT_TRUE(server.stop());
    // With the server stopped, items come from the local copy and match what was seen before.
    EXPECT_EQ(namesOf(store.items()), namesOf(before));
    EXPECT_FALSE(store.online());
    const StoreStatus away = store.status();
    EXPECT_TRUE(away.readOnly);
    // find is used, so the text only has to contain this phrase.
    EXPECT_NE(away.text.find("共享数据库无法连接，模板为只读副本（"), std::string::npos) << away.text;
    const auto applied = store.recordById(before.at(1).id);
    ASSERT_TRUE(applied);
    EXPECT_EQ(applied->text(F_主诉), "阑尾炎的主诉");
    EXPECT_EQ(store.recordsNamed("阑尾炎").size(), 1u);
    // Two records: the category and the one template.
    EXPECT_EQ(store.recordCount(), 2);
    // While offline every write is refused: adding returns false, rename and remove return
    // Refused.
    EXPECT_FALSE(store.addTemplate(templateNamed("疝气", category)));
    EXPECT_EQ(store.rename(before.at(1).id, "急性阑尾炎"), StoreEdit::Refused);
    EXPECT_EQ(store.remove(before.at(1).id), StoreEdit::Refused);

    store.waitForServerCheck();   // a check begun while the server was down has its answer
    ASSERT_TRUE(server.start());
    store.status();               // asks, off this thread, whether the server answers again
    store.waitForServerCheck();
    EXPECT_FALSE(store.status().readOnly);
    EXPECT_TRUE(store.online());
    // Writes work again only after the check has seen the server answer.
    EXPECT_TRUE(store.addTemplate(templateNamed("疝气", category)));
    EXPECT_EQ(namesOf(store.items()), (std::vector<std::string>{"外科", "阑尾炎", "疝气"}));
    store.waitForCopy();
}

TEST_F(SharedTemplateStoreTest, ADatabaseOfANewerProgramIsNotWrittenAndTheStatusSaysWhy)
{
    TestDatabase database;
    ASSERT_TRUE(database.ready()) << database.error();
    // A direct connection creates schema_version with version 999 so the store sees a database
    // made by a newer program.
    PgConnection db;
    ASSERT_TRUE(db.connect(database.uri(), database.password()));
    ASSERT_TRUE(db.exec("CREATE TABLE schema_version (version integer PRIMARY KEY, name text NOT NULL,"
                        " applied_at timestamptz NOT NULL DEFAULT now())")
                    .ok());
    ASSERT_TRUE(db.exec("INSERT INTO schema_version (version, name) VALUES (999, 'newer')").ok());

    SharedTemplateStore store(options(database.uri(), database.password(), "ward"));
    EXPECT_FALSE(store.open());   // no copy either: nothing to show
    const StoreStatus status = store.status();
    EXPECT_TRUE(status.readOnly);
    // rfind with position 0 tests that the text starts with this phrase.
    EXPECT_EQ(status.text.rfind("共享数据库的结构版本为 999，", 0), 0u) << status.text;
    EXPECT_FALSE(store.addCategory("内科"));
    // Opening created no templates table in the database it refused.
    EXPECT_EQ(db.exec("SELECT count(*) FROM information_schema.tables WHERE table_name = 'templates'").number(0, 0), 0);
}

TEST_F(SharedTemplateStoreTest, MovingAWorkstationsTableTwiceAddsNothingTheSecondTime)
{
    TestDatabase database;
    ASSERT_TRUE(database.ready()) << database.error();
    LocalTemplateStore local;
    ASSERT_TRUE(local.open((base / "old").string()));
    // Table order: a template before its category, two categories of one name, an orphan.
    local.addTemplate(templateNamed("早到的", 3));          // 1, its category is record 3
    local.addCategory("内科");                              // 2
    local.addCategory("外科");                              // 3
    local.addTemplate(templateNamed("胃炎", 2));            // 4
    // A second category with the same name as record 2.
    local.addCategory("内科");                              // 5
    // Points at a record that does not exist.
    local.addTemplate(templateNamed("无家可归", 42));       // 6
    const auto records = local.records();
    ASSERT_EQ(records.size(), 6u);

    SharedTemplateStore server(options(database.uri(), database.password(), "new"));
    ASSERT_TRUE(server.open());
    // Created before the import, so the local category of this name must join it.
    ASSERT_TRUE(server.addCategory("外科"));   // already on the server: joined, not doubled

    const ImportCount first = server.importRecords(records);
    ASSERT_TRUE(first.ok) << first.error;
    const ImportCount second = server.importRecords(records);
    ASSERT_TRUE(second.ok) << second.error;
    EXPECT_EQ(second.added, 0);
    // Everything the first import added or found is found present by the second.
    EXPECT_EQ(first.added + first.present, second.present);

    const auto items = server.items();
    // The two 内科 categories become one and the existing 外科 comes first; the orphan is kept.
    EXPECT_EQ(namesOf(items), (std::vector<std::string>{"外科", "内科", "早到的", "胃炎", "无家可归"}));
    const TemplateTree tree = buildTemplateTree(items);
    ASSERT_EQ(tree.categories.size(), 2u);
    auto idNamed = [&](const std::string& name) {
        for (const auto& item : items)
            if (item.name == name) return item.id;
        return std::int64_t{-1};
    };
    auto fidNamed = [&](const std::string& name) {
        for (const auto& item : items)
            if (item.name == name) return item.fid;
        return std::int64_t{-1};
    };
    // Parent ids are mapped from local record numbers to server ids: local record 3 is 外科.
    EXPECT_EQ(fidNamed("早到的"), idNamed("外科"));
    EXPECT_EQ(fidNamed("胃炎"), idNamed("内科"));
    // The orphan stays a template, not turned into a category.
    EXPECT_FALSE(server.recordById(idNamed("无家可归"))->isCategory());
    EXPECT_EQ(server.recordById(idNamed("胃炎"))->text(F_主诉), "胃炎的主诉");
    server.waitForCopy();
}

// A connection refused as untrusted (here TLS asked of a server that offers none) is named in the
// store's status and by the commands, not only called "cannot connect".
TEST_F(SharedTemplateStoreTest, AConnectionRefusedAsUntrustedIsNamedByTheStatusAndTheCommands)
{
    TestDatabase database;
    ASSERT_TRUE(database.ready()) << database.error();
    // The test database offers no TLS, so requiring it makes the connection fail.
    const std::string uri = database.uri() + "?sslmode=require";
    const std::string cause = "共享数据库无法连接：服务器不提供 TLS 加密连接，而 共享数据库 的 sslmode 要求 TLS";
    SharedTemplateStore store(options(uri, database.password(), "ward"));
    EXPECT_FALSE(store.open());
    // With no local copy either, the status adds that no template copy is available.
    EXPECT_EQ(store.status().text, cause + "，没有可用的模板副本");

    const std::string run = (base / "run").string();
    fs::create_directories(run);
    const SettingsFile settings((fs::path(run) / "data.ini").string());
    ASSERT_TRUE(settings.write(setting::SharedDatabase, uri));
    ASSERT_TRUE(settings.write(setting::SharedDatabasePassword, database.password()));
    // Each of the three commands reports the same cause at the start of its message, followed by
    // an opening parenthesis.
    for (const MoveOutcome& outcome : {migrateDatabase(settings), importRecords(run, settings), verifyArchive(run, settings)}) {
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.message.rfind(cause + "（", 0), 0u) << outcome.message;
    }
}

// The command a hospital runs on each workstation: the same table moved twice, then a record
// archive moved twice, through data.ini as the program reads it.
TEST_F(SharedTemplateStoreTest, TheMoveCommandsRunTwiceAddNothingTheSecondTime)
{
    TestDatabase database;
    ASSERT_TRUE(database.ready()) << database.error();
    const std::string run = (base / "run").string();
    // The table file the test expects the local store to have written under the old folder.
    const std::string table = (base / "old" / "mydata" / "muban.edb").string();
    {
        LocalTemplateStore local;
        ASSERT_TRUE(local.open((base / "old").string()));
        local.addCategory("儿科");
        local.addTemplate(templateNamed("小儿肺炎", 1));
    }
    fs::create_directories(run);
    const SettingsFile settings((fs::path(run) / "data.ini").string());
    // Without the SharedDatabase setting, the command names the missing key and section.
    EXPECT_EQ(importTemplates(table, run, settings).message, "data.ini 的 [安装配置] 中没有设置 共享数据库");
    ASSERT_TRUE(settings.write(setting::SharedDatabase, database.uri()));
    ASSERT_TRUE(settings.write(setting::SharedDatabasePassword, database.password()));
    ASSERT_TRUE(settings.write(setting::RecordTablePassword, "archive-key"));

    const MoveOutcome first = importTemplates(table, run, settings);
    EXPECT_TRUE(first.ok);
    // Two added: the category and its template.
    EXPECT_EQ(first.message, "模板移入共享数据库：新增 2 个，已有 0 个");
    const MoveOutcome second = importTemplates(table, run, settings);
    EXPECT_EQ(second.message, "模板移入共享数据库：新增 0 个，已有 2 个");
    // A table file that does not exist makes the command fail.
    EXPECT_FALSE(importTemplates((base / "none.edb").string(), run, settings).ok);

    {
        // Opened with the same key written as RecordTablePassword, which the import is given
        // through the settings.
        LocalRecordArchive archive(run, "archive-key");
        ASSERT_TRUE(archive.open());
        const std::string doc = run + "/入院记录.doc", pdf = run + "/入院记录.pdf";
        std::ofstream(doc) << "doc";
        std::ofstream(pdf) << "pdf";
        ASSERT_TRUE(archive.add({"0000001", "周九", "入院记录", "2026-12-01 08:00:00", "张医生", doc, pdf}));
    }
    // Run twice: the second run finds the one record already present.
    EXPECT_EQ(importRecords(run, settings).message, "病历移入共享数据库：新增 1 份，已有 0 份");
    EXPECT_EQ(importRecords(run, settings).message, "病历移入共享数据库：新增 0 份，已有 1 份");
    {
        // A record whose PDF copy is gone is named with its reason, and the move fails.
        LocalRecordArchive archive(run, "archive-key");
        ASSERT_TRUE(archive.open());
        const std::string doc = run + "/出院记录.doc", pdf = run + "/出院记录.pdf";
        std::ofstream(doc) << "doc2";
        std::ofstream(pdf) << "pdf2";
        const auto kept = archive.add({"0000002", "吴十", "出院记录", "2026-12-02 08:00:00", "张医生", doc, pdf});
        ASSERT_TRUE(kept);
        // The true argument picks the PDF copy, whose removal makes the record unreadable.
        ASSERT_TRUE(fs::remove(archive.localPath(*kept, true)));
    }
    const MoveOutcome partial = importRecords(run, settings);
    EXPECT_FALSE(partial.ok);
    // No record was sent: the earlier one is present, and the new one is listed with its reason.
    EXPECT_EQ(partial.message.rfind("病历移入未完成：已送出 0 份，已有 1 份，尚余 1 份未送出：\n  0000002 吴十 出院记录 "
                                    "2026-12-02 08:00:00：病历文件无法读取（",
                                    0),
              0u)
        << partial.message;

    // A fresh workstation folder, so the names shown come from the database and not from an
    // earlier local copy.
    SharedTemplateStore store(options(database.uri(), database.password(), "check"));
    ASSERT_TRUE(store.open());
    EXPECT_EQ(namesOf(store.items()), (std::vector<std::string>{"儿科", "小儿肺炎"}));
    store.waitForCopy();
}

} // namespace
