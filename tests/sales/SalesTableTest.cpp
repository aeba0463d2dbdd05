/*
 * Tests the per-day sale tables and the helpers around them. Before each test the fixture makes a
 * temporary run folder with a "mydata" subfolder, points the program at it and stores a table
 * password. dayPath and sale supply the file path of a day and a ready sale record. The tests
 * check how sale content and received amounts are formed, that appended sales read back as text
 * rows, and that a changed password or a file that is no table is refused. They also cover reading
 * a date range day by day, the totals row and the check for a last day after now.
 */
#include "sales/SalesFiles.h"
#include "sales/SalesStatistics.h"
#include "sales/SalesTable.h"

#include "core/Settings.h"
#include "core/SettingsFile.h"

#include "../core/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

namespace ostrel {
namespace {

namespace fs = std::filesystem;

class SalesTableTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The fixture owns the temporary folder, so it lives exactly as long as one test; its path
        // becomes the run folder.
        m_folder = std::make_unique<test::TempFolder>("sales_table");
        m_run = m_folder->path();
        fs::create_directories(m_run / "mydata");
        // The run folder is set before the password is written, so the setting is stored while the
        // run folder already points at this test's folder.
        setRunFolder(m_run.string());
        // Every append and read in these tests depends on this password;
        // WrongPasswordOrForeignFileCannotBeOpened changes it to show that a table written with it
        // no longer opens.
        writeSetting(setting::SalesTablePassword, "sales-test-key");
    }

    // The result is dereferenced without a check, so this helper relies on "doctor1" giving a
    // path; the false selects the same edition readSalesDays is asked for below.
    static std::string dayPath(const DateTime& day) { return *salesFilePath("doctor1", false, day); }

    static SaleRecord sale(const std::string& receipt, float total)
    {
        SaleRecord s;
        s.receipt = receipt;
        // Built in the saleContent form: each cell followed by "&", each row ended by a literal
        // "/n". std::to_string of 12.5f gives "12.500000".
        s.content = "序号&价格&合计&/n1&" + std::to_string(total) + "&/n";
        s.total = total;
        s.payment = total;
        s.time = "2018-3-5 9:7:3";
        s.seller = "张三";
        return s;
    }

    std::unique_ptr<test::TempFolder> m_folder;
    fs::path m_run;
};

TEST(SaleContent, RowsWithTheirAmpersandsAndSlashN)
{
    // The "/n" is a slash and the letter n, not a newline; a table with only the heading row still
    // gets its row end.
    EXPECT_EQ(saleContent({{"序号", "价格", "合计"}, {"1", "12.5", "12.5"}, {"2", "3", "3"}}),
              "序号&价格&合计&/n1&12.5&12.5&/n2&3&3&/n");
    EXPECT_EQ(saleContent({{"序号", "价格", "合计"}}), "序号&价格&合计&/n");
}

TEST(SaleContent, ReceivedIsPaymentLessChangeInDecimal)
{
    // Received is payment less change, worked in decimal: 20 − 7.5 = 12.5 and 100 − 0.3 = 99.7.
    EXPECT_FLOAT_EQ(receivedAmount("20", "7.5"), 12.5f);
    EXPECT_FLOAT_EQ(receivedAmount("100", "0.3"), 99.7f);
    // A payment that is not a number counts as 0, so 0 − (−3) = 3.
    EXPECT_FLOAT_EQ(receivedAmount("abc", "-3"), 3.0f);
}

TEST_F(SalesTableTest, PostedSaleReadsBackAsListTexts)
{
    const std::string path = dayPath({2018, 3, 5});
    SaleRecord s = sale("YS201835-1", 12.5f);
    s.payment = 20;
    s.change = 7.5f;
    s.received = receivedAmount("20", "7.5");
    ASSERT_TRUE(SalesTable::append(path, s));
    SaleRecord big = sale("YS201835-2", 7654321.0f);
    ASSERT_TRUE(SalesTable::append(path, big));

    EXPECT_EQ(SalesTable::recordCount(path), 2);
    const auto rows = SalesTable::readAll(path);
    ASSERT_TRUE(rows.has_value());
    ASSERT_EQ(rows->size(), 2u);
    // The twelve cells are: number, receipt, content, total, payment, change, received, time,
    // seller, then three empty cells. The float total 12.5 is written back as "12.5".
    EXPECT_EQ((*rows)[0], (SalesRow{"1", "YS201835-1", s.content, "12.5", "20", "7.5", "12.5", "2018-3-5 9:7:3",
                                    "张三", "", "", ""}));
    // The first cell numbers the records of one file from 1 upward in append order.
    EXPECT_EQ((*rows)[1][0], "2");
    // A large float is written with six significant digits in exponent form, so 7654321 becomes
    // "7.65432e+06".
    EXPECT_EQ((*rows)[1][3], "7.65432e+06");
}

TEST_F(SalesTableTest, WrongPasswordOrForeignFileCannotBeOpened)
{
    const std::string path = dayPath({2018, 3, 5});
    ASSERT_TRUE(SalesTable::append(path, sale("YS201835-1", 3)));
    writeSetting(setting::SalesTablePassword, "another-key");
    // With the other password the same file yields neither a count nor a new record.
    EXPECT_FALSE(SalesTable::recordCount(path).has_value());
    EXPECT_FALSE(SalesTable::append(path, sale("YS201835-2", 3)));

    const std::string foreign = dayPath({2018, 3, 6});
    // A plain text file at a day's path is neither appended to nor read as a table.
    std::ofstream(foreign) << "not a table";
    EXPECT_FALSE(SalesTable::append(foreign, sale("YS201836-1", 3)));
    EXPECT_FALSE(SalesTable::readAll(foreign).has_value());
}

TEST_F(SalesTableTest, RangeListsOnlyDaysWithTables)
{
    // Three days, sales on the middle one only; then two days with one sale each.
    ASSERT_TRUE(SalesTable::append(dayPath({2018, 2, 28}), sale("YS2018228-1", 12.5f)));
    ASSERT_TRUE(SalesTable::append(dayPath({2018, 2, 28}), sale("YS2018228-2", 3)));
    ASSERT_TRUE(SalesTable::append(dayPath({2018, 3, 10}), sale("YS2018310-1", 1)));
    ASSERT_TRUE(SalesTable::append(dayPath({2018, 3, 11}), sale("YS2018311-1", 2)));

    // The cancel predicate always answers false, so every day in the range is read; each day's
    // rows reach the callback as one vector and are collected in order.
    auto collect = [](DateTime first, DateTime last) {
        std::vector<SalesRow> rows;
        readSalesDays("doctor1", false, first, last, [] { return false; },
                      [&rows](std::vector<SalesRow> day) { rows.insert(rows.end(), day.begin(), day.end()); });
        return rows;
    };

    // 27 Feb to 1 Mar spans three days, and only the 28th has a table, so just its two sales come
    // back.
    const auto middle = collect({2018, 2, 27}, {2018, 3, 1});
    ASSERT_EQ(middle.size(), 2u);
    EXPECT_EQ(middle[0][1], "YS2018228-1");
    EXPECT_EQ(middle[1][1], "YS2018228-2");

    const auto twoDays = collect({2018, 3, 10}, {2018, 3, 11});
    ASSERT_EQ(twoDays.size(), 2u);
    EXPECT_EQ(twoDays[0][0], "1");
    // Numbering restarts at 1 in each day's table, so both days' first sales read "1".
    EXPECT_EQ(twoDays[1][0], "1");
    EXPECT_EQ(twoDays[1][1], "YS2018311-1");

    // When the first day lies after the last, nothing is read.
    EXPECT_TRUE(collect({2018, 3, 11}, {2018, 3, 10}).empty());
    // The other edition's tables are not listed.
    std::vector<SalesRow> network;
    // true reads the other edition's paths, where none of the tables above were written.
    readSalesDays("doctor1", true, {2018, 2, 27}, {2018, 3, 11}, [] { return false; },
                  [&network](std::vector<SalesRow> day) { network.insert(network.end(), day.begin(), day.end()); });
    EXPECT_TRUE(network.empty());
}

TEST(SalesTotals, SumsInDecimalAndCountsReceipts)
{
    const std::vector<SalesRow> rows = {
        {"1", "YS2018228-1", "x", "12.5", "20", "7.5", "12.5", "t", "张三", "", "", ""},
        {"2", "YS2018228-2", "y", "3", "3", "0", "3", "t", "张三", "", "", ""},
    };
    // Columns 3 to 6 are summed: 12.5 + 3 = 15.5, 20 + 3 = 23, 7.5 + 0 = 7.5, 12.5 + 3 = 15.5. The
    // count of rows goes in with "单", the content cell becomes a single space and the given name
    // closes the row.
    EXPECT_EQ(salesTotalsRow(rows, "李四"),
              (SalesRow{"合计", "2单", " ", "15.5", "23", "7.5", "15.5", "", "", "0", "统计人员", "李四"}));
    // 0.1 + 0.2 stays exact; a cell that is not a number counts as 0.
    const std::vector<SalesRow> tenths = {
        {"1", "a", "", "0.1", "", "", "", "", "", "", "", ""},
        {"2", "b", "", "0.2", "", "", "", "", "", "", "", ""},
        {"3", "c", "", "abc", "", "", "", "", "", "", "", ""},
    };
    EXPECT_EQ(salesTotalsRow(tenths, "")[3], "0.3");
    // Every row counts as a receipt, including the one whose total is not a number.
    EXPECT_EQ(salesTotalsRow(tenths, "")[1], "3单");
}

TEST(SalesTotals, LastDayAfterNow)
{
    const DateTime now{2018, 3, 5, 15, 30, 0};
    // The comparison is by day: 5 March is not after now even though its start is hours before
    // 15:30, and only later dates count.
    EXPECT_FALSE(lastDayAfterNow({2018, 3, 5}, now));
    EXPECT_FALSE(lastDayAfterNow({2018, 3, 4}, now));
    EXPECT_TRUE(lastDayAfterNow({2018, 3, 6}, now));
    EXPECT_TRUE(lastDayAfterNow({2019, 1, 1}, now));
}

} // namespace
} // namespace ostrel
