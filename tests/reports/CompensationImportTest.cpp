// The compensation import: reading the insurance's workbooks (made by the real office), the
// settings questions, and the merges into report rows.
#include "office/CompensationImport.h"
#include "office/ExcelTable.h"

#include "Workbooks.h"
#include "core/Settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace ostrel {

// gtest looks this function up in the type's namespace to print UnreadRow values in failure
// messages.
void PrintTo(const UnreadRow& row, std::ostream* os)
{
    *os << "{" << row.sheetRow << ", " << row.name << ", " << row.total << ", " << row.amount << ", "
        << unreadReasonText(row.reason) << "}";
}

namespace {

using test::Cell;
using test::Empty;
using test::SheetRows;

class CompensationImportTest : public ::testing::Test {
protected:
    // One office session serves every test in the suite; each test builds its own ExcelTable on
    // it.
    static void SetUpTestSuite() { s_session = new OfficeSession(test::installedOffice()); }
    static void TearDownTestSuite()
    {
        delete s_session;
        s_session = nullptr;
    }

    // Columns are 1-based text numbers: name "2", total "4" and amount "5" pick the 姓名, 总费用 and
    // 补偿金额 cells of monthList's rows.
    void setColumns(const char* sheet, const char* name, const char* total, const char* amount)
    {
        const setting::CompensationSheet& keys = compensationKeys(CompensationKind::Inpatient);
        writeSetting(keys.sheet, sheet);
        writeSetting(keys.name, name);
        writeSetting(keys.total, total);
        writeSetting(keys.amount, amount);
    }

    // Field names, a column-title row, 30 patients with two unusable rows among them, a totals row.
    std::string monthList()
    {
        SheetRows rows;
        rows.push_back({std::string("序号"), std::string("姓名"), std::string("身份证号"), std::string("总费用"),
                        std::string("补偿金额")});
        rows.push_back({std::string("序号"), std::string("患者姓名"), std::string("证件"), std::string("住院总费用"),
                        std::string("本次补偿")});
        for (int i = 1; i <= 30; ++i) {
            const std::string name = "患者" + std::to_string(i);
            double total = 1000 + i, amount = 500 + i;
            // Patient 1 gives a self-pay of 1000 − 833.3 = 166.7 and patient 2 gives 1234.5 − 502
            // = 732.5. Both check that the subtraction comes out in exact decimals.
            if (i == 1) total = 1000, amount = 833.3;
            if (i == 2) total = 1234.5;
            rows.push_back({double(i), name, std::string("4201"), total, amount});
            // Sheet rows: field names are row 1, titles row 2, and patient i row 2+i up to patient
            // 10 (row 12). This row is row 13, patient 11 moves to row 14, the row at i==20 is row
            // 24, patient 30 is row 34 and the totals row is row 35.
            if (i == 10) rows.push_back({double(99), std::string("无总费用"), std::string("x"), Empty{}, 10.0});
            if (i == 20) rows.push_back({double(98), std::string("金额不明"), std::string("x"), 300.0, std::string("待定")});
        }
        rows.push_back({std::string("合计"), std::string("30人"), Empty{}, 40000.0, 20000.0});
        const std::string path = run.file("住院补偿公示表.xls");
        EXPECT_TRUE(test::writeWorkbook(*s_session, path, "住院补偿", rows));
        return path;
    }

    // The file dialog always answers with `path`. Each settings question is recorded in `asked`
    // and answered by `settle`, which says No unless replaced.
    ImportSteps choose(const std::string& path, std::vector<std::string>* asked = nullptr,
                       std::function<bool()> settle = [] { return false; })
    {
        ImportSteps steps;
        steps.chooseFile = [path](const std::string&, const std::string&) { return path; };
        steps.settle = [asked, settle](const std::string& question) {
            if (asked) asked->push_back(question);
            return settle();
        };
        return steps;
    }

    static OfficeSession* s_session;
    // Each test gets its own folder, so the workbooks written by one test do not reach another.
    test::TempRunFolder run;
};

OfficeSession* CompensationImportTest::s_session = nullptr;

TEST_F(CompensationImportTest, ReadsThePatientRowsBetweenTheTitlesAndTheTotals)
{
    const std::string path = monthList();
    setColumns("住院补偿", "2", "4", "5");
    ExcelTable excel(*s_session);
    ImportTable table;
    SheetNotes notes;
    ASSERT_EQ(importCompensation(CompensationKind::Inpatient, kAceProvider, excel, choose(path), table, &notes),
              ImportOutcome::Imported);
    ASSERT_EQ(table.size(), 30u) << "titles, totals and the rows without a usable total or amount are left out";
    // The check sees where each row stood and the two rows left out; the totals row is no loss.
    ASSERT_EQ(notes.sheetRows.size(), 30u);
    EXPECT_EQ(notes.sheetRows[0], 3);
    EXPECT_EQ(notes.sheetRows[10], 14) << "after the row without a total (sheet row 13)";
    EXPECT_EQ(notes.sheetRows[29], 34);
    EXPECT_EQ(notes.unread, (std::vector<UnreadRow>{{13, "无总费用", "", "10", UnreadReason::TotalNotNumber},
                                                    {24, "金额不明", "300", "待定", UnreadReason::AmountNotNumber}}));
    EXPECT_EQ(table[0], (ImportRow{"患者1", "1000", "833.3", "166.7"}));
    EXPECT_EQ(table[1], (ImportRow{"患者2", "1234.5", "502", "732.5"}));
    EXPECT_EQ(table[29].name, "患者30");
    for (const ImportRow& row : table) EXPECT_NE(row.name.rfind("患者", 0), std::string::npos) << row.name;

    // The discharge statistics need the amount column set but never read it: a text column there
    // still gives every patient.
    writeSetting(setting::InpatientCompensation.amount, "3");
    ImportTable pairsTable;
    ASSERT_EQ(importCompensation(CompensationKind::DischargeStatistics, kAceProvider, excel, choose(path), pairsTable),
              ImportOutcome::Imported);
    const auto pairs = nameTotalPairs(pairsTable);
    // 30 patients plus 金额不明; only 无总费用 lacks a total.
    ASSERT_EQ(pairs.size(), 31u) << "only the row without a total is left out";
    EXPECT_EQ(pairs[0], (std::pair<std::string, std::string>{"患者1", "1000"}));
    // 金额不明 sits right after patient 20, so it is the 21st pair.
    EXPECT_EQ(pairs[20], (std::pair<std::string, std::string>{"金额不明", "300"}));
}

TEST_F(CompensationImportTest, AnyFolderTheUserCanChooseIsRead)
{
    setColumns("住院补偿", "2", "4", "5");
    const std::string list = monthList();
    ExcelTable excel(*s_session);
    // Characters that separate or quote the parts of a connection text.
    for (const char* folder : {"a;b", "x\";y", "it's; \"z\"", "=;="}) {
        std::filesystem::create_directories(run.file(folder));
        const std::string path = run.file(std::string(folder) + "/补偿;表.xls");
        std::filesystem::copy_file(list, path);
        ImportTable table;
        ASSERT_EQ(importCompensation(CompensationKind::Inpatient, kAceProvider, excel, choose(path), table),
                  ImportOutcome::Imported)
            << folder;
        EXPECT_EQ(table.size(), 30u) << folder;
    }
}

TEST_F(CompensationImportTest, CancelAndMissingSettingsEndTheImportBeforeAnyReading)
{
    ExcelTable excel(*s_session);
    const ImportTable before{{"张三", "100", "80", "20"}};
    ImportTable table = before;
    std::vector<std::string> asked;
    const CompensationTexts texts = compensationTexts(CompensationKind::Assistance);

    // No file chosen: nothing asked.
    EXPECT_EQ(importCompensation(CompensationKind::Assistance, kAceProvider, excel, choose("", &asked), table),
              ImportOutcome::Cancelled);
    EXPECT_TRUE(asked.empty());

    // No sheet name, and No to the question.
    EXPECT_EQ(importCompensation(CompensationKind::Assistance, kAceProvider, excel, choose("/x.xls", &asked), table),
              ImportOutcome::Declined);
    EXPECT_EQ(asked, std::vector<std::string>{texts.sheetMissing});

    // Sheet name set, a column missing, No.
    asked.clear();
    // The sheet name and two columns are set but the amount column is not, which gives the columns
    // question instead.
    writeSetting(setting::AssistanceCompensation.sheet, "帮扶");
    writeSetting(setting::AssistanceCompensation.name, "1");
    writeSetting(setting::AssistanceCompensation.total, "2");
    EXPECT_EQ(importCompensation(CompensationKind::Assistance, kAceProvider, excel, choose("/x.xls", &asked), table),
              ImportOutcome::Declined);
    EXPECT_EQ(asked, std::vector<std::string>{texts.columnsMissing});
    // A declined import leaves the caller's earlier table as it was.
    EXPECT_EQ(table, before);
}

TEST_F(CompensationImportTest, YesFillsTheSettingsInAndTheImportGoesOn)
{
    const std::string path = monthList();
    ExcelTable excel(*s_session);
    ImportTable table;
    std::vector<std::string> asked;
    // The settings window, as the user fills it in.
    auto settle = [this] {
        setColumns("住院补偿", "2", "4", "5");
        return true;
    };
    ASSERT_EQ(importCompensation(CompensationKind::Inpatient, kAceProvider, excel, choose(path, &asked, settle), table),
              ImportOutcome::Imported);
    EXPECT_EQ(asked.size(), 1u) << "after the settings window the values are used without a further question";
    EXPECT_EQ(table.size(), 30u);
}

TEST_F(CompensationImportTest, AnUnreadableWorkbookOrMissingSheetKeepsTheEarlierTable)
{
    setColumns("住院补偿", "2", "4", "5");
    const std::string garbage = run.file("坏文件.xls");
    {
        // Twenty bytes that are no workbook; the std::string length argument keeps the embedded
        // bytes.
        std::ofstream(garbage, std::ios::binary) << std::string("\x01\x02 not a workbook \xff\xfe", 20);
    }
    const std::string otherSheet = run.file("别的表.xls");
    ASSERT_TRUE(test::writeWorkbook(*s_session, otherSheet, "Sheet1", {{std::string("姓名")}, {std::string("张三")}}));
    ExcelTable excel(*s_session);
    const ImportTable before{{"张三", "100", "80", "20"}};
    ImportTable table = before;
    EXPECT_EQ(importCompensation(CompensationKind::Inpatient, kAceProvider, excel, choose(garbage), table),
              ImportOutcome::WorkbookUnreadable);
    EXPECT_EQ(table, before);
    // A file that does not exist counts as an unreadable workbook too.
    EXPECT_EQ(importCompensation(CompensationKind::Inpatient, kAceProvider, excel, choose(run.file("没有.xls")), table),
              ImportOutcome::WorkbookUnreadable);
    // The workbook opens, but the configured sheet name is not among its sheets.
    EXPECT_EQ(importCompensation(CompensationKind::Inpatient, kAceProvider, excel, choose(otherSheet), table),
              ImportOutcome::SheetMissing);
    EXPECT_EQ(table, before);
}

TEST_F(CompensationImportTest, TheCheckSeesTheRowsTheImportPassesOver)
{
    setColumns("住院补偿", "2", "4", "5");
    // Every patient's amount is 100, so a read row's self-pay is its total minus 100.
    const auto patientRow = [](double i, const char* name, Cell total) {
        return std::vector<Cell>{i, std::string(name), std::string("4201"), total, 100.0};
    };
    // No title row and no totals row: the first and the last patient are not read; a total typed
    // as text is left out.
    SheetRows rows{{std::string("序号"), std::string("姓名"), std::string("证件"), std::string("总费用"), std::string("补偿")},
                   patientRow(1, "钱一", 500.0), patientRow(2, "孙二", std::string("1234.5")),
                   patientRow(3, "李三", 800.0), patientRow(4, "周四", 900.5)};
    const std::string path = run.file("无合计.xls");
    ASSERT_TRUE(test::writeWorkbook(*s_session, path, "住院补偿", rows));
    ExcelTable excel(*s_session);
    ImportTable table;
    SheetNotes notes;
    ASSERT_EQ(importCompensation(CompensationKind::Inpatient, kAceProvider, excel, choose(path), table, &notes),
              ImportOutcome::Imported);
    EXPECT_EQ(table, (ImportTable{{"李三", "800", "100", "700"}}));
    EXPECT_EQ(notes.sheetRows, std::vector<int>{4});
    EXPECT_EQ(notes.unread, (std::vector<UnreadRow>{{2, "钱一", "500", "100", UnreadReason::FirstRowNotTitles},
                                                    {3, "孙二", "1234.5", "100", UnreadReason::TotalNotNumber},
                                                    {5, "周四", "900.5", "100", UnreadReason::LastRowNotTotals}}));

    // A totals row without a word for it is known by its sum.
    rows = {rows[0], {std::string("序号"), std::string("姓名"), Empty{}, std::string("总费用"), std::string("补偿")},
            patientRow(1, "钱一", 500.0), patientRow(2, "李三", 800.5), {Empty{}, std::string("2人"), Empty{}, 1300.5, 200.0}};
    ASSERT_TRUE(test::writeWorkbook(*s_session, path, "住院补偿", rows));
    ASSERT_EQ(importCompensation(CompensationKind::Inpatient, kAceProvider, excel, choose(path), table, &notes),
              ImportOutcome::Imported);
    EXPECT_EQ(table.size(), 2u);
    // The same notes object is reused, and no unread row from the first workbook is expected to
    // remain.
    EXPECT_TRUE(notes.unread.empty());
}

// ---- merges (no office needed) -------------------------------------------------------------------

std::vector<std::string> inpatientRow(const std::string& name, const std::string& total, const std::string& comp = {},
                                      const std::string& assist = {})
{
    std::vector<std::string> row(23);
    row[2] = name;
    row[18] = total;
    row[19] = comp;
    row[20] = assist;
    return row;
}

TEST(CompensationMerge, MatchesNameAndTotalTextsExactlyAndTheLastMatchWins)
{
    ReportRows rows{inpatientRow("张三", "1234.50"), inpatientRow("张三", "1234.5"), inpatientRow("李四", "1000"),
                    inpatientRow("王五 ", "200"), inpatientRow("赵六", "300", "9", "9")};
    const ImportTable table{{"张三", "1234.5", "1000", "234.5"},
                            {"李四", "1000", "800", "200"},
                            {"李四", "1000", "833.3", "166.7"},
                            {"王五", "200", "100", "100"}};
    // Two rows are written: rows[1] (张三 1234.5) and rows[2] (李四). Rows 0, 3 and 4 find no exact
    // name and total text.
    EXPECT_EQ(mergeCompensation(CompensationKind::Inpatient, rows, table), 2);
    EXPECT_EQ(rows[0][19], "") << "1234.50 is not 1234.5";
    EXPECT_EQ(rows[1][19], "1000");
    EXPECT_EQ(rows[1][21], "234.5");
    EXPECT_EQ(rows[2][19], "833.3") << "the second row of the same patient wins";
    EXPECT_EQ(rows[2][21], "166.7");
    EXPECT_EQ(rows[3][19], "") << "spaces count";
    EXPECT_EQ(rows[4][19], "9") << "a row without a match keeps its cells";
}

TEST(CompensationMerge, AssistanceRecomputesSelfPayAndOutpatientUsesItsOwnColumns)
{
    ReportRows in{inpatientRow("张三", "1000", "300"), inpatientRow("李四", "500", "")};
    // Assistance writes cell 20 and sets self-pay to total − compensation − assistance. That is
    // 1000 − 300 − 50 = 650 and 500 − 0 − 20.5 = 479.5; the table's fourth field ("950", "x") is
    // not used.
    EXPECT_EQ(mergeCompensation(CompensationKind::Assistance, in, {{"张三", "1000", "50", "950"}, {"李四", "500", "20.5", "x"}}), 2);
    EXPECT_EQ(in[0][20], "50");
    EXPECT_EQ(in[0][21], "650");
    EXPECT_EQ(in[1][21], "479.5") << "an empty compensation counts as 0";

    // Outpatient rows have 8 cells: name in cell 3, total in 4, compensation 5, self-pay 6. The
    // second row has 孙丽华 in cell 2, so it does not match.
    ReportRows out{{"1", "6.1", "MZ01", "孙丽华", "86.5", " ", " ", "50001"},
                   {"2", "6.1", "孙丽华", "钱进", "86.5", " ", " ", "50002"}};
    EXPECT_EQ(mergeCompensation(CompensationKind::Outpatient, out, {{"孙丽华", "86.5", "60", "26.5"}}), 1);
    EXPECT_EQ(out[0][5], "60");
    EXPECT_EQ(out[0][6], "26.5");
    EXPECT_EQ(out[1][5], " ") << "the name is column 3 in the outpatient list";
}

} // namespace
} // namespace ostrel

namespace ostrel {
namespace {

// The check never disagrees with the merge: the rows it calls matched are exactly the rows the
// merge writes, with the amount the merge writes, and the merge's rows are the same with or
// without a check.
TEST(CompensationMerge, TheCheckAgreesWithTheMergeOnEveryCase)
{
    // Each case pairs report rows with an imported table that sets up one exact-match rule.
    struct Case {
        const char* what;
        ReportRows rows;
        ImportTable table;
    };
    const std::vector<Case> cases{
        {"1234.50 against 1234.5", {inpatientRow("张三", "1234.50"), inpatientRow("张三", "1234.5")},
         {{"张三", "1234.5", "1000", "234.5"}}},
        {"the last duplicate wins", {inpatientRow("李四", "1000")},
         {{"李四", "1000", "800", "200"}, {"李四", "1000", "833.3", "166.7"}}},
        {"one sheet row, two report rows", {inpatientRow("王五", "200"), inpatientRow("王五", "200", "1", "1")},
         {{"王五", "200", "100", "100"}}},
        {"spaces count", {inpatientRow("赵六 ", "300"), inpatientRow("赵六", "300.0")}, {{"赵六", "300", "1", "299"}}},
    };
    for (const Case& c : cases) {
        // The merge works on a copy so the check can be run against the untouched rows.
        ReportRows merged = c.rows;
        const int written = mergeCompensation(CompensationKind::Inpatient, merged, c.table);
        const CheckResult check =
            checkCompensation(c.rows, compensationReportColumns(CompensationKind::Inpatient), c.table, {});
        // The number of rows the check calls matched must equal the count the merge returns.
        EXPECT_EQ(static_cast<int>(check.matched.size()), written) << c.what;
        for (const CheckMatch& m : check.matched) {
            EXPECT_EQ(merged[static_cast<std::size_t>(m.reportRow)][19], m.amount) << c.what;
            // A matched row must both carry the check's amount and differ from the original, so a
            // write that changes nothing would fail.
            EXPECT_NE(merged[static_cast<std::size_t>(m.reportRow)], c.rows[static_cast<std::size_t>(m.reportRow)]) << c.what;
        }
        // Rows the check reports only on the report side, or only suggests, must come out of the
        // merge unchanged.
        for (const CheckReportOnly& r : check.reportOnly)
            EXPECT_EQ(merged[static_cast<std::size_t>(r.reportRow)], c.rows[static_cast<std::size_t>(r.reportRow)]) << c.what;
        for (const CheckSuggestion& s : check.suggested)
            EXPECT_EQ(merged[static_cast<std::size_t>(s.reportRow)], c.rows[static_cast<std::size_t>(s.reportRow)]) << c.what;
    }
}

TEST(CompensationMerge, AnAcceptedSuggestionIsWrittenAsAMatchAndTheAssistanceBuildsOnIt)
{
    // "1000.00" is not the import's "1000", so the check offers a suggestion, not a match.
    // Suggestion 0 is accepted and written.
    ReportRows rows{inpatientRow("张三", "1000.00"), inpatientRow("李四", "500", "100")};
    const ImportTable compensation{{"张三", "1000", "833.3", "166.7"}};
    CheckResult check = checkCompensation(rows, compensationReportColumns(CompensationKind::Inpatient), compensation, {});
    CheckSuggestion taken;
    ASSERT_TRUE(check.accept(0, &taken));
    writeAcceptedCompensation(CompensationKind::Inpatient, rows[static_cast<std::size_t>(taken.reportRow)],
                              compensation[static_cast<std::size_t>(taken.importRow)]);
    EXPECT_EQ(rows[0][19], "833.3");
    // 1000.00 − 833.3 = 166.7.
    EXPECT_EQ(rows[0][21], "166.7") << "the self-pay from the report's own total, in exact decimals";
    EXPECT_EQ(rows[1][19], "100") << "the other row is not touched";

    // The assistance list has the report's total text: it matches exactly and recomputes self-pay.
    EXPECT_EQ(mergeCompensation(CompensationKind::Assistance, rows, {{"张三", "1000.00", "66.7", "x"}}), 1);
    EXPECT_EQ(rows[0][20], "66.7");
    EXPECT_EQ(rows[0][21], "100");

    // The report name has a trailing space; an accepted suggestion is written even though an exact
    // merge would skip it.
    ReportRows out{{"1", "6.1", "MZ01", "孙丽华 ", "86.5", " ", " ", "50001"}};
    writeAcceptedCompensation(CompensationKind::Outpatient, out[0], {"孙丽华", "86.5", "60.25", "26.25"});
    EXPECT_EQ(out[0][5], "60.25");
    // 86.5 − 60.25 = 26.25.
    EXPECT_EQ(out[0][6], "26.25");
}

} // namespace
} // namespace ostrel
