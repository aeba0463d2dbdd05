/*
 * Exercises ScriptObject, a tree of script-literal values that parses lenient object and array
 * text, reads values through dotted paths with [n] indexes, edits members and elements, and writes
 * compact JSON. A failed parse leaves a null value, so reads after it answer empty rather than
 * partial data. The number writers jsNumberText and plainNumberText are checked on their own, and
 * the copy tests show that a copy or an extracted part can change without touching its source.
 */
#include "his/ScriptObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using ostrel::ScriptObject;

namespace {

// One parse input, whether parse must accept it, and a path whose getText must equal expected
// afterwards; rejected inputs still get a path read, which must come back empty.
struct ParseCase {
    const char* text;
    bool ok;
    const char* path;     // read after parsing
    const char* expected; // getText of path
};

TEST(ScriptObject, ParsesLenientLiteralsAndRejectsEverythingElse)
{
    // Row lists joined by commas keep only the first object, so B reads empty, while anything left
    // over that does not parse, such as {B: or x, rejects the whole text; numeric keys are
    // normalised (2.50 becomes 2.5) and a repeated key keeps its last value.
    const ParseCase cases[] = {
        {R"({header:{"code":0,"message":{"title":"","detail":""}},body:{a:'x'}})", true, "body.a", "x"},
        {R"({header:{"code":0,"message":{"title":"","detail":""}},body:{a:'x'}})", true, "header.code", "0"},
        {"{A:1},{B:2}", true, "A", "1"},
        {"{A:1},{B:2}", true, "B", ""},
        {" \r\n\t{ $a_1 : [ 1 , 2 ] }\n ", true, "$a_1[1]", "2"},
        {R"({1:"one",'b c':"two",2.50:"three"})", true, "b c", "two"},
        {R"({1:"one",'b c':"two",2.50:"three"})", true, "1", "one"},
        {R"({s:"a\x41\u4e2d\t\'q\/\"\\"})", true, "s", "aA中\t'q/\"\\"},
        {R"({s:'\ud83d\ude00'})", true, "s", "\xF0\x9F\x98\x80"},
        {"{n:-1.25e2,m:+7,k:.5}", true, "n", "-125"},
        {"{n:-1.25e2,m:+7,k:.5}", true, "k", "0.5"},
        {"{a:1,b:2,a:3}", true, "a", "3"},
        {"{a:true,b:null,c:undefined}", true, "b", ""},
        {"{A:1}],filter:[", false, "A", ""},
        {"{A:1},{B:", false, "A", ""},
        {"{A:1} x", false, "A", ""},
        {"{s:\"line\nbreak\"}", false, "s", ""},
        {"{a:[1,2}", false, "a", ""},
        {"{a:01x}", false, "a", ""},
        {"null", false, "", ""},
        {"undefined", false, "", ""},
        {"", false, "", ""},
        {"   ", false, "", ""},
    };
    for (const auto& c : cases) {
        ScriptObject o;
        EXPECT_EQ(o.parse(c.text), c.ok) << c.text;
        EXPECT_EQ(o.getText(c.path), c.expected) << c.text << " @ " << c.path;
        // Rejection must reset the object to KindNull, never leave a partly filled tree behind.
        if (!c.ok) EXPECT_EQ(o.typeOf(), ScriptObject::KindNull) << c.text;
    }
}

TEST(ScriptObject, ReadsHisRowListsTheWayCallersDo)
{
    ScriptObject list;
    ASSERT_TRUE(list.parse(R"({primary:[{NAME:"甲",STAMP:1527811200000},{NAME:"乙",X:null}]})"));
    EXPECT_EQ(list.count("primary"), 2);
    // With true the element is written as strict JSON, keys quoted and null kept; indexes are
    // zero-based, so 2 and -1 fall outside the two rows and give empty text.
    EXPECT_EQ(list.elementText(1, "primary", true), R"({"NAME":"乙","X":null})");
    EXPECT_EQ(list.elementText(2, "primary", true), "");
    EXPECT_EQ(list.elementText(-1, "primary", true), "");
    // A millisecond timestamp stays as integer digits, not an exponent form.
    EXPECT_EQ(list.getText("primary[0].STAMP"), "1527811200000");
    EXPECT_EQ(list.getText("primary[1].X"), "");
    // The extra true makes a null member read back as the word null instead of empty text.
    EXPECT_EQ(list.getText("primary[1].X", true), "null");
    EXPECT_EQ(list.getText("Missing.Y"), "");
    EXPECT_EQ(list.count("Missing"), 0);
    // A path that ends at a string counts 0, just as a missing one does.
    EXPECT_EQ(list.count("primary[0].NAME"), 0);

    ScriptObject names;
    ASSERT_TRUE(names.parse(R"({1:"one",'b c':"two",2.50:"three",1:"again"})"));
    // Keys keep first-seen order: the repeated 1 stays first but takes the later value, and 2.50
    // is listed as 2.5.
    EXPECT_EQ(names.keys(), (std::vector<std::string>{"1", "b c", "2.5"}));
    EXPECT_EQ(names.getText("1"), "again");

    ScriptObject row;
    ASSERT_TRUE(row.parse(list.elementText(0, "primary", true)));
    EXPECT_EQ(row.getText("NAME"), "甲");

    ScriptObject array;
    ASSERT_TRUE(array.parse(R"([{NAME:"a"},{NAME:"b"}])"));
    EXPECT_EQ(array.getText("[1].NAME"), "b");
    EXPECT_EQ(array.getObject("[0]").toJson(), R"({"NAME":"a"})");
    EXPECT_EQ(array.count(), 2);
}

TEST(ScriptObject, WritesCompactJsonWithTheEscapeSet)
{
    ScriptObject o;
    o.setMember("t", "\b\t\n\f\r\"\\/\x01\x7f中\xC2\x85\xC2\xAD\xE2\x80\xA8\xEF\xBB\xBF\xF0\x9F\x98\x80");
    EXPECT_EQ(o.toJson(),
              "{\"t\":\"\\b\\t\\n\\f\\r\\\"\\\\/\\u0001\\u007f中\\u0085\\u00ad\\u2028\\ufeff\xF0\x9F\x98\x80\"}");

    // Malformed UTF-8 is written as U+FFFD, never as the character an overlong form spells
    // (C0 8A would read back as a line feed), nor as a surrogate or a code point past U+10FFFF.
    ScriptObject bad;
    bad.setMember("t", "a\xC0\x8A" "b\xE0\x80\x8A" "c\xED\xA0\x80" "d\xF4\x90\x80\x80" "e\xE4\xB8" "f\x80");
    const std::string r = "\\ufffd";   // U+FFFD, escaped as that character is
    // Each bad byte becomes one U+FFFD: C0 8A gives two, E0 80 8A three, the surrogate ED A0 80
    // three, F4 90 80 80 four, the truncated E4 B8 two and the lone 80 one.
    EXPECT_EQ(bad.toJson(), "{\"t\":\"a" + r + r + "b" + r + r + r + "c" + r + r + r + "d" + r + r + r + r + "e" + r + r +
                                "f" + r + "\"}");
    ScriptObject back;
    ASSERT_TRUE(back.parse(bad.toJson()));
    EXPECT_EQ(back.getText("t").find('\n'), std::string::npos);

    ScriptObject members;
    ASSERT_TRUE(members.parse("{b:1, a:undefined, c:[undefined, 1e21, 1e-7, 0.5], d:{}}"));
    // Undefined members are dropped from an object but become null inside an array; 1e21 switches
    // to exponent form, 1e-7 stays exponent and 0.5 stays decimal.
    EXPECT_EQ(members.toJson(), R"({"b":1,"c":[null,1e+21,1e-7,0.5],"d":{}})");
    members.setMemberNumber("b", std::numeric_limits<double>::infinity());
    // Infinity has no JSON form and is written as null; an undefined or absent member gives empty
    // text.
    EXPECT_EQ(members.getMemberJson("b"), "null");
    EXPECT_EQ(members.getMemberJson("a"), "");
    EXPECT_EQ(members.getMemberJson("zz"), "");
}

TEST(ScriptObject, NumberTexts)
{
    ScriptObject huge;
    // Out-of-range literals still parse: they overflow to plus or minus infinity or underflow to
    // zero.
    ASSERT_TRUE(huge.parse("{n:1e400, m:-1e400, s:1e-400, k:1.5e308}"));
    EXPECT_EQ(huge.getNumber("n"), std::numeric_limits<double>::infinity());
    EXPECT_EQ(huge.getNumber("m"), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(huge.getNumber("s"), 0.0);
    EXPECT_EQ(huge.getNumber("k"), 1.5e308);

    // Script-style text: shortest digits that read back exactly, exponent form from 1e21 up and
    // below 1e-6, and negative zero written as 0.
    const std::pair<double, const char*> json[] = {
        {0.5, "0.5"}, {12, "12"}, {-0.0, "0"}, {1e21, "1e+21"}, {1e20, "100000000000000000000"},
        {1e-7, "1e-7"}, {0.000001, "0.000001"}, {0.1 + 0.2, "0.30000000000000004"}, {-1234.5, "-1234.5"},
        {1.5e300, "1.5e+300"}, {5e-324, "5e-324"},
    };
    for (const auto& [v, text] : json) EXPECT_EQ(ostrel::jsNumberText(v), text) << text;

    // Plain text never uses an exponent and keeps 15 significant digits, so 0.1 + 0.2 prints 0.3
    // and one third prints fifteen 3s.
    const std::pair<double, const char*> plain[] = {
        {1527811200000.0, "1527811200000"}, {1234.5, "1234.5"}, {12, "12"}, {0.1 + 0.2, "0.3"},
        {1e21, "1000000000000000000000"}, {1e-7, "0.0000001"}, {-2.25, "-2.25"}, {1.0 / 3, "0.333333333333333"},
    };
    for (const auto& [v, text] : plain) EXPECT_EQ(ostrel::plainNumberText(v), text) << text;
}

TEST(ScriptObject, WritingOperations)
{
    ScriptObject o;
    EXPECT_EQ(o.toJson(), "{}");
    // Kind codes as typeOf reports them: object 4, array 5, string 6, number 2, boolean -1, and 0
    // for both null and undefined, which hasValue counts as no value.
    const std::pair<const char*, int> kinds[] = {
        {"{}", 4}, {"[]", 5}, {"'t'", 6}, {"2", 2}, {"null", 0}, {"true", -1}, {"undefined", 0}};
    for (const auto& [literal, kind] : kinds) {
        o.setMemberRaw("v", literal);
        EXPECT_EQ(o.typeOf("v"), kind) << literal;
        EXPECT_EQ(o.hasValue("v"), kind != 0) << literal;
    }

    ScriptObject arr;
    arr.create(ScriptObject::KindArray);
    // With true each text is stored as a literal, so the elements are the numbers 1, 2 and 3, and
    // removeElement(0) leaves [2,3].
    for (const char* v : {"1", "2", "3"}) arr.push(v, "", true);
    arr.removeElement(0);
    EXPECT_EQ(arr.toJson(), "[2,3]");
    arr.setElement(1, "x");
    // An index equal to the size appends (see o.k.x[2] below), but one past it is ignored rather
    // than padding the array.
    arr.setElement(5, "ignored");
    EXPECT_EQ(arr.toJson(), R"([2,"x"])");
    EXPECT_EQ(arr.keys(), (std::vector<std::string>{"0", "1"}));

    ScriptObject p;
    p.setMemberNumber("n", 5);
    // Pushing onto a member that holds a number replaces it with a one-element array.
    p.push("a", "n");
    EXPECT_EQ(p.toJson(), R"({"n":["a"]})");
    p.setMember("o", "", true);
    p.setMember("o.k", "{x:[1,2]}", true);
    // o was created just above, so o.k can be set, while a path through a missing member changes
    // nothing.
    p.setMember("missing.k", "v");     // through a missing member: nothing
    p.setMember("o.k.x[2]", "3");      // appends at the end
    EXPECT_EQ(p.toJson(), R"({"n":["a"],"o":{"k":{"x":[1,2,"3"]}}})");
    EXPECT_EQ(p.keys("o.k"), (std::vector<std::string>{"x"}));

    p.setMember("s", " 12.5 ");
    // getNumber trims spaces but a trailing non-number part makes the whole value 0.
    EXPECT_DOUBLE_EQ(p.getNumber("s"), 12.5);
    p.setMember("s", "12abc");
    EXPECT_DOUBLE_EQ(p.getNumber("s"), 0);
    EXPECT_DOUBLE_EQ(p.getNumber("o.k.x[1]"), 2);

    // The copy and the part taken out of p are independent: resetting one and pushing into the
    // other must leave p exactly as it was.
    ScriptObject copy = p;
    ScriptObject part = p.getObject("o.k");
    copy.reset();
    part.push("9", "x", true);
    EXPECT_EQ(p.getMemberJson("o.k"), R"({"x":[1,2,"3"]})");
    EXPECT_EQ(part.toJson(), R"({"x":[1,2,"3",9]})");
    EXPECT_EQ(copy.toJson(), "{}");

    ScriptObject a;
    // With true the text is parsed as a literal; without it, the text becomes a plain string read
    // at the empty path.
    a.assign("[1,{b:2}]", true);
    EXPECT_EQ(a.getText("[1].b"), "2");
    a.assign("plain");
    EXPECT_EQ(a.getText(""), "plain");
    // Kind 0 makes the value null.
    a.create(0);
    EXPECT_EQ(a.typeOf(), 0);
    a.create(7);   // unknown kind: unchanged
    EXPECT_EQ(a.typeOf(), 0);
}

} // namespace
