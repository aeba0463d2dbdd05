// The record archive on the shared database beside the workstation's own archive: one table of
// cases for both engines, then what only the shared one does (two workstations, the server away
// and back, moving a workstation's archive twice).
#include "db/SharedRecordArchive.h"

#include "core/Settings.h"
#include "core/SettingsFile.h"

#include "TestDatabase.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <unistd.h>

using namespace ostrel;
using ostrel::test::PrivateServer;
using ostrel::test::TestDatabase;
namespace fs = std::filesystem;

namespace {

constexpr const char* kPassword = "archive-test-key";

// Run folders of the test's own, removed at the end.
class Folders {
public:
    Folders()
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = info->name();
        for (char& c : name)
            if (c == '/') c = '-';
        m_base = fs::temp_directory_path() / ("shared-archive-" + std::to_string(::getpid()) + "-" + name);
        fs::remove_all(m_base);
        fs::create_directories(m_base);
    }
    ~Folders() { fs::remove_all(m_base); }
    std::string operator()(const std::string& name) const
    {
        fs::create_directories(m_base / name);
        return (m_base / name).string();
    }

private:
    fs::path m_base;
};

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The pair the office has just written into the run folder.
RecordToKeep written(const std::string& folder, const std::string& number, const std::string& name,
                     const std::string& at)
{
    const std::string doc = folder + "/入院记录.doc";
    const std::string pdf = folder + "/入院记录.pdf";
    std::ofstream(doc, std::ios::binary | std::ios::trunc) << "DOC " << name << '\0' << at;
    std::ofstream(pdf, std::ios::binary | std::ios::trunc) << "%PDF " << name << '\0' << at;
    return {number, name, "入院记录", at, "张医生", doc, pdf};
}

std::unique_ptr<LocalRecordArchive> localArchive(const std::string& folder)
{
    auto local = std::make_unique<LocalRecordArchive>(folder, kPassword);
    return local->open() ? std::move(local) : nullptr;
}

SharedArchiveOptions options(const std::string& uri, const std::string& password, const std::string& folder)
{
    SharedArchiveOptions o{uri, password, folder};
    o.connectSeconds = 2;
    o.retryAfter = std::chrono::milliseconds(0);
    return o;
}

std::vector<std::string> namesOf(const std::vector<ArchivedRecord>& records)
{
    std::vector<std::string> out;
    for (const auto& r : records) out.push_back(r.patientName);
    return out;
}

class ArchiveEngineTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        folder = folders("ward");
        if (std::string(GetParam()) == "local") {
            archive = localArchive(folder);
            ASSERT_TRUE(archive);
            return;
        }
        OSTREL_NEED_POSTGRES();
        database = std::make_unique<TestDatabase>();
        ASSERT_TRUE(database->ready()) << database->error();
        auto shared = std::make_unique<SharedRecordArchive>(options(database->uri(), database->password(), folder),
                                                            localArchive(folder));
        ASSERT_TRUE(shared->online());
        archive = std::move(shared);
    }

    // Changes the kept file behind the archive's back.
    void tamper(const ArchivedRecord& record)
    {
        if (!database) {
            std::ofstream(archive->localPath(record, true), std::ios::binary | std::ios::trunc) << "changed";
            return;
        }
        PgConnection db;
        ASSERT_TRUE(db.connect(database->uri(), database->password()));
        // As the server's administrator, past the triggers that refuse every change.
        ASSERT_TRUE(db.exec("SET session_replication_role = replica").ok());
        ASSERT_EQ(db.exec("UPDATE records SET pdf = $1 WHERE \"姓名\" = $2", {PgParam::bytes("changed"), record.patientName})
                      .affected(),
                  1);
    }

    Folders folders;
    std::string folder;
    std::unique_ptr<TestDatabase> database;
    std::unique_ptr<RecordArchive> archive;
};

TEST_P(ArchiveEngineTest, KeepsFindsAndChecksEveryRecord)
{
    ASSERT_TRUE(archive->add(written(folder, "0000123", "李四", "2026-12-13 09:30:00")));
    ASSERT_TRUE(archive->add(written(folder, "0000124", "王五", "2026-12-14 09:41:10")));
    ASSERT_TRUE(archive->add(written(folder, "0000125", "李小四", "2026-12-15 08:00:00")));

    struct Case {
        ArchiveQuery query;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {{}, {"李小四", "王五", "李四"}},
        {{"李四", "", "", "", 0}, {"李四"}},
        {{"四", "", "", "", 0}, {"李小四", "李四"}},
        {{"", "124", "", "", 0}, {"王五"}},
        {{"", "", "2026-12-14", "2026-12-15", 0}, {"李小四", "王五"}},
        {{"", "", "", "2026-12-13", 0}, {"李四"}},
        {{"", "", "", "", 2}, {"李小四", "王五"}},
        {{"%", "", "", "", 0}, {}},   // no pattern characters: a name holding "%" only
        {{"赵", "", "", "", 0}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(namesOf(archive->search(c.query)), c.names) << c.query.name << c.query.fromDay;

    const auto all = archive->search({});
    for (const auto& r : all) {
        EXPECT_EQ(readAll(archive->localPath(r, false)), "DOC " + r.patientName + std::string(1, '\0') + r.writtenAt);
        EXPECT_EQ(readAll(archive->localPath(r, true)), "%PDF " + r.patientName + std::string(1, '\0') + r.writtenAt);
        EXPECT_EQ(archive->verify(r, false), KeptFileState::Intact);
        EXPECT_EQ(archive->verify(r, true), KeptFileState::Intact);
        EXPECT_EQ(r.writtenBy, "张医生");
        EXPECT_EQ(r.kind, "入院记录");
    }
    tamper(all[1]);
    EXPECT_EQ(archive->verify(all[1], true), KeptFileState::Changed);
    EXPECT_EQ(archive->verify(all[1], false), KeptFileState::Intact);
    EXPECT_EQ(archive->verify(all[0], true), KeptFileState::Intact);
}

INSTANTIATE_TEST_SUITE_P(Engines, ArchiveEngineTest, ::testing::Values("local", "shared"),
                         [](const auto& info) { return std::string(info.param); });

TEST(SharedRecordArchiveTest, TwoWorkstationsFindEachOthersRecordsAndAMoveTwiceDoublesNothing)
{
    OSTREL_NEED_POSTGRES();
    TestDatabase database;
    ASSERT_TRUE(database.ready()) << database.error();
    Folders folders;
    const std::string ward = folders("ward"), office = folders("office");

    // The office kept records on its own before the hospital had a server.
    {
        auto before = localArchive(office);
        ASSERT_TRUE(before);
        ASSERT_TRUE(before->add(written(office, "0000100", "赵六", "2026-11-02 10:00:00")));
        ASSERT_TRUE(before->add(written(office, "0000101", "钱七", "2026-11-03 10:00:00")));
    }
    SharedRecordArchive wardArchive(options(database.uri(), database.password(), ward), localArchive(ward));
    SharedRecordArchive officeArchive(options(database.uri(), database.password(), office), localArchive(office));
    ASSERT_TRUE(wardArchive.add(written(ward, "0000123", "李四", "2026-12-14 09:30:00")));

    const SendCount moved = officeArchive.sendWaiting(true);
    EXPECT_TRUE(moved.ok);
    EXPECT_EQ(moved.sent, 2);
    const SendCount again = officeArchive.sendWaiting(true);
    EXPECT_TRUE(again.ok);
    EXPECT_EQ(again.sent, 0);
    EXPECT_EQ(again.present, 2);

    EXPECT_EQ(namesOf(wardArchive.search({})), (std::vector<std::string>{"李四", "钱七", "赵六"}));
    EXPECT_EQ(namesOf(officeArchive.search({})), namesOf(wardArchive.search({})));
    // The ward opens the office's record from the database, under a name of its own making.
    const auto found = wardArchive.search({"钱七", "", "", "", 0});
    ASSERT_EQ(found.size(), 1u);
    const std::string path = wardArchive.localPath(found[0], true);
    EXPECT_EQ(path.rfind(ward + "/records/shared/", 0), 0u) << path;
    EXPECT_EQ(readAll(path), "%PDF 钱七" + std::string(1, '\0') + "2026-11-03 10:00:00");
    // Like the kept files: the owner's only, in folders of the owner's only.
    EXPECT_EQ(fs::status(path).permissions(), fs::perms(0600));
    for (const fs::path& folder : {fs::path(path).parent_path(), fs::path(ward) / "records" / "shared"})
        EXPECT_EQ(fs::status(folder).permissions(), fs::perms(0700)) << folder;
    EXPECT_EQ(wardArchive.verify(found[0], true), KeptFileState::Intact);
}

// The record writer's archive: it only keeps records, so its local rows are not read at opening.
std::unique_ptr<LocalRecordArchive> keeper(const std::string& folder)
{
    auto local = std::make_unique<LocalRecordArchive>(folder, kPassword);
    return local->open(false) ? std::move(local) : nullptr;
}

// Follows what the archive's sending thread reports, as the record writer's status line does.
class OutboxWatch {
public:
    explicit OutboxWatch(RecordArchive& archive) : m_archive(archive)
    {
        archive.watchOutbox([this](const OutboxState& state) {
            std::lock_guard lock(m_mutex);
            m_last = state;
            m_changed.notify_all();
        });
    }
    ~OutboxWatch() { m_archive.watchOutbox({}); }

    // Waits (a minute at most) until the outbox holds `waiting` records for `reason`.
    ::testing::AssertionResult until(int waiting, const std::string& reason = {})
    {
        std::unique_lock lock(m_mutex);
        const bool seen = m_changed.wait_for(lock, std::chrono::seconds(60), [&] {
            return m_last && m_last->waiting == waiting && m_last->reason == reason;
        });
        if (seen) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the outbox says " << (m_last ? outboxText(*m_last) : "nothing")
                                             << ", not " << waiting << " for " << reason;
    }

private:
    RecordArchive& m_archive;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<OutboxState> m_last;
};

// How many times each patient's record is on the server, by name.
std::map<std::string, int> onServer(const std::string& uri, const std::string& password)
{
    std::map<std::string, int> out;
    PgConnection db;
    if (!db.connect(uri, password)) return {{"(no connection) " + db.error(), 0}};
    const PgResult rows = db.exec("SELECT \"姓名\", count(*) FROM records GROUP BY \"姓名\"");
    for (int i = 0; i < rows.rows(); ++i) out[rows.text(i, 0)] = static_cast<int>(rows.number(i, 1));
    return out;
}

// The second day: a workstation whose archive already holds records (kept before the hospital had
// a server, and sent the day before) keeps one more, and the server holds it at once, without a
// search or a move; what waited from before goes as soon as the writer watches its outbox.
TEST(SharedRecordArchiveTest, AWorkstationThatAlreadyHoldsRecordsSendsEachNewOneAtOnce)
{
    OSTREL_NEED_POSTGRES();
    TestDatabase database;
    ASSERT_TRUE(database.ready()) << database.error();
    Folders folders;
    const std::string ward = folders("ward");
    {
        auto before = localArchive(ward);
        ASSERT_TRUE(before->add(written(ward, "0000100", "赵六", "2026-11-02 10:00:00")));
    }
    {
        SharedRecordArchive dayOne(options(database.uri(), database.password(), ward), keeper(ward));
        OutboxWatch watch(dayOne);
        ASSERT_TRUE(watch.until(0));
        ASSERT_TRUE(dayOne.add(written(ward, "0000123", "李四", "2026-12-13 09:30:00")));
        ASSERT_TRUE(dayOne.waitForSending(std::chrono::seconds(60)));
        EXPECT_EQ(dayOne.waiting(), 0);
    }
    SharedRecordArchive dayTwo(options(database.uri(), database.password(), ward), keeper(ward));
    ASSERT_TRUE(dayTwo.add(written(ward, "0000124", "王五", "2026-12-14 09:41:10")));
    ASSERT_TRUE(dayTwo.waitForSending(std::chrono::seconds(60)));
    EXPECT_EQ(dayTwo.waiting(), 0);
    EXPECT_EQ(onServer(database.uri(), database.password()),
              (std::map<std::string, int>{{"李四", 1}, {"王五", 1}, {"赵六", 1}}));
}

// Two run folders on one machine, pointed at one server through their data.ini, each used on two
// days as the program uses them (the record writer keeps, 病历档案 searches, the program closed in
// between): each finds the other's records, every record once.
TEST(SharedRecordArchiveTest, TwoRunFoldersUsedOnTwoDaysFindEachOthersRecords)
{
    OSTREL_NEED_POSTGRES();
    TestDatabase database;
    ASSERT_TRUE(database.ready()) << database.error();
    Folders folders;
    const std::vector<std::string> runs = {folders("ward"), folders("office")};
    for (const std::string& run : runs) {
        const SettingsFile settings(run + "/data.ini");
        ASSERT_TRUE(settings.write(setting::SharedDatabase, database.uri()));
        ASSERT_TRUE(settings.write(setting::SharedDatabasePassword, database.password()));
        ASSERT_TRUE(settings.write(setting::RecordTablePassword, kPassword));
    }
    const auto writeOn = [](const std::string& run, const std::string& name, const std::string& at) {
        auto archive = openRecordArchive(run, SettingsFile(run + "/data.ini"), false);
        if (!archive || !archive->add(written(run, "00001" + std::to_string(at.size()), name, at))) return false;
        return static_cast<SharedRecordArchive*>(archive.get())->waitForSending(std::chrono::seconds(60));
    };
    ASSERT_TRUE(writeOn(runs[0], "李四", "2026-12-13 09:30:00"));
    ASSERT_TRUE(writeOn(runs[1], "赵六", "2026-12-13 10:00:00"));
    ASSERT_TRUE(writeOn(runs[0], "王五", "2026-12-14 08:00:00"));
    ASSERT_TRUE(writeOn(runs[1], "钱七", "2026-12-14 09:00:00"));
    for (const std::string& run : runs) {
        auto archive = openRecordArchive(run, SettingsFile(run + "/data.ini"), true);
        ASSERT_TRUE(archive);
        const auto found = archive->search({});
        EXPECT_EQ(namesOf(found), (std::vector<std::string>{"钱七", "王五", "赵六", "李四"})) << run;
        for (const auto& r : found) EXPECT_TRUE(archive->checkFetches(r)) << r.patientName << " is not on the server";
        // A search lists rows; no file was fetched for it.
        EXPECT_FALSE(fs::exists(run + "/records/shared")) << run;
        // One record's file is fetched when it is used, and what comes back is what was checked.
        const VerifiedFile pdf = archive->readVerified(found[1], true);
        EXPECT_EQ(pdf.state, KeptFileState::Intact);
        EXPECT_EQ(pdf.bytes, "%PDF 王五" + std::string(1, '\0') + "2026-12-14 08:00:00");
    }
    // A file changed on the server (by its administrator) is seen as changed, and its bytes are never
    // handed out.
    PgConnection db;
    ASSERT_TRUE(db.connect(database.uri(), database.password()));
    ASSERT_TRUE(db.exec("SET session_replication_role = replica").ok());
    ASSERT_TRUE(db.exec("UPDATE records SET pdf = $1 WHERE \"姓名\" = '王五'", {PgParam::bytes("changed")}).ok());
    auto archive = openRecordArchive(runs[1], SettingsFile(runs[1] + "/data.ini"), true);
    const auto found = archive->search({"王五", "", "", "", 0});
    ASSERT_EQ(found.size(), 1u);
    const VerifiedFile changed = archive->readVerified(found[0], true);
    EXPECT_EQ(changed.state, KeptFileState::Changed);
    EXPECT_TRUE(changed.bytes.empty());
}

// The server cut off between two records (as a crash would) and started again: the record kept
// meanwhile waits with its reason and arrives on its own, and each record is on the server once.
TEST(SharedRecordArchiveTest, RecordsWrittenWhileTheServerIsAwayArriveOnceWhenItAnswers)
{
    OSTREL_NEED_POSTGRES();
    Folders folders;
    PrivateServer server(folders("cluster"));
    ASSERT_FALSE(server.uri().empty());
    const std::string ward = folders("ward");
    SharedRecordArchive archive(options(server.uri(), server.password(), ward), keeper(ward));
    OutboxWatch watch(archive);
    ASSERT_TRUE(archive.add(written(ward, "0000123", "李四", "2026-12-14 09:30:00")));
    ASSERT_TRUE(watch.until(0));

    ASSERT_TRUE(server.stop(true));
    ASSERT_TRUE(archive.add(written(ward, "0000124", "王五", "2026-12-14 10:00:00")));
    ASSERT_TRUE(watch.until(1, "共享数据库无法连接"));
    ASSERT_TRUE(archive.add(written(ward, "0000125", "孙八", "2026-12-14 10:30:00")));
    ASSERT_TRUE(watch.until(2, "共享数据库无法连接"));
    EXPECT_EQ(outboxText(archive.outbox()), "2 份病历尚未存入共享数据库：共享数据库无法连接");
    // Meanwhile the workstation finds everything it wrote, from its own archive.
    ASSERT_TRUE(archive.open(true));
    EXPECT_EQ(namesOf(archive.search({})), (std::vector<std::string>{"孙八", "王五", "李四"}));

    ASSERT_TRUE(server.start());
    ASSERT_TRUE(watch.until(0));
    EXPECT_EQ(archive.waiting(), 0);
    const SendCount again = archive.sendWaiting();
    EXPECT_TRUE(again.ok);
    EXPECT_EQ(again.sent, 0);
    EXPECT_EQ(onServer(test::uriWithDatabase(server.uri(), "postgres"), server.password()),
              (std::map<std::string, int>{{"孙八", 1}, {"李四", 1}, {"王五", 1}}));
    archive.waitForServerCheck();
    for (const auto& r : archive.search({})) EXPECT_EQ(r.documentFile.rfind("shared:", 0), 0u) << r.patientName;
}

// A record the server refuses and a record whose kept files are gone each wait with their reason;
// the records after them still go, and the waiting ones stay in every search.
TEST(SharedRecordArchiveTest, ARecordThatCannotBeSentWaitsWithItsReasonAndHoldsNoOtherBack)
{
    OSTREL_NEED_POSTGRES();
    TestDatabase database;
    ASSERT_TRUE(database.ready()) << database.error();
    Folders folders;
    const std::string ward = folders("ward");
    SharedRecordArchive archive(options(database.uri(), database.password(), ward), keeper(ward));
    ASSERT_TRUE(archive.add(written(ward, "0000123", "李四", "2026-12-14 09:30:00")));
    ASSERT_TRUE(archive.waitForSending(std::chrono::seconds(60)));
    PgConnection db;
    ASSERT_TRUE(db.connect(database.uri(), database.password()));
    // A rule of the server's own refuses one patient's record.
    ASSERT_TRUE(db.execScript("CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN"
                              " RAISE EXCEPTION 'refused by the hospital'; END $$;"
                              " CREATE TRIGGER refuse BEFORE INSERT ON records FOR EACH ROW"
                              " WHEN (NEW.\"姓名\" = '拒收') EXECUTE FUNCTION refuse();")
                    .ok());
    {
        // Kept while nobody sends: one refused, one whose PDF copy is then lost.
        auto local = localArchive(ward);
        ASSERT_TRUE(local->add(written(ward, "0000124", "拒收", "2026-12-14 10:00:00")));
        const auto lost = local->add(written(ward, "0000125", "缺文件", "2026-12-14 10:30:00"));
        ASSERT_TRUE(lost);
        ASSERT_TRUE(fs::remove(local->localPath(*lost, true)));
    }
    OutboxWatch watch(archive);
    ASSERT_TRUE(archive.add(written(ward, "0000126", "王五", "2026-12-14 11:00:00")));
    ASSERT_TRUE(archive.waitForSending(std::chrono::seconds(60)));
    ASSERT_TRUE(watch.until(2, "服务器拒绝写入"));
    EXPECT_EQ(onServer(database.uri(), database.password()), (std::map<std::string, int>{{"李四", 1}, {"王五", 1}}));
    ASSERT_TRUE(archive.open(true));
    EXPECT_EQ(namesOf(archive.search({})), (std::vector<std::string>{"王五", "缺文件", "拒收", "李四"}));

    const SendCount count = archive.sendWaiting();
    EXPECT_FALSE(count.ok);
    ASSERT_EQ(count.unsent.size(), 2u);
    EXPECT_EQ(count.unsent[0].record.patientName, "拒收");
    EXPECT_NE(count.unsent[0].detail.find("refused by the hospital"), std::string::npos) << count.unsent[0].detail;
    EXPECT_EQ(count.unsent[1].reason, "病历文件无法读取");

    // The server takes it again: the refused record goes on its own; the lost one still waits.
    ASSERT_TRUE(db.exec("DROP TRIGGER refuse ON records").ok());
    ASSERT_TRUE(watch.until(1, "病历文件无法读取"));
    EXPECT_EQ(onServer(database.uri(), database.password()),
              (std::map<std::string, int>{{"拒收", 1}, {"李四", 1}, {"王五", 1}}));
    EXPECT_EQ(archive.waiting(), 1);

    // The program closed and started again: the marks it left (IDs taken beyond the oldest
    // waiting one) still say which record waits.
    SharedRecordArchive again(options(database.uri(), database.password(), ward), keeper(ward));
    EXPECT_EQ(again.waiting(), 1);
    const SendCount resent = again.sendWaiting();
    EXPECT_EQ(resent.sent + resent.present, 0);
    ASSERT_EQ(resent.unsent.size(), 1u);
    EXPECT_EQ(resent.unsent[0].record.patientName, "缺文件");
}

// The marks file of an older program holds the last ID sent on one line: what it says was sent is
// not sent again, what came after it is.
TEST(SharedRecordArchiveTest, TheMarksAnOlderProgramLeftAreRead)
{
    OSTREL_NEED_POSTGRES();
    TestDatabase database;
    ASSERT_TRUE(database.ready()) << database.error();
    Folders folders;
    const std::string ward = folders("ward");
    {
        auto before = localArchive(ward);
        ASSERT_TRUE(before->add(written(ward, "0000100", "赵六", "2026-11-02 10:00:00")));
        ASSERT_TRUE(before->add(written(ward, "0000101", "钱七", "2026-11-03 10:00:00")));
        ASSERT_TRUE(before->add(written(ward, "0000102", "孙八", "2026-11-04 10:00:00")));
    }
    std::ofstream(ward + "/mydata/archive-sent") << "2\n";
    SharedRecordArchive archive(options(database.uri(), database.password(), ward), keeper(ward));
    EXPECT_EQ(archive.waiting(), 1);
    const SendCount count = archive.sendWaiting();
    EXPECT_TRUE(count.ok);
    EXPECT_EQ(count.sent, 1);
    EXPECT_EQ(onServer(database.uri(), database.password()), (std::map<std::string, int>{{"孙八", 1}}));
}

} // namespace
