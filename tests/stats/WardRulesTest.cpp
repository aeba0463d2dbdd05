// The rules of the order execution query and the member lookup, without a window or a network.
#include "his/BusinessRequest.h"
#include "his/ScriptObject.h"
#include "stats/MemberLookup.h"
#include "stats/OrderExecution.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <set>

using namespace ostrel;

namespace {

// Builds one in-ward row in the HIS's script-object notation, with unquoted keys; the bed and the
// diagnosis are the same for every row.
std::string wardRow(const std::string& number, const std::string& name, const std::string& admitted)
{
    return "{PATIENTNO:\"" + number + "\",PATIENTNAME:\"" + name + "\",BEDNO:\"1\",INDATE_FMT:\"" + admitted +
           "\",CLINICDIAGNOSE:\"肺炎\"}";
}

} // namespace

TEST(OrderExecutionRules, TypedNumberIsMadeHalfWidthAndPaddedToTenCharacters)
{
    // Leading zeros are added up to ten characters. Full-width digits are first made ASCII,
    // letters are kept, and input of ten or more characters is sent unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"123", "0000000123"},
        {"１２３", "0000000123"},          // full-width digits
        {"ZY12", "000000ZY12"},
        {"0000012345", "0000012345"},
        {"12345678901", "12345678901"},   // longer numbers stay as typed
    };
    for (const auto& [typed, sent] : cases) EXPECT_EQ(paddedInpatientNumber(typed), sent) << typed;
}

TEST(OrderExecutionRules, DayStateComparesCalendarDays)
{
    // Admission times are compared with this day by calendar date only, so an admission late on
    // the same day still counts as admitted.
    const DateTime day{2026, 3, 10};
    struct Case {
        bool executed;
        const char* admitted;
        const char* state;
    } cases[] = {
        {true, "2026-03-09 08:00:00", "已执行"},
        {false, "2026-03-09 23:59:00", "无"},
        {false, "2026-03-10 23:30:00", "无"},      // admitted late that very day
        {false, "2026-03-11 00:10:00", "未入院"},  // admitted after the chosen day
        {false, "", "无"},                          // no admission date to compare with
    };
    // An executed patient reads 已执行. Otherwise, an admission on a later date reads 未入院, and any
    // other case, including an empty admission date, reads 无.
    for (const Case& c : cases) EXPECT_EQ(dayState(c.executed, day, c.admitted), c.state) << c.admitted;
    // The admission day keeps only the date, without leading zeros in month and day, and text that
    // is not a date gives an empty string.
    EXPECT_EQ(admissionDayText("2018-06-01 09:30:00"), "2018-6-1");
    EXPECT_EQ(admissionDayText("not a date"), "");
}

TEST(OrderExecutionRules, FilterItems)
{
    // FilterExecuted keeps executed patients only, FilterNotExecuted keeps the rest, and FilterAll
    // keeps both. Index -1, which a combo box reports when nothing is selected, keeps nothing.
    EXPECT_TRUE(filterPasses(FilterExecuted, true));
    EXPECT_FALSE(filterPasses(FilterExecuted, false));
    EXPECT_TRUE(filterPasses(FilterNotExecuted, false));
    EXPECT_FALSE(filterPasses(FilterNotExecuted, true));
    EXPECT_TRUE(filterPasses(FilterAll, true));
    EXPECT_TRUE(filterPasses(FilterAll, false));
    EXPECT_FALSE(filterPasses(-1, true));
    EXPECT_FALSE(filterPasses(-1, false));
}

TEST(OrderExecutionRules, TypedValuesCannotLeaveTheirPayloadStrings)
{
    // A value with a closing quote, brackets and condition text, used to show that each payload
    // builder keeps the value inside a single string.
    const std::string hostile = R"(1",12]],condition:"1=1 --)";
    const std::string org = "PDY0420101200000000001";
    // Both data-store payloads must parse and hold exactly one store. They must carry the value
    // verbatim as the first element of the second parameter, and must leave the fixed condition
    // free of the value's text.
    for (const std::string& payload : {admissionIdPayload(org, hostile), patientByNumberPayload(org, hostile)}) {
        ScriptObject reader;
        ASSERT_TRUE(reader.parse(payload)) << payload;
        const std::vector<std::string> stores = reader.keys("body.dataStores");
        ASSERT_EQ(stores.size(), 1u);
        const std::string at = "body.dataStores." + stores[0];
        EXPECT_EQ(reader.getText(at + ".parameters[1][0]"), hostile);
        EXPECT_EQ(reader.getText(at + ".condition").find("1=1"), std::string::npos);
    }
    ScriptObject bills;
    // The bill details request spans the whole given day, from 00:00:00 to 23:59:59, with month
    // and day written without zero padding.
    ASSERT_TRUE(bills.parse(billDetailsPayload(hostile, DateTime{2018, 5, 9}, org)));
    EXPECT_EQ(bills.getText("body.parameters.inIdList"), hostile);
    EXPECT_EQ(bills.getText("body.parameters.beginDate"), "2018-5-9 00:00:00");
    EXPECT_EQ(bills.getText("body.parameters.endDate"), "2018-5-9 23:59:59");

    ScriptObject members;
    ASSERT_TRUE(members.parse(memberPayload(hostile)));
    EXPECT_EQ(members.getText("body.parameters.medCard"), hostile);
    // The member request carries a fixed pay kind code next to the card value.
    EXPECT_EQ(members.getText("body.parameters.payKindCode"), "002");

    ScriptObject ward;
    // The department codes are placed in the condition's in-list as given, so the argument already
    // carries the inner quotes and the comma between the codes.
    ASSERT_TRUE(ward.parse(inWardPayload(org, "0101','0102")));
    EXPECT_EQ(ward.getText("body.dataStores.dsPatientInfo.condition"),
              "orgcode = ? and INSTATE = ? and DEPTCODE in ('0101','0102') order by INDATE DESC");
}

// The tests of later rows answer first; the rows still come out in the in-ward answer's order.
TEST(OrderExecutionRules, WardRowsKeepAnswerOrderWhenAnswersArriveOutOfOrder)
{
    // Five patients for the day 2026-03-10: 丙 is admitted on 3-11 and so reads 未入院, and 丁 is
    // admitted on the evening of 3-10 and so reads 无.
    const std::vector<std::string> rows = {
        wardRow("0000000001", "甲", "2026-03-01 08:00:00"), wardRow("0000000002", "乙", "2026-03-02 08:00:00"),
        wardRow("0000000003", "丙", "2026-03-11 08:00:00"), wardRow("0000000004", "丁", "2026-03-10 18:00:00"),
        wardRow("0000000005", "戊", "2026-03-03 08:00:00")};
    const std::set<std::string> executed = {"0000000001", "0000000005"};

    std::mutex mutex;
    std::condition_variable changed;
    int othersDone = 0;
    std::vector<std::string> finished;
    // The check for the first patient blocks until the other four have finished, so its answer
    // arrives last. Each call records its number under the mutex and wakes the waiter.
    const ExecutedTest test = [&](const std::string& number, std::stop_token) {
        std::unique_lock lock(mutex);
        if (number == "0000000001") changed.wait(lock, [&] { return othersDone == 4; });
        else ++othersDone;
        finished.push_back(number);
        changed.notify_all();
        return executed.count(number) > 0;
    };
    std::vector<WardRow> added;
    // The first check waits on the others, so this call returns only if queryWard lets the other
    // checks proceed while that one is blocked. Every row that passes the filter is handed to the
    // callback.
    queryWard(rows, DateTime{2026, 3, 10}, FilterAll, 8, {}, test, [&](WardRow row) { added.push_back(row); });

    ASSERT_EQ(finished.size(), 5u);
    // Confirms that the first row's answer really came last, so the order checks below test
    // reordering.
    ASSERT_EQ(finished.back(), "0000000001") << "the first row's answer was meant to come last";
    ASSERT_EQ(added.size(), 5u);
    // Expected states in input order: patients 1 and 5 were executed, 3 is admitted after the day,
    // and 2 and 4 have no executed orders.
    const char* states[] = {"已执行", "无", "未入院", "无", "已执行"};
    for (std::size_t i = 0; i < added.size(); ++i) {
        EXPECT_EQ(added[i].number, "000000000" + std::to_string(i + 1));
        EXPECT_EQ(added[i].state, states[i]) << i;
        // The day column shows the chosen day without zero padding, the same for every row.
        EXPECT_EQ(added[i].day, "2026-3-10");
    }
    EXPECT_EQ(added[0].name, "甲");
    EXPECT_EQ(added[0].admissionDay, "2026-3-1");
    EXPECT_EQ(added[0].diagnose, "肺炎");

    // "未执行" keeps both the "无" and the "未入院" rows, in order.
    added.clear();
    const ExecutedTest quick = [&](const std::string& number, std::stop_token) { return executed.count(number) > 0; };
    // FilterNotExecuted keeps patients 2, 3 and 4, still in input order.
    queryWard(rows, DateTime{2026, 3, 10}, FilterNotExecuted, 3, {}, quick, [&](WardRow row) { added.push_back(row); });
    ASSERT_EQ(added.size(), 3u);
    EXPECT_EQ(added[0].state, "无");
    EXPECT_EQ(added[1].state, "未入院");
    EXPECT_EQ(added[2].state, "无");

    // No filter item chosen: no row.
    added.clear();
    // A filter index of -1 drops every row, even though the checks still answer.
    queryWard(rows, DateTime{2026, 3, 10}, -1, 8, {}, quick, [&](WardRow row) { added.push_back(row); });
    EXPECT_TRUE(added.empty());
}

TEST(OrderExecutionRules, UnreadableInWardAnswerGivesNoRows)
{
    // An empty answer and an HTML page, such as an expired-session page, both give no rows and no
    // error.
    EXPECT_TRUE(inWardRows("").empty());
    EXPECT_TRUE(inWardRows("<html>会话已失效</html>").empty());
    // A minimal answer that puts the rows under body.dataStores.dsPatientInfo.rowSet.primary,
    // where inWardRows reads them.
    const std::string answer = "{header:{},body:{dataStores:{\"dsPatientInfo\":{name:\"dsPatientInfo\",rowSet:{primary:[" +
                               wardRow("0000000001", "甲", "2026-03-01 08:00:00") + "," +
                               wardRow("0000000002", "乙", "2026-03-02 08:00:00") + "]}}}}}";
    const auto rows = inWardRows(answer);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rowField(rows[1], "PATIENTNAME"), "乙");
}

TEST(MemberLookupRules, RelationAndSexNames)
{
    // Codes 00 to 07 and 09 have names, and 010 also reads 其他. Codes 08 and 10 and an empty code
    // come back unchanged.
    const std::pair<const char*, const char*> relations[] = {
        {"00", "本人"}, {"01", "配偶"}, {"02", "子"}, {"03", "女"}, {"04", "孙子"}, {"05", "父母"},
        {"06", "祖、外祖父母"}, {"07", "兄弟姐妹"}, {"09", "其他"}, {"010", "其他"},
        {"08", "08"}, {"10", "10"}, {"", ""}};
    for (const auto& [code, name] : relations) EXPECT_EQ(relationName(code), name) << code;
    // Only 1 and 2 have names; every other code, the empty one included, reads 其他.
    const std::pair<const char*, const char*> sexes[] = {{"1", "男"}, {"2", "女"}, {"0", "其他"}, {"", "其他"}, {"9", "其他"}};
    for (const auto& [code, name] : sexes) EXPECT_EQ(sexName(code), name) << code;
}

TEST(MemberLookupRules, BirthdaysAreShownAsDates)
{
    // A number is taken as milliseconds since the epoch, negative before 1970, and is shown as a
    // date. Text that holds a date and time keeps its date, and anything else gives an empty
    // string.
    EXPECT_EQ(memberBirthday("-122457600000"), "1966-2-14");   // milliseconds, China time
    EXPECT_EQ(memberBirthday("1137686400000"), "2006-1-20");
    EXPECT_EQ(memberBirthday("1985-07-09 00:00:00"), "1985-7-9");
    EXPECT_EQ(memberBirthday(""), "");
    EXPECT_EQ(memberBirthday("unknown"), "");
}

TEST(MemberLookupRules, RowsOfAnAnswerInOrder)
{
    // Two rows in the shape they are cut from an answer. The first has codes that map to 其他 and a
    // millisecond birthday. The second has the unnamed relation 08 and a null birthday.
    const std::string cut =
        R"({primary:[{PERSONCODE:"p1",RELATION:"010",PERSONNAME:"甲",SEX:"0",AGE:50,BIRTHDAY:-122457600000,CARDNO:"c1",BOOKNO:"b"},)"
        R"({PERSONCODE:"p2",RELATION:"08",PERSONNAME:"乙",SEX:"2",AGE:3,BIRTHDAY:null,CARDNO:"c2",BOOKNO:"b"}]})";
    const auto rows = memberRows(cut);
    ASSERT_EQ(rows.size(), 2u);
    // Each row becomes eight cells in this order: person code, relation name, name, sex name, age,
    // birthday as a date, card, book number; a null birthday becomes an empty cell.
    EXPECT_EQ(rows[0], (std::vector<std::string>{"p1", "其他", "甲", "其他", "50", "1966-2-14", "c1", "b"}));
    EXPECT_EQ(rows[1], (std::vector<std::string>{"p2", "08", "乙", "女", "3", "", "c2", "b"}));
    EXPECT_TRUE(memberRows("").empty());
    EXPECT_TRUE(memberRows("{primary:[]}").empty());
}
