// The month-end check of a compensation import: the groups, the near misses and their reasons,
// accepting a suggestion.
#include "core/CompensationCheck.h"

#include <gtest/gtest.h>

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
