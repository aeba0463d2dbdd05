#include "his/BusinessRequest.h"
#include "his/HisLogin.h"
#include "his/ScriptObject.h"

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
    EXPECT_EQ(organisationCodeOf(page(240, fallback, "")), "420101");
    EXPECT_EQ(organisationCodeOf(page(240, fallback, "var c = \"PDY0420101200000000001\";\r\n")), "PDY0420101200000000001");
    EXPECT_EQ(organisationCodeOf(page(228, fallback, "")), "");
    EXPECT_EQ(organisationCodeOf(page(240, "\t\t\tno code here", "")), "");
    // A cut of the pattern (white space inside the 18 characters) does not match.
    EXPECT_EQ(organisationCodeOf(page(228, fallback, "PDY04201012 0000000001\"")), "");
    EXPECT_EQ(loginBody("王 a&b", "p=1%"), "j_username=%E7%8E%8B+a%26b&j_password=p%3D1%25&csclient=false");
}

} // namespace
