// Script objects: whatever is read writes as well-formed UTF-8 JSON that reads back to the same
// text; a text set as a member reads back unchanged; the fields of what was read can be read.
#include "FuzzSupport.h"

#include "his/ScriptObject.h"

using namespace ostrel;
using namespace ostrel::fuzz;

namespace {

bool plainName(std::string_view s)
{
    if (s.empty() || (s[0] >= '0' && s[0] <= '9')) return false;
    for (char c : s)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

void readFields(const ScriptObject& o, int depth)
{
    if (depth > 3) return;
    const int n = o.count();
    for (int i = 0; i < n && i < 8; ++i) (void)o.elementText(i);
    for (const std::string& key : o.keys()) {
        (void)o.getText(key);
        (void)o.getNumber(key);
        (void)o.typeOf(key);
        if (plainName(key)) readFields(o.getObject(key), depth + 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input = bytesOf(data, size);

    // Read, write, read again.
    ScriptObject read;
    if (read.parse(input)) {
        const std::string json = read.toJson();
        FUZZ_CHECK(validUtf8(json));
        // What was written reads back, and writing that gives a text that stays the same from
        // then on.  (The first rewrite may still change: a root beyond the range of a double is
        // written as null, which reads as nothing; two malformed member names both become
        // U+FFFD, and the later one wins.)
        ScriptObject again;
        FUZZ_CHECK(again.parse(json) || json == "null");
        if (json != "null") {
            const std::string json2 = again.toJson();
            ScriptObject third;
            FUZZ_CHECK(third.parse(json2));
            FUZZ_CHECK(third.toJson() == json2);
        }
        readFields(read, 0);
    }

    // Write a member, read it back.
    const auto p = parts(input, 2);
    const std::string& name = p[0];
    const std::string& value = p[1];
    ScriptObject written;
    written.setMember(plainName(name) ? name : std::string("v"), value);
    const std::string json = written.toJson();
    FUZZ_CHECK(validUtf8(json));
    ScriptObject back;
    FUZZ_CHECK(back.parse(json));
    if (validUtf8(value)) {
        FUZZ_CHECK(back.getText(plainName(name) ? name : std::string("v")) == value);
        // The string-body writer gives the same text inside a literal of either quote.
        ScriptObject literal;
        FUZZ_CHECK(literal.parse("{v:\"" + jsStringBody(value) + "\"}"));
        FUZZ_CHECK(literal.getText("v") == value);
        FUZZ_CHECK(literal.parse("{v:'" + jsStringBody(value) + "'}"));
        FUZZ_CHECK(literal.getText("v") == value);
    }
    return 0;
}
