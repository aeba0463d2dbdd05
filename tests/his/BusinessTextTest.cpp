#include "his/BusinessRequest.h"
#include "his/HisLogin.h"
#include "his/HttpTransport.h"
#include "his/ScriptObject.h"
#include "SentForms.h"

#include <gtest/gtest.h>

using namespace ostrel;

namespace {

const char* kHead = R"({header:{"code":0,"message":{"title":"","detail":""}},body:{parameters:{},dataStores:{"ds":{name:"ds",rowSet:{primary:)";

TEST(BusinessEnvelope, RowCuts)
{
    const std::string two = std::string(kHead) + R"([{N:"a",V:1},{N:"b",V:2}]}}}}})";
    EXPECT_EQ(rowsFirst(two), R"({primary:[{N:"a",V:1},{N:"b",V:2}]})");
    EXPECT_EQ(rowsLast(two), R"({primary:[{N:"a",V:1},{N:"b",V:2}]})");
    EXPECT_EQ(firstRow(two), R"({N:"a",V:1},{N:"b",V:2})");
    EXPECT_EQ(rowField(firstRow(two), "N"), "a");
    EXPECT_EQ(hasRows(two), R"({N:"a",V:1},{N:"b",V:2})");
    EXPECT_EQ(rowTexts(rowsFirst(two)), (std::vector<std::string>{R"({"N":"a","V":1})", R"({"N":"b","V":2})"}));

    const std::string none = std::string(kHead) + "[]}}}}}";
    for (const std::string& cut : {rowsFirst(none), rowsLast(none)}) EXPECT_TRUE(rowTexts(cut).empty()) << cut;
    EXPECT_EQ(firstRow(none), "");
    EXPECT_EQ(hasRows(none), "");
    EXPECT_EQ(rowField(firstRow(none), "N"), "");

    for (const char* broken : {"", "<html>500</html>", "{header:{code:-1},body:{}}"}) {
        EXPECT_EQ(rowsFirst(broken), "") << broken;
        EXPECT_EQ(rowsLast(broken), "") << broken;
        EXPECT_EQ(firstRow(broken), "") << broken;
        EXPECT_TRUE(rowTexts(rowsLast(broken)).empty()) << broken;
    }
}

TEST(BusinessEnvelope, PlaceholdersAndSplicedValues)
{
    EXPECT_EQ(fillPlaceholders("[[\"机构码\",12]],[[\"机构码\",12]],机构码,[员工号]",
                               {{"机构码", "PDY1"}, {"员工号", "012"}}),
              "[[\"PDY1\",12]],[[\"PDY1\",12]],机构码,[012]");
    // A value that holds the word it replaces is not replaced again.
    EXPECT_EQ(fillPlaceholders("A A A", {{"A", "AA"}}), "AA AA A");

    // Typed text cannot leave its string literal: the payload keeps its shape and the value reads back.
    const std::string typed = "0001\"],[\"x\",12]],condition:\"1=1\" \\ '\r\n";
    const std::string payload = fillPlaceholders(R"({body:{parameters:{"medCard":"CARD","payKindCode":"002"}}})",
                                                 {{"CARD", payloadText(typed)}});
    ScriptObject read;
    ASSERT_TRUE(read.parse(payload)) << payload;
    EXPECT_EQ(read.getText("body.parameters.medCard"), typed);
    EXPECT_EQ(read.keys("body.parameters"), (std::vector<std::string>{"medCard", "payKindCode"}));
}

TEST(HisLogin, OrganisationCodeFromPageText)
{
    auto page = [](int lines, const std::string& line229, const std::string& extra) {
        std::string text = extra;
        for (int i = 1; i <= lines; ++i) {
            text += i == 229 ? line229 : "\t\t// ward form field number " + std::to_string(i) + " of the page";
            if (i < lines) text += "\r\n";
        }
        return text;
    };
    const std::string fallback = "\t\t\treturn \"420101\";";
    EXPECT_EQ(organisationCodeOf(page(240, fallback, ""), ""), "420101");
    EXPECT_EQ(organisationCodeOf(page(240, fallback, "var c = \"PDY0420101200000000001\";\r\n"), ""), "PDY0420101200000000001");
    EXPECT_EQ(organisationCodeOf(page(228, fallback, ""), ""), "");
    EXPECT_EQ(organisationCodeOf(page(240, "\t\t\tno code here", ""), ""), "");
    // A cut of the pattern (white space inside the 18 characters) does not match.
    EXPECT_EQ(organisationCodeOf(page(228, fallback, "PDY04201012 0000000001\""), ""), "");
    EXPECT_EQ(loginBody("王 a&b", "p=1%"), "j_username=%E7%8E%8B+a%26b&j_password=p%3D1%25&csclient=false");
}

// The pages read after the login and the business answers, as the server sends them: whatever
// charset the answer declares is honoured; one that declares none is UTF-8.
TEST(HisReaders, PagesAndAnswersInEveryDeclaredCharset)
{
    // The unit page: the doctor's name after the first '>' from byte 1378, the unit's from 1560.
    const std::string head = "<html><head>@META@<title>县级新农合医疗信息系统</title></head><body><span class=\"name\"";
    std::string unit = head + std::string(1400 - gbk::fromUtf8(head).size() + 6, ' ') + ">周丽[doctor01]</span><td class=\"unit\"";
    unit += std::string(200, ' ') + ">青石镇卫生院</td><p>所属单位：青石镇卫生院</p></body></html>";
    for (const auto& sent : test::sentForms(unit)) {
        const bool readable = sent.readable(false);
        const UnitPage page = unitPageOf(sent.bytes, sent.headers);
        EXPECT_EQ(page.namesUnit, readable) << sent.form;
        EXPECT_EQ(page.displayName, readable ? "周丽" : "") << sent.form;
        EXPECT_EQ(page.hospitalName, readable ? "青石镇卫生院" : "") << sent.form;
    }

    // The patient-bill page: the department list after a marker that holds Chinese.
    const std::string bill = "<html><head>@META@<script>\r\n\t\tvar gsLoginInfo = {};\r\n // 取得用户deptCode\r\n"
                             "\t\tgsLoginInfo.getDeptCode = function(){\r\n\t\t\treturn \"0101','0102\";\r\n\t\t};\r\n"
                             "</script></head><body>住院记账</body></html>";
    for (const auto& sent : test::sentForms(bill))
        EXPECT_EQ(departmentCodesOf(sent.bytes, sent.headers), sent.readable(false) ? "0101','0102" : "") << sent.form;

    // The patient-information page: the code after line 229, counted in the page's GBK bytes.
    std::string info = "<html><head>@META@<title>住院登记</title>";
    for (int i = 2; i < 229; ++i) info += "\r\n\t\t// 登记表第" + std::to_string(i) + "项：病人住院登记信息的字段说明";
    info += "\r\n\t\t\treturn \"420101\";\r\n</head></html>";
    ASSERT_GT(gbk::fromUtf8(info).find("return"), 7550u);
    for (const auto& sent : test::sentForms(info)) {
        // Read as UTF-8, a GBK page that declares nothing has other byte positions: no promise there.
        if (!sent.readable(false)) continue;
        EXPECT_EQ(organisationCodeOf(sent.bytes, sent.headers), "420101") << sent.form;
    }

    // A business answer (plain text, no meta tag): the row's name.
    const std::string answer = std::string(kHead) + R"([{PATIENTNAME:"张三",BEDNO:"05"}]}}}}})";
    for (const auto& sent : test::sentForms(answer, "text/plain")) {
        const std::string row = firstRow(hisText(sent.bytes, sent.headers));
        EXPECT_EQ(rowField(row, "PATIENTNAME") == "张三", sent.readable(false)) << sent.form;
        EXPECT_EQ(rowField(row, "BEDNO"), "05") << sent.form;
    }
}

} // namespace
