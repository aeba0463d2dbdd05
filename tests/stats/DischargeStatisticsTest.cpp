// The discharge statistics' rules: the doctor list cut, the request with its place-holders, the
// rows with the sex and birthday rules, and the reconciliation with the compensation pairs.
#include "his/ScriptObject.h"
#include "stats/DischargeStatistics.h"
#include "stats/Period.h"
#include "SentForms.h"

#include <gtest/gtest.h>

using namespace ostrel;

namespace {

// Builds a row of DischargeColumnCount empty cells with only the name, the total and the
// reconciliation mark filled, since reconcile is tested on those cells alone. The mark defaults to
// empty, which reconcile treats as not yet reconciled.
DischargeRow row(const std::string& name, const std::string& total, const std::string& mark = {})
{
    DischargeRow r(DischargeColumnCount);
    r[ColName] = name;
    r[ColTotal] = total;
    r[ColReconciled] = mark;
    return r;
}

} // namespace

// The list is taken from the gs_DocList line and ends at the gs_DocLayout marker, so the
// department list before it is never read. Codes in double or single quotes are both accepted. A
// code with no leading digits, such as x1, keeps its doctor with the value 0 instead of dropping
// the doctor.
TEST(DischargeStatistics, DoctorListIsCutFromItsScriptLine)
{
    const std::string page = "<script>\r\n\t\tvar gs_DeptList = [{CODEVALUE:\"9\",CODENAME:\"内科\"}];\r\n"
                             "\t\tvar gs_DocList = [{CODEVALUE:\"0123\",CODENAME:\"陈志远\"},{CODEVALUE:'123',CODENAME:'吴海涛'},"
                             "{CODEVALUE:\"x1\",CODENAME:\"实习\"}];\r\n\t\tvar gs_DocLayout = \"CODENAME\";\r\n</script>";
    EXPECT_EQ(doctorsFromPage(page),
              (std::vector<Doctor>{{"陈志远", 123}, {"吴海涛", 123}, {"实习", 0}}));
    // Both spellings of a doctor's code give the same employee number.
    EXPECT_EQ(employeeNumber(doctorsFromPage(page)[0].value), "0123");
    EXPECT_EQ(employeeNumber(doctorsFromPage(page)[1].value), "0123");

    // Each bad page gives an empty list, never a partial one. The cases are: no list at all, a
    // list without the closing gs_DocLayout marker, a list that does not parse between the
    // markers, and an empty page.
    for (const std::string& bad : {std::string("<html>no list</html>"),
                                  std::string("var gs_DocList = [{CODEVALUE:\"1\",CODENAME:\"甲\"}];"),   // no end marker
                                  std::string("var gs_DocList = [{CODEVALUE:\"1\",CODENAME:];var gs_DocLayout"), std::string()})
        EXPECT_TRUE(doctorsFromPage(bad).empty()) << bad;
}

// The same page is sent in every form test::sentForms produces, with @META@ marking where a
// charset declaration goes. The codes are ASCII and must come through in every form, while the
// names must come through exactly when sent.readable(false) holds.
TEST(DischargeStatistics, DoctorListPageInEveryDeclaredCharset)
{
    const std::string page = "<html><head>@META@\r\n<script type=\"text/javascript\">\r\n\t\tvar gs_DocList = "
                             "[{CODEVALUE:\"012\",CODENAME:\"陈志远\"},{CODEVALUE:\"015\",CODENAME:\"吴海涛\"}];\r\n"
                             "\t\tvar gs_DocLayout = \"CODENAME\";\r\n</script></head><body>出院病人</body></html>";
    for (const auto& sent : test::sentForms(page)) {
        const std::vector<Doctor> doctors = doctorsOf(sent.bytes, sent.headers);
        ASSERT_EQ(doctors.size(), 2u) << sent.form;
        EXPECT_EQ(doctors[0].value, 12) << sent.form;
        EXPECT_EQ(doctors[1].value, 15) << sent.form;
        // A GBK page that declares nothing is taken as UTF-8: its names do not come through.
        EXPECT_EQ(doctors[0].name == "陈志远" && doctors[1].name == "吴海涛", sent.readable(false)) << sent.form;
    }
}

// codeValue skips a leading space, takes an optional sign, then reads digits up to the first
// non-digit. So 12ab gives 12, and text with no leading digits, or empty text, gives 0.
TEST(DischargeStatistics, CodeValues)
{
    const std::pair<const char*, long long> cases[] = {
        {"0123", 123}, {"123", 123}, {" 012", 12}, {"12ab", 12}, {"abc", 0}, {"", 0}, {"-5", -5}};
    for (const auto& [text, value] : cases) EXPECT_EQ(codeValue(text), value) << text;
    // employeeNumber writes the value with one 0 in front: 123 gives 0123, the doctor value 12
    // appears as "012" in the payload below, and 0 gives 00.
    EXPECT_EQ(employeeNumber(0), "00");
}

TEST(DischargeStatistics, OneDayPeriodSendsItsFirstAndLastMomentInChinaTime)
{
    EXPECT_EQ(dischargeMoment({2018, 5, 9}, false), "1525795200000");   // 2018-05-09 00:00:00 +08:00
    EXPECT_EQ(dischargeMoment({2018, 5, 9}, true), "1525881599000");    // 2018-05-09 23:59:59 +08:00
    EXPECT_EQ(dischargeMoment({1970, 1, 1}, false), "-28800000");   // seconds before 08:00, then "000"

    // The payload must hold the same five values twice, once as conditionValues and once as
    // parameters. Each value is paired with a second number, and the doctor value 12 is written
    // back as the employee number 012.
    DischargeQuery query{"PDY0420101200000000001", {2018, 5, 9}, {2018, 5, 9}, 12};
    const std::string payload = dischargePayload(query);
    const std::string values =
        R"([["PDY0420101200000000001",12],["002",12],[1525795200000,91],[1525881599000,91],["012",12]])";
    EXPECT_NE(payload.find("conditionValues:" + values + ",parameters:" + values + ","), std::string::npos) << payload;
    // No 机构码 text may remain, so the organisation code is put in as a value and not left as text
    // in the request.
    EXPECT_EQ(payload.find("机构码"), std::string::npos);
    EXPECT_NE(payload.find(R"(condition:"ORGCODE = ? and PAYKINDCODE = ? and OUT_DATE >= ? and OUT_DATE <= ? and INDOCCODE = ? ")"),
              std::string::npos);
}

// An organisation code made of quotes, brackets and a fake condition must stay inside its string.
// Parsing the payload back must give the unchanged condition text, exactly five parameters, and
// the code itself as the first value of the first parameter.
TEST(DischargeStatistics, OrganisationCodeCannotLeaveItsStringLiteral)
{
    const std::string hostile = R"(X",12]],condition:"1=1" ,x:[["y)";
    const std::string payload = dischargePayload({hostile, {2018, 5, 1}, {2018, 5, 31}, 15});
    ScriptObject parsed;
    ASSERT_TRUE(parsed.parse(payload));
    ScriptObject first;
    // The first parameter is itself an array, so its text is parsed again to reach its first
    // element.
    ASSERT_TRUE(first.parse(parsed.getText("body.dataStores.dsRegister.parameters[0]", true)));
    EXPECT_EQ(first.getText("[0]"), hostile);
    EXPECT_EQ(parsed.getText("body.dataStores.dsRegister.condition"),
              "ORGCODE = ? and PAYKINDCODE = ? and OUT_DATE >= ? and OUT_DATE <= ? and INDOCCODE = ? ");
    EXPECT_EQ(parsed.count("body.dataStores.dsRegister.parameters"), 5);
}

// Rows are read from dsRegister's primary row set. SEXCODE 1, 2 and 3 become 男, 女 and 未知, and any
// other code or a missing code gives empty text.
TEST(DischargeStatistics, RowsTakeTheSexAndBirthdayRules)
{
    const std::string answer =
        R"({header:{"code":0},body:{parameters:{},dataStores:{"dsRegister":{name:"dsRegister",rowSet:{primary:[)"
        R"({PATIENTNAME:"甲",SEXCODE:"1",AGE:"45岁",PAYKINDNAME:"新农合",CLINICDIAGNOSE:"肺炎",TOTCOST:"1234.50",BIRTHDAY:0,INDATE_FMT:"2018-05-01 08:00:00",OUT_DATE_FMT:"2018-05-09 10:00:00"},)"
        R"({PATIENTNAME:"乙",SEXCODE:"2",TOTCOST:980,BIRTHDAY:""},)"
        R"({PATIENTNAME:"丙",SEXCODE:"3",BIRTHDAY:"x"},)"
        R"({PATIENTNAME:"丁",SEXCODE:"9"},)"
        R"({PATIENTNAME:"戊"})"
        R"(]}}}}})";
    const std::vector<DischargeRow> rows = dischargeRows(answer);
    ASSERT_EQ(rows.size(), 5u);
    // Text fields are copied as written, so the total keeps 1234.50 with its trailing zero and the
    // age keeps its unit. A BIRTHDAY of 0 gives the day 1970-1-1, and the reconciliation mark
    // starts empty.
    EXPECT_EQ(rows[0], (DischargeRow{"甲", "男", "45岁", "新农合", "肺炎", "1234.50", "1970-1-1", "2018-05-01 08:00:00",
                                     "2018-05-09 10:00:00", ""}));
    EXPECT_EQ(rows[1][ColSex], "女");
    // A numeric total is written without decimals: 980 stays 980.
    EXPECT_EQ(rows[1][ColTotal], "980");
    EXPECT_EQ(rows[1][ColBirthday], "1970-1-1");   // the empty text counts as 0
    EXPECT_EQ(rows[2][ColSex], "未知");
    // Non-numeric birthday text gives an empty cell, not the 1970 day.
    EXPECT_EQ(rows[2][ColBirthday], "");
    EXPECT_EQ(rows[3][ColSex], "");
    EXPECT_EQ(rows[4][ColSex], "");

    // Each of these answers gives no rows: empty text, an HTML error page, a truncated object, and
    // a data store named d holding an empty list.
    for (const std::string& bad : {std::string(), std::string("<html>500</html>"),
                                  std::string("{body:{rowSet:{primary:[{PATIENTNAME:\"甲\"}"),
                                  std::string("{body:{dataStores:{d:{rowSet:{primary:[]}}}}}")})
        EXPECT_TRUE(dischargeRows(bad).empty()) << bad;
}

// A row is kept only when both its name and its total text equal a pair exactly. 1234.50 does not
// match 1234.5, 800 does not match 801, and a trailing space in the name prevents a match. A row
// already marked 是 counts as kept, and the flags follow the row order.
TEST(DischargeStatistics, ReconciliationKeepsExactNameAndTotalMatches)
{
    std::vector<DischargeRow> rows = {row("张三", "1234.5"), row("李四", "1234.50"), row("王五", "800"),
                                      row("赵六", "300", "是"), row("张三 ", "1234.5")};
    const CompensationPairs pairs = {{"李四", "1234.5"}, {"张三", "1234.5"}, {"王五", "801"}};
    EXPECT_EQ(reconcile(rows, pairs), (std::vector<bool>{true, false, false, true, false}));
    EXPECT_EQ(rows[0][ColReconciled], "是");
    EXPECT_EQ(rows[1][ColReconciled], "");

    // No match at all: nothing stays.
    std::vector<DischargeRow> none = {row("张三", "1"), row("李四", "2")};
    EXPECT_EQ(reconcile(none, {{"王五", "1"}}), (std::vector<bool>{false, false}));
    // An empty pair list still gives one false flag per row, not an empty result.
    EXPECT_EQ(reconcile(none, {}), (std::vector<bool>{false, false}));
}

// previousMonth returns the first and last day of the month before today's, whatever today's day
// is. In January it steps back into the previous year, and it gives February 29 or 28 days as the
// year requires.
TEST(StatisticsPeriod, StartsWithThePreviousMonth)
{
    struct Case {
        DateTime today, first, last;
    };
    const Case cases[] = {
        {{2026, 12, 14}, {2026, 11, 1}, {2026, 11, 30}},
        {{2027, 1, 1}, {2026, 12, 1}, {2026, 12, 31}},   // across the year
        {{2024, 3, 31}, {2024, 2, 1}, {2024, 2, 29}},    // leap February
        {{2023, 3, 5}, {2023, 2, 1}, {2023, 2, 28}},
    };
    for (const Case& c : cases) {
        const auto [first, last] = previousMonth(c.today);
        EXPECT_EQ(first, c.first) << formatDate("yy-mm-dd", c.today);
        EXPECT_EQ(last, c.last) << formatDate("yy-mm-dd", c.today);
    }
}
