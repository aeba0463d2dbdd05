/*
 * Checks the sales file names and receipt numbers built from a date, and the account folders made
 * under the run folder's mydata directory. Month and day are written without leading zeros, so
 * 2018-1-11 and 2018-11-1 give the same name. The receipt number is the record count plus one.
 * Each folder test points setRunFolder at its own temporary folder before touching the disk.
 */
#include "sales/SalesFiles.h"

#include "core/SettingsFile.h"

#include "../core/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace ostrel {
namespace {

namespace fs = std::filesystem;

TEST(SalesFiles, NamesAndReceiptsWithoutLeadingZeros)
{
    const struct {
        DateTime day;
        bool network;
        int records;
        const char* file;
        const char* receipt;
    } cases[] = {
        {{2018, 3, 5}, false, 3, "loca201835-sale.edb", "YS201835-4"},
        {{2018, 1, 11}, false, 0, "loca2018111-sale.edb", "YS2018111-1"},
        {{2018, 11, 1}, false, 0, "loca2018111-sale.edb", "YS2018111-1"},
        {{2018, 12, 25}, true, 9, "net20181225-sale.edb", "YS20181225-10"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(salesFileName(c.network, c.day), c.file);
        EXPECT_EQ(receiptNumber(c.day, c.records), c.receipt);
    }
}

TEST(SalesFiles, AccountFolderIsCreatedUnderMydata)
{
    const test::TempFolder folder("sales_files_run");
    const fs::path& run = folder.path();
    setRunFolder(run.string());

    // Asking for the path creates the account folder as a side effect, and the directory checks
    // below depend on that.
    const auto path = salesFilePath("doctor1", false, {2018, 1, 11});
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(fs::path(*path), run / "mydata" / "doctor1" / "loca2018111-sale.edb");
    EXPECT_TRUE(fs::is_directory(run / "mydata" / "doctor1"));
    EXPECT_TRUE(salesFolder("张医生").has_value());
    EXPECT_TRUE(fs::is_directory(run / "mydata" / "张医生"));
}

TEST(SalesFiles, AccountsThatCannotBeFolderNames)
{
    const test::TempFolder folder("sales_files_bad");
    const fs::path& run = folder.path();
    setRunFolder(run.string());

    // Each name here is rejected both by the check and by salesFilePath, so no folder is made for
    // any of them.
    for (const char* account : {"", "..", "../x", "a/b", "a\\b", "x..y", "a:b", "a*", "a?", "a|b", "a<b", "a\"b",
                                "tab\tin", "end.", "end "}) {
        EXPECT_FALSE(isUsableAccountFolder(account)) << account;
        EXPECT_FALSE(salesFilePath(account, false, {2018, 3, 5}).has_value()) << account;
    }
    // Nothing escaped the mydata folder.
    for (const auto& entry : fs::directory_iterator(run)) EXPECT_EQ(entry.path().filename(), "mydata");
}

} // namespace
} // namespace ostrel
