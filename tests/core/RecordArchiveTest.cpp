// The local record archive on a real enciphered table and real files in a folder of the test's own.
#include "core/LocalRecordArchive.h"
#include "core/TableFile.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace ostrel {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPassword = "archive-test-key";

struct ArchiveFixture {
    test::TempFolder folder{"record-archive"};

    // A freshly written pair, as the office leaves it in the run folder.
    RecordToKeep written(const std::string& number, const std::string& name, const std::string& at,
                         const std::string& body = "record body")
    {
        const std::string doc = folder.file("入院记录.doc");
        const std::string pdf = folder.file("入院记录.pdf");
        std::ofstream(doc, std::ios::binary | std::ios::trunc) << "DOC " << name << ' ' << body;
        std::ofstream(pdf, std::ios::binary | std::ios::trunc) << "%PDF " << name << ' ' << body;
        return {number, name, "入院记录", at, "张医生", doc, pdf};
    }
    std::string read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

// Two objects on one table (one opened only to keep records, as the record writer opens it, one
// to search): whichever adds, every row gets an ID of its own, and the rows after an ID are read
// from the table, whatever either object read at its opening.
TEST(RecordArchive, TwoObjectsOnOneTableNeverShareAnIdAndRowsAfterReadsTheTable)
{
    ArchiveFixture f;
    LocalRecordArchive keeper(f.folder.path().string(), kPassword);
    ASSERT_TRUE(keeper.open(false));
    LocalRecordArchive searcher(f.folder.path().string(), kPassword);
    ASSERT_TRUE(searcher.open());
    ASSERT_TRUE(keeper.add(f.written("0000001", "甲", "2026-12-14 08:00:00")));
    ASSERT_TRUE(searcher.add(f.written("0000002", "乙", "2026-12-14 08:10:00")));
    ASSERT_TRUE(keeper.add(f.written("0000003", "丙", "2026-12-14 08:20:00")));
    const auto after = [&](const LocalRecordArchive& archive, std::int64_t id) {
        std::vector<std::pair<std::int64_t, std::string>> out;
        const auto rows = archive.rowsAfter(id);
        for (const auto& r : rows.value()) out.emplace_back(r.id, r.patientName);
        return out;
    };
    using Rows = std::vector<std::pair<std::int64_t, std::string>>;
    EXPECT_EQ(after(keeper, 0), (Rows{{1, "甲"}, {2, "乙"}, {3, "丙"}}));
    EXPECT_EQ(after(searcher, 1), (Rows{{2, "乙"}, {3, "丙"}}));
    EXPECT_EQ(after(keeper, 3), Rows{});
    // The searcher finds the keeper's rows once it opens again.
    ASSERT_TRUE(searcher.open());
    EXPECT_EQ(searcher.size(), 3u);
    EXPECT_FALSE(LocalRecordArchive(f.folder.path().string(), "wrong key").rowsAfter(0));
}

TEST(RecordArchive, KeepsEveryRecordAcrossReopeningNewestFirst)
{
    ArchiveFixture f;
    {
        LocalRecordArchive archive(f.folder.path().string(), kPassword);
        ASSERT_TRUE(archive.open());
        ASSERT_TRUE(archive.add(f.written("0000123", "李四", "2026-12-14 09:30:00")));
        // The next patient overwrites the run folder's record; the kept one stays.
        ASSERT_TRUE(archive.add(f.written("0000124", "王五", "2026-12-14 09:41:10")));
        // The same patient again within the same second gets a name of its own.
        ASSERT_TRUE(archive.add(f.written("0000124", "王五", "2026-12-14 09:41:10", "second version")));
    }
    LocalRecordArchive again(f.folder.path().string(), kPassword);
    ASSERT_TRUE(again.open());
    const auto all = again.search({});
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].patientName, "王五");
    EXPECT_EQ(all[0].id, 3);
    EXPECT_EQ(all[2].patientName, "李四");
    EXPECT_EQ(all[2].documentFile, "records/2026/12/0000123_李四_入院记录_20261214093000.doc");
    EXPECT_EQ(all[0].documentFile, "records/2026/12/0000124_王五_入院记录_20261214094110-2.doc");
    EXPECT_EQ(f.read(again.localPath(all[2], false)), "DOC 李四 record body");
    EXPECT_EQ(f.read(again.localPath(all[0], true)), "%PDF 王五 second version");
    EXPECT_EQ(f.read(again.localPath(all[1], true)), "%PDF 王五 record body");
    for (const auto& r : all) {
        EXPECT_EQ(again.verify(r, false), KeptFileState::Intact);
        EXPECT_EQ(again.verify(r, true), KeptFileState::Intact);
        EXPECT_EQ(r.writtenBy, "张医生");
        EXPECT_EQ(r.documentHash.size(), 64u);
    }
}

TEST(RecordArchive, TableIsEncipheredWithTheGivenPassword)
{
    ArchiveFixture f;
    LocalRecordArchive archive(f.folder.path().string(), kPassword);
    ASSERT_TRUE(archive.open());
    TableFile plain;
    EXPECT_FALSE(plain.open(archive.tablePath()));
    EXPECT_FALSE(LocalRecordArchive(f.folder.path().string(), "wrong").open());
    EXPECT_TRUE(plain.open(archive.tablePath(), {}, kPassword));
}

TEST(RecordArchive, OutsideTextNeverLeavesTheRecordsFolder)
{
    ArchiveFixture f;
    LocalRecordArchive archive(f.folder.path().string(), kPassword);
    ASSERT_TRUE(archive.open());
    const std::string hostile[][2] = {
        {"../../etc", "passwd"},  {"/tmp/x", "李/四"},     {"..", ".."},          {"0001", "../../../逃"},
        {"a\\b", "c:d*e?"},       {"", ""},                {"\n\t", "\x01\x7f"},  {"0002", std::string(300, '/')},
        {"0003", "\xff\xfe bad"}, {"0004", "王\xc2\x85五"},
    };
    const fs::path records = fs::weakly_canonical(f.folder.path() / "records");
    for (const auto& [number, name] : hostile) {
        const auto kept = archive.add(f.written(number, name, "2026-01-02 03:04:05"));
        ASSERT_TRUE(kept) << number << " " << name;
        for (const std::string& file : {kept->documentFile, kept->pdfFile}) {
            const fs::path path = fs::weakly_canonical(archive.localPath(*kept, file == kept->pdfFile));
            EXPECT_EQ(path.parent_path(), records / "2026" / "01") << file;
            EXPECT_TRUE(fs::is_regular_file(path)) << file;
        }
        EXPECT_EQ(kept->patientName, name);   // the row keeps the name as it was
    }
    // Nothing was written anywhere else.
    std::size_t outside = 0;
    for (const auto& entry : fs::recursive_directory_iterator(f.folder.path()))
        if (entry.is_regular_file() && entry.path().string().rfind(records.string(), 0) != 0) ++outside;
    EXPECT_EQ(outside, 3u);   // the two written files and the table
}

TEST(RecordArchive, SafeFileNamePart)
{
    const std::pair<std::string, std::string> cases[] = {
        {"李四", "李四"},         {"../..", "_____"},      {"a/b\\c", "a_b_c"},     {"", "_"},
        {"0000123", "0000123"},   {"张 三", "张_三"},       {std::string("x\0y", 3), "x_y"},       {"Ab-9", "Ab-9"},
        {"\xe6\x9d", "__"},       {"\xc2\xa0", "_"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(safeFileNamePart(in), out) << in;
    EXPECT_EQ(safeFileNamePart(std::string(30, 'x') + "李四王五", 33), std::string(30, 'x') + "李");
}

TEST(RecordArchive, AChangedOrMissingFileIsSeen)
{
    ArchiveFixture f;
    LocalRecordArchive archive(f.folder.path().string(), kPassword);
    ASSERT_TRUE(archive.open());
    const auto kept = archive.add(f.written("0000200", "赵六", "2026-12-14 10:00:00"));
    ASSERT_TRUE(kept);
    std::ofstream(archive.localPath(*kept, true), std::ios::binary | std::ios::app) << "tampered";
    EXPECT_EQ(archive.verify(*kept, true), KeptFileState::Changed);
    EXPECT_EQ(archive.verify(*kept, false), KeptFileState::Intact);
    fs::remove(archive.localPath(*kept, false));
    EXPECT_EQ(archive.verify(*kept, false), KeptFileState::Missing);
    // A row whose file name points out of the records folder gives no path.
    ArchivedRecord forged = *kept;
    forged.pdfFile = "records/../mydata/archive.edb";
    EXPECT_EQ(archive.localPath(forged, true), "");
    EXPECT_EQ(archive.verify(forged, true), KeptFileState::Missing);
}

// The kept files name their patients: each is the owner's only, in folders of the owner's only,
// under the usual umask 022.  The second day: folders an older version left open to others are
// narrowed by the next record kept there.
TEST(RecordArchive, KeptFilesAndTheirFoldersAreTheOwnersOnly)
{
    ArchiveFixture f;
    const fs::path root = f.folder.path();
    fs::create_directories(root / "records/2025/03");
    for (const char* old : {"records", "records/2025", "records/2025/03"}) fs::permissions(root / old, fs::perms(0755));
    fs::permissions(root / "records/2025", fs::perms(0711));
    fs::permissions(root / "records/2025/03", fs::perms(0750));
    const mode_t umaskBefore = ::umask(022);
    LocalRecordArchive archive(root.string(), kPassword);
    ASSERT_TRUE(archive.open());
    const auto fresh = archive.add(f.written("0000500", "钱一", "2026-12-14 12:00:00"));
    const auto older = archive.add(f.written("0000501", "钱二", "2025-03-01 08:00:00"));
    ::umask(umaskBefore);
    ASSERT_TRUE(fresh && older);
    const auto mode = [](const fs::path& p) { return static_cast<int>(fs::symlink_status(p).permissions()); };
    for (const auto& kept : {*fresh, *older})
        for (bool pdf : {false, true}) EXPECT_EQ(mode(archive.localPath(kept, pdf)), 0600) << archive.localPath(kept, pdf);
    for (const char* folder : {"records", "records/2026", "records/2026/12", "records/2025", "records/2025/03"})
        EXPECT_EQ(mode(root / folder), 0700) << folder;
}

TEST(RecordArchive, AFailedCopyKeepsNothing)
{
    ArchiveFixture f;
    LocalRecordArchive archive(f.folder.path().string(), kPassword);
    ASSERT_TRUE(archive.open());
    RecordToKeep record = f.written("0000300", "孙七", "2026-12-14 11:00:00");
    record.pdfPath = f.folder.file("no-such.pdf");
    EXPECT_FALSE(archive.add(record));
    EXPECT_TRUE(archive.search({}).empty());
    EXPECT_TRUE(fs::is_empty(f.folder.path() / "records/2026/12"));
    LocalRecordArchive again(f.folder.path().string(), kPassword);
    ASSERT_TRUE(again.open());
    EXPECT_EQ(again.size(), 0u);
}

TEST(RecordArchive, SearchByNameNumberAndDays)
{
    ArchiveFixture f;
    LocalRecordArchive archive(f.folder.path().string(), kPassword);
    ASSERT_TRUE(archive.open());
    ASSERT_TRUE(archive.add(f.written("0000401", "周八", "2026-11-30 23:59:59")));
    ASSERT_TRUE(archive.add(f.written("0000402", "吴九", "2026-12-01 00:00:00")));
    ASSERT_TRUE(archive.add(f.written("0000403", "周八九", "2026-12-02 08:00:00")));
    // Kept out of time order: still found newest first.
    ASSERT_TRUE(archive.add(f.written("0000404", "郑十", "2026-11-29 08:00:00")));
    const auto numbers = [&](const ArchiveQuery& query) {
        std::vector<std::string> out;
        for (const auto& r : archive.search(query)) out.push_back(r.inpatientNumber);
        return out;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(numbers({}), (V{"0000403", "0000402", "0000401", "0000404"}));
    EXPECT_EQ(numbers({"周八", "", "", "", 0}), (V{"0000403", "0000401"}));
    EXPECT_EQ(numbers({"", "402", "", "", 0}), (V{"0000402"}));
    EXPECT_EQ(numbers({"", "", "2026-11-30", "2026-12-01", 0}), (V{"0000402", "0000401"}));
    EXPECT_EQ(numbers({"", "", "2026-12-01", "", 0}), (V{"0000403", "0000402"}));
    EXPECT_EQ(numbers({"", "", "", "", 2}), (V{"0000403", "0000402"}));
    EXPECT_EQ(numbers({"周", "", "2026-12-03", "", 0}), V{});
}

} // namespace
} // namespace ostrel
