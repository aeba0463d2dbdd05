// The month-end check of a compensation import: the groups, the near misses and their reasons,
// accepting a suggestion.
#include "core/CompensationCheck.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace ostrel {
namespace {

using Rows = std::vector<std::vector<std::string>>;
// A small report: number, name, total.
constexpr ReportColumns kColumns{1, 2, 0};

std::vector<int> reportRows(const std::vector<CheckReportOnly>& rows)
{
    std::vector<int> out;
    for (const auto& r : rows) out.push_back(r.reportRow);
    return out;
}

std::vector<int> sheetRows(const std::vector<CheckSheetOnly>& rows)
{
    std::vector<int> out;
    for (const auto& r : rows) out.push_back(r.sheetRow);
    return out;
}

TEST(CompensationCheck, SortsEveryRowIntoOneGroup)
{
    const Rows report{{"1", "张三", "1234.50"}, {"2", "李四", "1000"},   {"3", "王五 ", "200"},
                      {"4", "ＡＢ刘", "300"},    {"5", "赵六", "500"},    {"6", "孙七", "100"},
                      {"7", "孙七", "100"},      {"合计", "7人", "1800"}};
    const ImportTable table{{"张三", "1234.5", "1000", "234.5"}, {"李四", "1000", "800", "200"},
                            {"李四", "1000", "833.3", "166.7"},  {"王五", "200", "150", "50"},
                            {"AB刘", "300", "200", "100"},       {"孙七", "100", "60", "40"},
                            {"钱八", "999", "9", "990"},         {"合计", "1800", "0", "0"}};
    SheetNotes notes;
    notes.sheetRows = {3, 4, 5, 7, 8, 9, 10, 11};   // sheet row 6 held a text total
    notes.unread = {{6, "周九", "待定", "10", UnreadReason::TotalNotNumber}};
    const CheckResult r = checkCompensation(report, kColumns, table, notes);

    ASSERT_EQ(r.matched.size(), 3u);
    EXPECT_EQ(r.matched[0].number, "2");
    EXPECT_EQ(r.matched[0].sheetRow, 5) << "the last matching sheet row wins";
    EXPECT_EQ(r.matched[0].earlierSheetRows, std::vector<int>{4});
    EXPECT_EQ(r.matched[0].amount, "833.3");
    EXPECT_FALSE(r.matched[0].sheetRowShared);
    for (int i : {1, 2}) {
        EXPECT_EQ(r.matched[static_cast<std::size_t>(i)].sheetRow, 9);
        EXPECT_TRUE(r.matched[static_cast<std::size_t>(i)].sheetRowShared) << "one sheet row, two report rows";
    }

    ASSERT_EQ(r.suggested.size(), 3u);
    EXPECT_EQ(r.suggested[0].number, "1");
    EXPECT_EQ(r.suggested[0].sheetRow, 3);
    EXPECT_EQ(r.suggested[0].reason, SuggestReason::TotalAsNumber);
    EXPECT_EQ(r.suggested[1].number, "3");
    EXPECT_EQ(r.suggested[1].reason, SuggestReason::NameForm) << "a trailing space";
    EXPECT_EQ(r.suggested[2].number, "4");
    EXPECT_EQ(r.suggested[2].reason, SuggestReason::NameForm) << "full-width letters";
    EXPECT_EQ(r.suggested[2].sheetName, "AB刘");

    EXPECT_EQ(reportRows(r.reportOnly), std::vector<int>{4}) << "赵六; the totals row takes no part";
    EXPECT_EQ(sheetRows(r.sheetOnly), (std::vector<int>{10, 11}));
    EXPECT_EQ(r.unread, notes.unread);
    EXPECT_EQ(r.summary(), "匹配 3 行，建议 3 行，表中未匹配 2 行，报表未补偿 1 行，未读取 1 行");
}

TEST(CompensationCheck, ToleranceIsOffUntilTheClerkSetsIt)
{
    const Rows report{{"1", "周九", "100"}, {"2", "吴十", "80"}};
    const ImportTable table{{"周九", "100.3", "50", "50.3"}, {"吴十", "81", "40", "41"}};
    struct Case {
        const char* tolerance;
        std::size_t suggested;
    };
    for (const Case c : {Case{"0", 0}, Case{"0.2", 0}, Case{"0.3", 1}, Case{"1", 2}}) {
        const CheckResult r = checkCompensation(report, kColumns, table, {}, Decimal::parse(c.tolerance));
        ASSERT_EQ(r.suggested.size(), c.suggested) << c.tolerance;
        EXPECT_EQ(r.reportOnly.size() + r.suggested.size(), 2u);
        EXPECT_EQ(r.sheetOnly.size() + r.suggested.size(), 2u);
        for (const auto& s : r.suggested) EXPECT_EQ(s.reason, SuggestReason::TotalNear);
    }
}

TEST(CompensationCheck, AcceptingMovesTheSuggestionAndNeverTouchesAMatchedRow)
{
    const Rows report{{"1", "张三", "1234.50"}, {"2", "李四", "10"}};
    const ImportTable table{{"张三", "1234.5", "1000", "234.5"}, {"李四", "10", "5", "5"}};
    CheckResult r = checkCompensation(report, kColumns, table, {});
    ASSERT_EQ(r.suggested.size(), 1u);
    CheckSuggestion taken;
    ASSERT_TRUE(r.accept(0, &taken));
    EXPECT_EQ(taken.reportRow, 0);
    EXPECT_TRUE(r.suggested.empty());
    ASSERT_EQ(r.matched.size(), 2u);
    EXPECT_TRUE(r.matched.back().accepted);
    EXPECT_EQ(r.matched.back().amount, "1000");
    EXPECT_FALSE(r.accept(0));

    // A suggestion whose report row is matched already is refused and stays.
    r.suggested.push_back({1, "2", "李四", "10", 0, 3, "张三", "1234.5", "1000", SuggestReason::NameForm});
    EXPECT_FALSE(r.accept(0));
    EXPECT_EQ(r.suggested.size(), 1u);
}

// The suggestion of `reportRow` in `r`, or r.suggested.size() when it has none.
std::size_t suggestionOf(const CheckResult& r, int reportRow)
{
    std::size_t i = 0;
    while (i < r.suggested.size() && r.suggested[i].reportRow != reportRow) ++i;
    return i;
}

std::vector<std::vector<std::vector<std::string>>> tableRows(const CheckResult& r)
{
    std::vector<std::vector<std::vector<std::string>>> out;
    for (const CheckTable& t : checkTables(r)) out.push_back(t.rows);
    return out;
}

// Two report rows offered the same sheet row: whichever the clerk accepts first takes it, the
// other is withdrawn with its reason and refused; a later check that is told of the acceptance
// shows exactly what the accepting left.
TEST(CompensationCheck, OneSheetRowPaysOneReportRow)
{
    struct Case {
        const char* what;
        Rows report;
        ImportTable table;
        const char* tolerance;
        int first, second;   // report rows, in the order the clerk accepts
        const char* reason;  // the withdrawn one's reason as the list shows it
    };
    const Case billedTwice{"one patient billed twice", {{"1", "张三", "500.00"}, {"2", "张三", "500.30"}},
                           {{"张三", "500.2", "400", "100.2"}}, "0.5", 0, 1, "总费用相差在容差内；该表行已被其他报表行采纳"};
    Case laterFirst = billedTwice;
    laterFirst.what = "the later row accepted first";
    laterFirst.first = 1;
    laterFirst.second = 0;
    const std::vector<Case> cases{
        billedTwice,
        laterFirst,
        {"names that differ by spaces", {{"1", "王五", "200"}, {"2", "王 五", "200"}}, {{"王五　", "200", "150", "50"}}, "0", 0,
         1, "姓名仅空格或全角半角不同；该表行已被其他报表行采纳"},
        {"a total as a number and a near total", {{"1", "李四", "10.00"}, {"2", "李四", "10.3"}}, {{"李四", "10", "8", "2"}},
         "0.5", 1, 0, "总费用数值相同；该表行已被其他报表行采纳"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Decimal tolerance = Decimal::parse(c.tolerance);
        CheckResult r = checkCompensation(c.report, kColumns, c.table, {}, tolerance);
        ASSERT_EQ(r.suggested.size(), 2u);
        EXPECT_EQ(r.suggested[0].sheetRow, r.suggested[1].sheetRow);
        EXPECT_TRUE(r.acceptable(0) && r.acceptable(1));

        CheckSuggestion taken;
        ASSERT_TRUE(r.accept(suggestionOf(r, c.first), &taken));
        EXPECT_EQ(taken.reportRow, c.first);
        const std::size_t other = suggestionOf(r, c.second);
        ASSERT_LT(other, r.suggested.size()) << "the withdrawn suggestion stays in the list";
        EXPECT_TRUE(r.suggested[other].withdrawn);
        EXPECT_FALSE(r.acceptable(other));
        EXPECT_FALSE(r.accept(other));
        EXPECT_EQ(r.suggested.size(), 1u);
        ASSERT_EQ(r.matched.size(), 1u);
        EXPECT_EQ(r.matched[0].reportRow, c.first);
        EXPECT_EQ(checkTables(r)[1].rows.at(0).back(), c.reason);
        EXPECT_TRUE(r.sheetOnly.empty());

        // The next check of the same import, told of the acceptance.
        const CheckResult again = checkCompensation(c.report, kColumns, c.table, {}, tolerance, {{taken.reportRow, taken.importRow}});
        EXPECT_EQ(tableRows(again), tableRows(r));
        EXPECT_FALSE(again.acceptable(0));
    }
}

// The other way round: a sheet row the exact rule gave a report row (the winner or a losing
// duplicate) is never accepted for another, and an earlier acceptance whose rows have matched
// exactly since, or that names a row no longer there, changes nothing; one that holds stays
// whatever the tolerance of the later check.
TEST(CompensationCheck, AnExactMatchKeepsItsSheetRows)
{
    const Rows report{{"1", "张三", "500"}, {"2", "张三", "500.2"}, {"3", "李四", "80"}};
    const ImportTable table{{"张三", "500", "300", "200"}, {"张三", "500", "310", "190"}, {"李四", "80.4", "60", "20.4"}};
    CheckResult r = checkCompensation(report, kColumns, table, {}, Decimal::parse("0.5"));
    ASSERT_EQ(r.matched.size(), 1u);
    EXPECT_EQ(r.matched[0].sheetRow, 4);
    EXPECT_EQ(r.matched[0].earlierSheetRows, std::vector<int>{3});
    ASSERT_EQ(r.suggested.size(), 1u) << "张三 500.2 is offered no sheet row the exact rule took";
    EXPECT_EQ(r.suggested[0].reportRow, 2);
    for (int sheetRow : {3, 4}) {
        r.suggested.push_back({1, "2", "张三", "500.2", sheetRow - 3, sheetRow, "张三", "500", "300", SuggestReason::TotalNear});
        EXPECT_FALSE(r.accept(r.suggested.size() - 1)) << sheetRow;
        r.suggested.pop_back();
    }

    const Decimal tolerance = Decimal::parse("0.5");
    struct Case {
        const char* what;
        AcceptedPair pair;
    };
    for (const Case c : {Case{"a report row matched exactly", {0, 2}}, Case{"a sheet row matched exactly", {1, 0}},
                         Case{"a losing duplicate", {1, 1}}, Case{"a row the report no longer has", {3, 2}}}) {
        const CheckResult again = checkCompensation(report, kColumns, table, {}, tolerance, {c.pair});
        EXPECT_EQ(tableRows(again), tableRows(checkCompensation(report, kColumns, table, {}, tolerance))) << c.what;
    }
    const CheckResult noTolerance = checkCompensation(report, kColumns, table, {}, Decimal(), {{2, 2}});
    ASSERT_EQ(noTolerance.matched.size(), 2u);
    EXPECT_TRUE(noTolerance.matched[1].accepted);
    EXPECT_EQ(noTolerance.matched[1].amount, "60");
    EXPECT_EQ(reportRows(noTolerance.reportOnly), std::vector<int>{1});
    EXPECT_TRUE(noTolerance.sheetOnly.empty());
}

TEST(CompensationCheck, RowsWithoutANumberColumnCountFromOne)
{
    const Rows discharge{{"赵桂兰", "", "", "", "", "2890"}, {"合计", "", "", "", "", "2890"}};
    const ImportTable table{{"合计", "2890", "", ""}};
    const CheckResult r = checkCompensation(discharge, {0, 5, -1}, table, {});
    ASSERT_EQ(r.reportOnly.size(), 1u);
    EXPECT_EQ(r.reportOnly[0].number, "1");
    ASSERT_EQ(r.matched.size(), 1u) << "a list without numbers has no totals row";
    EXPECT_EQ(r.matched[0].number, "2");
    EXPECT_EQ(r.matched[0].sheetRow, 3) << "without notes, the rows follow the titles";
}

TEST(CompensationCheck, PlainNameDropsSpacesAndFullWidthForms)
{
    struct Case {
        const char* in;
        const char* out;
    };
    for (const Case c : {Case{"王五 ", "王五"}, Case{" 王　五", "王五"}, Case{"ＡＢｃ１２", "ABc12"},
                         Case{"李（四）", "李(四)"}, Case{"", ""}, Case{"\xff\xfe", "\xff\xfe"}})
        EXPECT_EQ(plainName(c.in), c.out) << c.in;
}

} // namespace
} // namespace ostrel
