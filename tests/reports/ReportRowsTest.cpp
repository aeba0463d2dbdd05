// The list rules: totals (made again they replace the totals row), numbering, the self-pay
// arithmetic, blank entries; and an export whose save fails.
#include "reports/ReportExport.h"
#include "reports/ReportRows.h"

#include "office/ExcelTable.h"

#include "ReportsTestSupport.h"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

// An eight-column outpatient row with fixed middle columns and serial 60001; compensation and
// self-pay default to a single space, an entry the totals count as zero.
ReportRow outpatient(const char* n, const char* name, const char* total, const char* comp = " ", const char* self = " ")
{
    return {n, "11.1", "MZ01", name, total, comp, self, "60001"};
}

TEST(ReportRows, OutpatientTotalsCountSpacesAsZeroAndReplaceTheEarlierTotals)
{
    ReportList rows;
    // Even i gives 20 and odd i gives 10.5: six of each, so 6 × 20 + 6 × 10.5 = 183, the total
    // expected below.
    for (int i = 0; i < 12; ++i) rows.push_back(outpatient("", "某", i % 2 ? "10.5" : "20"));
    rows[3][5] = "5.25";
    rows[3][6] = "5.25";
    ASSERT_TRUE(makeTotals(ReportKind::Outpatient, rows));
    // Column 3 counts the patients as "12人"; only row 3 holds compensation and self-pay, so both
    // sums are 5.25; the serial column of the totals row is empty.
    const ReportRow expected{"合计", " ", " ", "12人", "183", "5.25", "5.25", ""};
    EXPECT_EQ(rows.back(), expected);
    // The earlier totals row is dropped, not summed: 183 − 3 = 180 over thirteen patients.
    rows.push_back(outpatient("13", "新", "-3"));
    ASSERT_TRUE(makeTotals(ReportKind::Outpatient, rows));
    ASSERT_EQ(rows.size(), 14u) << "one totals row, at the end";
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(), isTotalsRow), 1);
    EXPECT_EQ(rows.back()[3], "13人");
    EXPECT_EQ(rows.back()[4], "180");

    // An empty list and a list holding only a totals row both make no totals, and the lone totals
    // row is neither removed nor duplicated.
    ReportList none;
    EXPECT_FALSE(makeTotals(ReportKind::Outpatient, none));
    ReportList onlyTotals{expected};
    EXPECT_FALSE(makeTotals(ReportKind::Outpatient, onlyTotals));
    EXPECT_EQ(onlyTotals.size(), 1u);
}

TEST(ReportRows, InpatientTotalsSelfPayAndNumbering)
{
    // Inpatient rows have 23 columns: 18 total, 19 compensation, 20 assistance, 21 self-pay;
    // self-pay = total − compensation − assistance, e.g. 1000 − 300 − 50 = 650.
    ReportRow a(23), b(23);
    a[0] = "1", a[2] = "张三", a[3] = "4", a[18] = "1000", a[20] = "50";
    b[0] = "2", b[2] = "李四", b[3] = "2", b[18] = "0.1", b[19] = "abc";
    a[19] = "300";
    recomputeSelfPay(a);
    EXPECT_EQ(a[21], "650");
    recomputeSelfPay(b);
    EXPECT_EQ(b[21], "0.1") << "a cell that is not a number counts as 0";
    // 0.1 − 0.3 must come out as the text "-0.2", so the arithmetic has to give exact decimal
    // results.
    b[19] = "0.3";
    recomputeSelfPay(b);
    EXPECT_EQ(b[21], "-0.2");

    ReportList rows{a, b};
    ASSERT_TRUE(makeTotals(ReportKind::Inpatient, rows));
    const ReportRow& t = rows.back();
    EXPECT_EQ(t[0], "合计");
    EXPECT_EQ(t[1], " ");
    EXPECT_EQ(t[2], "2人");
    EXPECT_EQ(t[3], "6");
    // Each column is summed: 1000 + 0.1, 300 + 0.3, 50 + 0, 650 + (−0.2) = 649.8; column 3 sums 4
    // + 2 = 6.
    EXPECT_EQ(t[18], "1000.1");
    EXPECT_EQ(t[19], "300.3");
    EXPECT_EQ(t[20], "50");
    EXPECT_EQ(t[21], "649.8");
    EXPECT_EQ(t[22], "");

    // After the first row goes, renumber gives the remaining patient 1 and leaves the totals row's
    // label in place.
    rows.erase(rows.begin());
    renumber(rows);
    EXPECT_EQ(rows[0][0], "1");
    EXPECT_EQ(rows[1][0], "合计");
}

TEST(ReportRows, RowsAppendedBehindATotalsRowNumberOnWithoutAGap)
{
    ReportList rows{outpatient("1", "甲", "10"), outpatient("2", "乙", "20")};
    ASSERT_TRUE(makeTotals(ReportKind::Outpatient, rows));
    // A second fetch appends behind the totals row: the totals row is no patient.
    EXPECT_EQ(nextRowNumber(rows), "3");
    rows.push_back(outpatient("3", "丙", "30"));
    // A list numbered with a gap (an earlier program's list) is numbered afresh by the totals.
    rows.push_back(outpatient("9", "丁", "40"));
    // The totals renumber every patient from 1, so the gap at "9" closes to 1, 2, 3, 4.
    ASSERT_TRUE(makeTotals(ReportKind::Outpatient, rows));
    std::vector<std::string> numbers;
    for (const ReportRow& row : rows) numbers.push_back(row[0]);
    EXPECT_EQ(numbers, (std::vector<std::string>{"1", "2", "3", "4", "合计"}));
    EXPECT_EQ(rows.back()[3], "4人");
    // An empty list starts numbering at 1.
    EXPECT_EQ(nextRowNumber({}), "1");
}

TEST(ReportRows, BlankEntries)
{
    // The full-width space U+3000 counts as blank just like ASCII spaces, alone or mixed.
    for (const char* blank : {"", " ", "   ", "\u3000", " \u3000 "}) EXPECT_TRUE(isBlankEntry(blank)) << blank;
    // Any other character makes an entry non-blank, even with spaces around it or inside it.
    for (const char* entry : {"0", " 3 ", "李四", "a b"}) EXPECT_FALSE(isBlankEntry(entry)) << entry;
}

TEST(ReportExport, ASaveThatFailsIsNoSuccess)
{
    test::TempRunFolder run;
    OfficeSession session(test::installedOffice());
    ExcelTable excel(session);
    const ReportList rows{outpatient("1", "孙丽华", "86.5")};
    const std::string path = run.file("门诊.xls");
    // The save goes beside the file and is renamed over it: a folder in its way makes it fail.
    std::filesystem::create_directories(path + ".saving/x");
    EXPECT_EQ(exportReport(ReportKind::Outpatient, rows, path, kAceProvider, excel), ExportResult::Unsaved);
    std::filesystem::remove_all(path + ".saving");
    // A target folder that does not exist fails at opening rather than saving, and the result
    // tells the two apart.
    EXPECT_EQ(exportReport(ReportKind::Outpatient, rows, run.file("无此目录/门诊.xls"), kAceProvider, excel),
              ExportResult::Unopened);
    // The callbacks report the step maximum (the row count, here 1) and count each step taken.
    int maximum = -1, steps = 0;
    EXPECT_EQ(exportReport(ReportKind::Outpatient, rows, path, kAceProvider, excel, [&](int m) { maximum = m; },
                           [&] { ++steps; }),
              ExportResult::Saved);
    EXPECT_EQ(maximum, 1);
    EXPECT_EQ(steps, 2) << "one step per row and one after the last";

    // A folder whose name holds the separator of the connection text.
    std::filesystem::create_directories(run.file("a;b"));
    const std::string semicolon = run.file("a;b/门诊;1.xls");
    ASSERT_EQ(exportReport(ReportKind::Outpatient, rows, semicolon, kAceProvider, excel), ExportResult::Saved);
    // Reading back through the connection text proves the semicolons in folder and file name
    // survive; the first nextRow passes a heading row and the second reaches the one patient,
    // whose column 3 holds the name.
    ASSERT_TRUE(excel.openWorkbook(excelConnectionText(kAceProvider, semicolon, false)));
    ASSERT_TRUE(excel.openSheet("select * from [Sheet1$]"));
    excel.nextRow();
    excel.nextRow();
    EXPECT_EQ(excel.readText(3), "孙丽华");
    excel.closeWorkbook();
}

} // namespace
} // namespace ostrel
