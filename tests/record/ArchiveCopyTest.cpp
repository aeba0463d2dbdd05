// Copies handed out of the archive and handed back (--verify-copy), in run folders whose data.ini
// names the private PostgreSQL cluster's database, or no server at all.
#include "core/PdfCopyMark.h"
#include "core/Settings.h"
#include "core/SettingsFile.h"
#include "db/SharedRecordArchive.h"
#include "record/MoveToServer.h"

#include "SamplePdf.h"
#include "TestDatabase.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace ostrel;
using ostrel::test::TestDatabase;
namespace fs = std::filesystem;

namespace {

class RunFolder {
public:
    // Each test gets its own folder named from the pid and the test's name; without a uri data.ini
    // names no shared database, so the archive stays on this workstation.
    explicit RunFolder(const std::string& uri = {}, const std::string& password = {})
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_path = fs::temp_directory_path() / ("archive-copy-" + std::to_string(::getpid()) + "-" + info->name());
        fs::remove_all(m_path);
        fs::create_directories(m_path);
        const SettingsFile settings(file("data.ini"));
        settings.write(setting::RecordTablePassword, "copy-test-key");
        if (!uri.empty()) {
            settings.write(setting::SharedDatabase, uri);
            settings.write(setting::SharedDatabasePassword, password);
        }
    }
    ~RunFolder() { fs::remove_all(m_path); }
    std::string path() const { return m_path.string(); }
    std::string file(const std::string& name) const { return (m_path / name).string(); }
    SettingsFile settings() const { return SettingsFile(file("data.ini")); }

    // A record written and kept, its PDF a real one.
    bool keep(RecordArchive& archive, const std::string& name, const std::string& at) const
    {
        // w.doc differs per patient name, but w.pdf is the same sample for every record, so two
        // kept records share identical PDF bytes.
        std::ofstream(file("w.doc"), std::ios::binary | std::ios::trunc) << "DOC " << name;
        std::ofstream(file("w.pdf"), std::ios::binary | std::ios::trunc) << test::samplePdf();
        return archive.add({"0000000123", name, "入院记录", at, "张医生", file("w.doc"), file("w.pdf")}).has_value();
    }

    // The chosen record's copy as 病历档案 exports it, written to `name`.
    std::string exportCopy(const RecordArchive& archive, const ArchivedRecord& record, const std::string& name) const
    {
        // Reads the PDF checked against the archive and marks it as a handed-out copy; the test
        // fails if no mark was added.
        const VerifiedFile pdf = archive.readVerified(record, true);
        bool marked = false;
        const std::string copy = handedOutCopy(archive, record, pdf.bytes, marked);
        EXPECT_TRUE(marked);
        std::ofstream(file(name), std::ios::binary | std::ios::trunc) << copy;
        return file(name);
    }

private:
    fs::path m_path;
};

} // namespace

TEST(ArchiveCopy, ACopyFromTheServerNamesItsPlaceInTheChainAndIsKnownWhenHandedBack)
{
    OSTREL_NEED_POSTGRES();
    TestDatabase database;
    ASSERT_TRUE(database.ready()) << database.error();
    const RunFolder run(database.uri(), database.password());
    auto archive = openRecordArchive(run.path(), run.settings());
    ASSERT_TRUE(archive);
    ASSERT_TRUE(run.keep(*archive, "李四", "2026-12-14 09:00:00"));
    ASSERT_TRUE(run.keep(*archive, "王五", "2026-12-14 10:00:00"));
    // With a database uri the archive is a SharedRecordArchive; sendWaiting moves both kept
    // records to the server, 李四 first, so 王五 holds chain position 2.
    ASSERT_TRUE(static_cast<SharedRecordArchive*>(archive.get())->sendWaiting().ok);
    const auto found = archive->search({"王五", "", "", "", 0});
    ASSERT_EQ(found.size(), 1u);
    // Confirms the record can be fetched back from the server before its place is looked up.
    ASSERT_TRUE(archive->checkFetches(found[0])) << "the record is not on the server";

    PgConnection db;
    ASSERT_TRUE(db.connect(database.uri(), database.password()));
    const PgResult head = db.exec("SELECT chain_hash FROM records WHERE chain_position = 2");
    ASSERT_EQ(head.rows(), 1);
    const auto place = archive->placeOf(found[0]);
    ASSERT_TRUE(place);
    // The place must name the server, position 2 and the chain hash the server stores for that
    // position.
    EXPECT_EQ(*place, (ArchivePlace{true, 2, head.text(0, 0)}));

    const std::string copy = run.exportCopy(*archive, found[0], "back.pdf");
    const MoveOutcome good = verifyCopy(run.path(), run.settings(), copy);
    EXPECT_TRUE(good.ok) << good.message;
    EXPECT_EQ(good.message, "是存档的副本：住院号 0000000123，王五，入院记录，写于 2026-12-14 10:00:00（病历链第 2 份）");

    // The same copy claiming the first record's place: the first record's PDF is the same file,
    // yet the copy is not that record's.
    std::string bytes = *readWholeFile(copy);
    const std::size_t mark = bytes.rfind("chain 2 ");
    ASSERT_NE(mark, std::string::npos);
    // The replacement has the same eight bytes, so only the claimed position changes; its PDF
    // still equals record 1's, yet the copy is refused.
    bytes.replace(mark, 8, "chain 1 ");
    std::ofstream(run.file("claimed.pdf"), std::ios::binary) << bytes;
    const MoveOutcome claimed = verifyCopy(run.path(), run.settings(), run.file("claimed.pdf"));
    EXPECT_FALSE(claimed.ok);
    EXPECT_EQ(claimed.message, "不是存档的副本：与存档的PDF不同（住院号 0000000123，李四，入院记录，写于 2026-12-14 09:00:00）");

    // A PDF changed on the server cannot vouch for any copy.
    ASSERT_TRUE(db.exec("SET session_replication_role = replica").ok());
    ASSERT_TRUE(db.exec("UPDATE records SET pdf = $1 WHERE chain_position = 2", {PgParam::bytes("%PDF-1.4 changed")}).ok());
    const MoveOutcome broken = verifyCopy(run.path(), run.settings(), copy);
    EXPECT_FALSE(broken.ok);
    // With the stored PDF changed, even the untouched good copy is refused.
    EXPECT_NE(broken.message.find("存档的PDF已被改动"), std::string::npos) << broken.message;

    const MoveOutcome missing = verifyCopy(run.path(), run.settings(), run.file("nothing-here.pdf"));
    EXPECT_FALSE(missing.ok);
    // A file that cannot be read is reported with its full path.
    EXPECT_EQ(missing.message, "文件无法读取：" + run.file("nothing-here.pdf"));
}

TEST(ArchiveCopy, AWorkstationWithoutAServerMarksAndChecksItsOwnRecords)
{
    const RunFolder run;
    auto archive = openRecordArchive(run.path(), run.settings());
    ASSERT_TRUE(archive);
    ASSERT_TRUE(run.keep(*archive, "李四", "2026-12-14 09:00:00"));
    const auto found = archive->search({});
    ASSERT_EQ(found.size(), 1u);
    const std::string copy = run.exportCopy(*archive, found[0], "back.pdf");
    // The next day, another start of the program.
    archive.reset();
    const MoveOutcome good = verifyCopy(run.path(), run.settings(), copy);
    EXPECT_TRUE(good.ok) << good.message;
    // Without a server the place named is this workstation's own number, 1 for the first record
    // kept.
    EXPECT_EQ(good.message, "是存档的副本：住院号 0000000123，李四，入院记录，写于 2026-12-14 09:00:00（本工作站第 1 号）");
}
