// The record archive on the shared database beside the workstation's own archive: one table of
// cases for both engines, then what only the shared one does (two workstations, the server away
// and back, moving a workstation's archive twice).
#include "db/SharedRecordArchive.h"

#include "TestDatabase.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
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
    EXPECT_EQ(wardArchive.verify(found[0], true), KeptFileState::Intact);
}

TEST(SharedRecordArchiveTest, RecordsWrittenWhileTheServerIsAwayArriveOnceWhenItAnswers)
{
    OSTREL_NEED_POSTGRES();
    Folders folders;
    PrivateServer server(folders("cluster"));
    ASSERT_FALSE(server.uri().empty());
    const std::string ward = folders("ward");
    SharedRecordArchive archive(options(server.uri(), server.password(), ward), localArchive(ward));
    ASSERT_TRUE(archive.add(written(ward, "0000123", "李四", "2026-12-14 09:30:00")));
    EXPECT_EQ(archive.waiting(), 0);

    ASSERT_TRUE(server.stop());
    ASSERT_TRUE(archive.add(written(ward, "0000124", "王五", "2026-12-14 10:00:00")));
    ASSERT_TRUE(archive.add(written(ward, "0000125", "孙八", "2026-12-14 10:30:00")));
    EXPECT_FALSE(archive.online());
    EXPECT_EQ(archive.waiting(), 2);
    // Meanwhile the workstation finds everything it wrote, from its own archive.
    EXPECT_EQ(namesOf(archive.search({})), (std::vector<std::string>{"孙八", "王五", "李四"}));
    EXPECT_FALSE(archive.sendWaiting().ok);

    archive.waitForServerCheck();   // a check begun while the server was down has its answer
    ASSERT_TRUE(server.start());
    EXPECT_FALSE(archive.online());   // asks, off this thread, whether it answers again
    archive.waitForServerCheck();
    // The first search after the server answered delivers what waited, then finds it there.
    EXPECT_EQ(namesOf(archive.search({})), (std::vector<std::string>{"孙八", "王五", "李四"}));
    EXPECT_EQ(archive.waiting(), 0);
    const SendCount again = archive.sendWaiting();
    EXPECT_TRUE(again.ok);
    EXPECT_EQ(again.sent, 0);

    PgConnection db;
    ASSERT_TRUE(db.connect(test::uriWithDatabase(server.uri(), "postgres"), server.password()));
    const PgResult rows = db.exec("SELECT \"姓名\", count(*) FROM records GROUP BY \"姓名\" ORDER BY 1");
    ASSERT_TRUE(rows.ok()) << rows.error();
    ASSERT_EQ(rows.rows(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(rows.number(i, 1), 1) << rows.text(i, 0);
    for (const auto& r : archive.search({})) EXPECT_EQ(r.documentFile.rfind("shared:", 0), 0u) << r.patientName;
}

} // namespace
