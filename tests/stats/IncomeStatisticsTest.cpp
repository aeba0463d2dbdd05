// The income statistics' rules: the report request with its Base64 parts, the table cut out of the
// report page, and the performance pay in exact decimals.
#include "core/InstallSettings.h"
#include "core/TextRoutines.h"
#include "stats/IncomeStatistics.h"
#include "SentForms.h"

#include <gtest/gtest.h>

using namespace ostrel;

namespace {

// The spacer image sits inside title and header cells. Cutting must drop it, because the header
// cells 中药费 and 合计 are expected as bare text.
const std::string kSpacer = "<img src='/i/blank.gif' width='1' height='1'/>";

// A report page as the HIS writes it: frame divs and spacer images around the table.
std::string reportPage(const std::string& rows)
{
    // The header row is marked by height:30pt and data rows by height:18pt. The 页外 row after the
    // innerDiv0 block and its tooltip div must not be counted, so the cut stops at the block's
    // end.
    return "<html><body><div id=\"innerDiv0\" class='innerDiv'><div class='t'>" + kSpacer + "报表</div><div class='i'>" +
           kSpacer + "info</div><div class='i'>x</div><div class='b'><table>"
           "<tr style='height:30pt;'><td class='u_r01'></td><td class='u_r02'>西药费</td><td class='u_r02'>中药费" + kSpacer +
           "</td><td class='u_r02'>合计" + kSpacer + "</td><td class='u_r02'>人次</td></tr>" + rows +
           "</table></div><DIV id='tooltip' class=\"tooltip\"></DIV>"
           "<tr style='height:18pt;'><td class='u_r02'>页外</td></tr></body></html>";
}

// Writes an 18pt row with the label in a u_r02 cell and each value in a u_r03 cell, so rows with
// fewer or more cells than the header can be built.
std::string dataRow(const std::string& label, const std::vector<std::string>& cells)
{
    std::string r = "<tr style='height:18pt;'><td class='u_r02'>" + label + "</td>";
    for (const auto& c : cells) r += "<td class='u_r03'>" + c + "</td>";
    return r + "</tr>";
}

// Row and column inputs count from 1 over this grid. Row 4 is the 合计 row, and columns 2 and 3 are
// 西药费 and 中药费, so 100.5 + 50 gives the drug income of 150.5. The 合计 cell of that row gives the
// total of 1000.
IncomeGrid fourRowGrid()
{
    return incomeGrid({{"西药费", "中药费", "合计", "人次"},
                       {{"门诊", "100.5", "50", "400", "12"}, {"住院", "0", "0", "600", "3"}, {"合计", "100.5", "50", "1000", "15"}}});
}

// These are the same starting values the income window shows in its boxes. Rows 6 point past a
// grid of four rows, and the head count is left empty.
PayInputs defaults()
{
    PayInputs in;
    in.westernRow = "6";
    in.westernColumn = "2";
    in.chineseRow = "6";
    in.chineseColumn = "3";
    in.essentialShare = "1";
    in.subsidyRatio = "0.25";
    in.staffFund = "14583.33";
    in.publicHealthFund = "16600";
    in.expenses = "40393.48";
    return in;
}

} // namespace

// Text is turned into GBK bytes before Base64, so each Chinese character counts as two bytes: 统计
// is four bytes and encodes to eight characters with padding. Empty text stays empty.
TEST(IncomeStatistics, Base64OfTheGbkBytes)
{
    const std::pair<const char*, const char*> cases[] = {
        {"all", "YWxs"}, {"", ""}, {"统计", "zbO8xg=="}, {"20180501000000", "MjAxODA1MDEwMDAwMDA="},
        {"制表人：周丽", "1sax7cjLo7rW3MD2"}};
    for (const auto& [text, encoded] : cases) EXPECT_EQ(base64Gbk(text), encoded) << text;
}

TEST(IncomeStatistics, MayRequest)
{
    // The query holds the organisation code, the first and last day, the unit, the name of the
    // person drawing the table, and the day the table is made.
    IncomeQuery query{"PDY0420101200000000001", {2018, 5, 1}, {2018, 5, 31}, "青石镇卫生院", "周丽", {2026, 12, 14}};
    const IncomeRequest r = incomeRequest(query);
    // The body carries the period as form-encoded text, with spaces as + and colons as %3A. The
    // period runs from 00:00:00 on the first day to 23:59:59 on the last.
    EXPECT_EQ(r.body, "fromDtbTxt=20180501+00%3A00%3A00&toDtbTxt=20180531+23%3A59%3A59");
    // Every URL parameter after encode=true is Base64 of GBK text. The organisation code appears
    // twice, as orgCode and orgId, and the department is YWxs, the encoding of all checked above.
    EXPECT_EQ(r.url, hisBase() +
                         "/chss/Report-ResultAction.do?reportId=a70a9767-bea9-48fa-98b9-cf42efae8175&newReport=true&encode=true"
                         "&orgCode=UERZMDQyMDEwMTIwMDAwMDAwMDAwMQ==&beginTime=MjAxODA1MDEwMDAwMDA="
                         "&endTime=MjAxODA1MzEyMzU5NTk=&deptcode=YWxs&orgId=UERZMDQyMDEwMTIwMDAwMDAwMDAwMQ=="
                         "&tjsj=zbO8xsqxvOS006O6MjAxODA1MDHWwTIwMTgwNTMx&zbsj=1sax7cqxvOSjujIwMjYtMTItMTQ="
                         "&zbdw=1sax7bWlzrujusfgyq/V8s7AyfrUug==&zbr=1sax7cjLo7rW3MD2");
    // The headers are one CRLF-terminated string in a fixed order, with Referer pointing at the
    // report's menu page under hisBase().
    EXPECT_EQ(r.headers, "Referer: " + hisBase() +
                             "/chss/si/pages/ips/zydoctwork/qydeptreportjiuz.jsp?menuid=1431961679186\r\najaxrequest: true\r\n"
                             "x-requested-with: XMLHttpRequest\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                             "Accept: text/html, application/xhtml+xml, */*\r\n");
}

// A row keeps as many values as it has, up to the header's width. The short 住院 row keeps its two
// values, and the 合计 row loses its extra 多余 cell.
TEST(IncomeStatistics, TableIsCutOutOfTheReportPage)
{
    const IncomeTable table = cutIncomeTable(reportPage(dataRow("门诊", {"100.5", "50", "400", "12"}) +
                                                        dataRow("住院", {"1", "2"}) +
                                                        dataRow("合计", {"101.5", "52", "400", "12", "多余"})));
    EXPECT_EQ(table.header, (std::vector<std::string>{"西药费", "中药费", "合计", "人次"}));
    ASSERT_EQ(table.rows.size(), 3u);
    EXPECT_EQ(table.rows[0], (std::vector<std::string>{"门诊", "100.5", "50", "400", "12"}));
    EXPECT_EQ(table.rows[1], (std::vector<std::string>{"住院", "1", "2"}));
    EXPECT_EQ(table.rows[2], (std::vector<std::string>{"合计", "101.5", "52", "400", "12"}));
    // incomeGrid puts the header first behind an empty corner cell and pads short rows with empty
    // cells up to the header's width, giving 4 rows of 5 here.
    const IncomeGrid grid = incomeGrid(table);
    ASSERT_EQ(grid.size(), 4u);
    EXPECT_EQ(grid[0], (std::vector<std::string>{"", "西药费", "中药费", "合计", "人次"}));
    EXPECT_EQ(grid[2], (std::vector<std::string>{"住院", "1", "2", "", ""}));

    // Letter case of the row marker counts for the count but not for the cut: a row written
    // "HEIGHT:18PT" is counted and comes out empty.
    const IncomeTable odd = cutIncomeTable(reportPage("<tr style='HEIGHT:18PT;'><td class='u_r02'>怪</td></tr>" +
                                                      dataRow("门诊", {"1"})));
    // So two rows come out: the ordinary row first, then a single empty cell for the upper-case
    // row.
    ASSERT_EQ(odd.rows.size(), 2u);
    EXPECT_EQ(odd.rows[0], (std::vector<std::string>{"门诊", "1"}));
    EXPECT_EQ(odd.rows[1], (std::vector<std::string>{""}));
}

// A head with @META@ and a title is put in so each sent form can declare its charset. The numbers
// must match in every form, while the header and label text need only match where
// sent.readable(true) holds.
TEST(IncomeStatistics, ReportPageInEveryDeclaredCharsetAndGbkWhenUndeclared)
{
    const std::string page = ReplaceMany(reportPage(dataRow("门诊", {"100.5", "50", "400", "12"})),
                                         {{"<html>", "<html><head>@META@<title>科室收入统计</title></head>"}}, 1);
    const IncomeTable seen{{"西药费", "中药费", "合计", "人次"}, {{"门诊", "100.5", "50", "400", "12"}}};
    for (const auto& sent : test::sentForms(page)) {
        const IncomeTable table = incomeTableOf(sent.bytes, sent.headers);
        ASSERT_EQ(table.rows.size(), 1u) << sent.form;
        // The label cell is skipped here, since only the numbers are required to survive every
        // form.
        EXPECT_EQ(std::vector<std::string>(table.rows[0].begin() + 1, table.rows[0].end()),
                  std::vector<std::string>(seen.rows[0].begin() + 1, seen.rows[0].end())) << sent.form;
        // Only a UTF-8 page that declares nothing loses its labels: the report is GBK unless it says otherwise.
        EXPECT_EQ(table.header == seen.header && table.rows[0][0] == "门诊", sent.readable(true)) << sent.form;
    }
}

// Without the innerDiv0 block and its table nothing is cut, even when an 18pt row marker follows
// the block's start. The grid is then one row holding one empty corner cell, not an empty grid.
TEST(IncomeStatistics, PageWithoutTheMarkersGivesOnlyTheFirstRow)
{
    for (const std::string& page : {std::string(), std::string("<html><body>报表参数错误</body></html>"),
                                   std::string("<div id=\"innerDiv0\" class='innerDiv'><tr style='height:18pt;'>")}) {
        const IncomeTable table = cutIncomeTable(page);
        EXPECT_TRUE(table.header.empty()) << page;
        EXPECT_TRUE(table.rows.empty()) << page;
        EXPECT_EQ(incomeGrid(table), (IncomeGrid{{""}})) << page;
    }
}

TEST(IncomeStatistics, PayFromTheReportCells)
{
    // The defaults point past a report of four list rows; the run sets both row boxes to 4.
    PayInputs in = defaults();
    // With both rows at 6 the cells lie outside the grid and count as 0, so the drug income is 0
    // and the call does not fail.
    EXPECT_EQ(computePay(fourRowGrid(), in).drugIncome, "0");
    in.westernRow = in.chineseRow = "4";
    in.persons = "3";
    const PayOutcome out = computePay(fourRowGrid(), in);
    EXPECT_EQ(out.drugIncome, "150.5");
    // 37.625 is 150.5 × essential share 1 × subsidy ratio 0.25.
    EXPECT_EQ(out.drugProfit, "37.625");
    // 30 is 3% of the total, following the same × 0.03 rule the window test shows.
    EXPECT_EQ(out.reserve, "30");          // T = 1000
    EXPECT_EQ(out.netIncome, "849.5");     // 1000 - 150.5
    // The quotient -2784.341… is then written with two decimals.
    EXPECT_EQ(out.problem, PersonsProblem::None);
    // (37.625 + 849.5 + 14583.33 + 16600 - 40393.48 - 30) / 3 = -8353.025 / 3
    EXPECT_EQ(out.result, "-2784.34");
}

// With an empty grid and only the staff fund set, the result is the fund divided by 2 heads,
// rounded to two decimals half away from zero. 0.25 / 2 = 0.125 gives 0.13 and -0.125 gives -0.13,
// while 0.245 / 2 = 0.1225 gives 0.12. A fund that is not a number counts as 0.
TEST(IncomeStatistics, QuotientRoundsHalfAwayFromZero)
{
    PayInputs in;
    in.persons = "2";
    const std::pair<const char*, const char*> cases[] = {{"0.25", "0.13"}, {"-0.25", "-0.13"}, {"0.245", "0.12"},
                                                         {"12.5", "6.25"}, {"abc", "0"}};
    for (const auto& [fund, result] : cases) {
        in.staffFund = fund;
        EXPECT_EQ(computePay({}, in).result, result) << fund;
    }
}

// Blank or whitespace-only text is Empty. Text that is zero, negative or not a number is
// NotPositive. In either case the result stays empty, while the earlier boxes are still computed.
TEST(IncomeStatistics, HeadCountMustBeANumberAboveZero)
{
    PayInputs in = defaults();
    in.westernRow = in.chineseRow = "4";
    const std::pair<const char*, PersonsProblem> cases[] = {
        {"", PersonsProblem::Empty}, {"  ", PersonsProblem::Empty}, {"0", PersonsProblem::NotPositive},
        {"0.00", PersonsProblem::NotPositive}, {"abc", PersonsProblem::NotPositive}, {"-2", PersonsProblem::NotPositive},
        {"4", PersonsProblem::None}};
    for (const auto& [persons, problem] : cases) {
        in.persons = persons;
        const PayOutcome out = computePay(fourRowGrid(), in);
        EXPECT_EQ(out.problem, problem) << persons;
        EXPECT_EQ(out.result.empty(), problem != PersonsProblem::None) << persons;
        // The boxes before the head count are written in every case.
        EXPECT_EQ(out.drugIncome, "150.5") << persons;
        EXPECT_EQ(out.reserve, "30") << persons;
    }
}
