/*
 * Holds a JavaScript-style value tree behind one root and reads, writes and prints it by dotted
 * paths such as "a.b[3].c". Reader parses a relaxed JSON: single quotes, bare or numeric member
 * names, undefined, signed or leading-dot numbers, and extra comma-separated values after the
 * first. writeJson prints strict JSON with escapes. find resolves a path for reading and place for
 * writing, where place may create only the last step. Object members keep insertion order, and a
 * repeated name overwrites in place. jsNumberText and plainNumberText format numbers the way reads
 * hand them out.
 */
#include "his/ScriptObject.h"

#include "core/Gbk.h"
#include "core/NumberFormat.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ostrel {

// One node of the tree. type chooses which of flag, number, text, items or members carries the
// content; the rest stay at their defaults. Missing stands for undefined. It prints as null in an
// array, is left out of an object, and is turned into Null at the root.
struct ScriptObject::Value {
    enum Type : unsigned char { Missing, Null, Bool, Number, Text, Array, Object };
    struct Member;
    Type type = Null;
    bool flag = false;
    double number = 0;
    std::string text;
    std::vector<Value> items;
    // Member names with their values, in the order they were read or set.  Member is complete
    // only after Value, so everything that creates or destroys a Value is defined below it.
    std::vector<Member> members;

    static Value object();
    static Value array();
    static Value ofText(std::string_view s);
    static Value ofNumber(double n);

    Value* member(std::string_view name);
    // The const lookup reuses the non-const search, which only reads.
    const Value* member(std::string_view name) const { return const_cast<Value*>(this)->member(name); }
    void setMember(std::string name, Value v);
};

// The fields are named first and second, so loops can bind a member like a map entry, as writeJson
// does with structured bindings.
struct ScriptObject::Value::Member {
    Member(std::string name, Value value) : first(std::move(name)), second(std::move(value)) {}
    std::string first;
    Value second;
};

ScriptObject::Value ScriptObject::Value::object() { Value v; v.type = Object; return v; }
ScriptObject::Value ScriptObject::Value::array() { Value v; v.type = Array; return v; }
ScriptObject::Value ScriptObject::Value::ofText(std::string_view s) { Value v; v.type = Text; v.text = s; return v; }
ScriptObject::Value ScriptObject::Value::ofNumber(double n) { Value v; v.type = Number; v.number = n; return v; }

// Linear search in insertion order. setMember keeps names unique, so at most one member matches.
ScriptObject::Value* ScriptObject::Value::member(std::string_view name)
{
    for (auto& m : members)
        if (m.first == name) return &m.second;
    return nullptr;
}

// A repeated name overwrites the value in its original slot. {a:1,b:2,a:3} therefore keeps a
// first, with value 3.
void ScriptObject::Value::setMember(std::string name, Value v)
{
    if (Value* existing = member(name)) *existing = std::move(v);
    else members.emplace_back(std::move(name), std::move(v));
}

using Value = ScriptObject::Value;

namespace {

// ---------------------------------------------------------------------------------------------
// Reading

int hexDigit(char c)
{
    // Returns -1 for anything that is not a hex digit, which makes readHex fail.
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool isIdentStart(unsigned char c)
{
    // Bytes from 0x80 up count as identifier characters, so a UTF-8 name is read whole without
    // decoding.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$' || c >= 0x80;
}
bool isIdentPart(unsigned char c) { return isIdentStart(c) || (c >= '0' && c <= '9'); }

class Reader {
public:
    explicit Reader(std::string_view s) : m_s(s) {}

    // The whole text: one or more comma-separated values; the first one is the result.
    bool readAll(Value& out)
    {
        // Extra values after the first must each parse, or the whole read fails.
        skipSpace();
        if (!readValue(out, 0)) return false;
        skipSpace();
        while (m_pos < m_s.size() && m_s[m_pos] == ',') {
            ++m_pos;
            skipSpace();
            Value ignored;
            if (!readValue(ignored, 0)) return false;
            skipSpace();
        }
        // Leftover text fails the read, so "1 2" is rejected while "1, 2" gives 1.
        return m_pos == m_s.size();
    }

private:
    // readValue fails beyond this depth, which bounds the recursion through readObject and
    // readArray.
    static constexpr int kMaxDepth = 512;

    void skipSpace()
    {
        while (m_pos < m_s.size()) {
            const char c = m_s[m_pos];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') ++m_pos;
            else break;
        }
    }

    bool readValue(Value& out, int depth)
    {
        // Anything else fails, including a bare word other than true, false, null or undefined.
        if (m_pos >= m_s.size() || depth > kMaxDepth) return false;
        const char c = m_s[m_pos];
        if (c == '{') return readObject(out, depth);
        if (c == '[') return readArray(out, depth);
        if (c == '"' || c == '\'') {
            out.type = Value::Text;
            return readString(out.text);
        }
        // A leading + or . also starts a number, the same set readNumber accepts.
        if (c == '-' || c == '+' || (c >= '0' && c <= '9') || c == '.') {
            out.type = Value::Number;
            return readNumber(out.number);
        }
        if (isIdentStart(static_cast<unsigned char>(c))) {
            const std::string_view word = readIdentifier();
            if (word == "true" || word == "false") {
                out.type = Value::Bool;
                out.flag = word == "true";
                return true;
            }
            if (word == "null") { out.type = Value::Null; return true; }
            if (word == "undefined") { out.type = Value::Missing; return true; }
        }
        return false;
    }

    std::string_view readIdentifier()
    {
        const std::size_t start = m_pos;
        while (m_pos < m_s.size() && isIdentPart(static_cast<unsigned char>(m_s[m_pos]))) ++m_pos;
        return m_s.substr(start, m_pos - start);
    }

    // A member name may be quoted, a number, or a bare identifier. A numeric name is stored as its
    // JavaScript text, so {1.50: x} has member "1.5". A trailing comma before } fails, because the
    // loop then expects another name.
    bool readObject(Value& out, int depth)
    {
        out.type = Value::Object;
        ++m_pos;   // {
        skipSpace();
        if (m_pos < m_s.size() && m_s[m_pos] == '}') { ++m_pos; return true; }
        for (;;) {
            skipSpace();
            if (m_pos >= m_s.size()) return false;
            std::string name;
            const char c = m_s[m_pos];
            if (c == '"' || c == '\'') {
                if (!readString(name)) return false;
            } else if (c == '-' || c == '+' || (c >= '0' && c <= '9') || c == '.') {
                double n = 0;
                if (!readNumber(n)) return false;
                name = jsNumberText(n);
            } else if (isIdentStart(static_cast<unsigned char>(c))) {
                name = readIdentifier();
            } else {
                return false;
            }
            skipSpace();
            if (m_pos >= m_s.size() || m_s[m_pos] != ':') return false;
            ++m_pos;
            skipSpace();
            Value v;
            if (!readValue(v, depth + 1)) return false;
            out.setMember(std::move(name), std::move(v));
            skipSpace();
            if (m_pos >= m_s.size()) return false;
            if (m_s[m_pos] == ',') { ++m_pos; continue; }
            if (m_s[m_pos] == '}') { ++m_pos; return true; }
            return false;
        }
    }

    // Each item is appended before it is read, so a failure leaves a partial array; literalOf and
    // parse discard it. An empty slot or trailing comma fails, because readValue rejects ',' and
    // ']'.
    bool readArray(Value& out, int depth)
    {
        out.type = Value::Array;
        ++m_pos;   // [
        skipSpace();
        if (m_pos < m_s.size() && m_s[m_pos] == ']') { ++m_pos; return true; }
        for (;;) {
            skipSpace();
            out.items.emplace_back();
            if (!readValue(out.items.back(), depth + 1)) return false;
            skipSpace();
            if (m_pos >= m_s.size()) return false;
            if (m_s[m_pos] == ',') { ++m_pos; continue; }
            if (m_s[m_pos] == ']') { ++m_pos; return true; }
            return false;
        }
    }

    bool readHex(int digits, unsigned& out)
    {
        // Requires exactly `digits` hex digits. On failure m_pos does not move.
        if (m_pos + digits > m_s.size()) return false;
        out = 0;
        for (int i = 0; i < digits; ++i) {
            const int d = hexDigit(m_s[m_pos + i]);
            if (d < 0) return false;
            out = out * 16 + static_cast<unsigned>(d);
        }
        m_pos += digits;
        return true;
    }

    bool readString(std::string& out)
    {
        // The opening quote fixes the closing one, so a double quote inside single quotes is plain
        // text.
        const char quote = m_s[m_pos++];
        for (;;) {
            // Copy the plain run in one go.
            const std::size_t start = m_pos;
            while (m_pos < m_s.size()) {
                const char c = m_s[m_pos];
                if (c == quote || c == '\\' || c == '\n' || c == '\r') break;
                ++m_pos;
            }
            out.append(m_s.data() + start, m_pos - start);
            if (m_pos >= m_s.size()) return false;
            const char c = m_s[m_pos++];
            if (c == quote) return true;
            if (c != '\\') return false;   // a raw line break
            if (m_pos >= m_s.size()) return false;
            const char e = m_s[m_pos++];
            switch (e) {
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'v': out += '\v'; break;
            case '0': out += '\0'; break;
            case 'x': {
                unsigned cp = 0;
                if (!readHex(2, cp)) return false;
                utf8::append(out, cp);
                break;
            }
            case 'u': {
                unsigned cp = 0;
                if (!readHex(4, cp)) return false;
                if (cp >= 0xD800 && cp <= 0xDBFF && m_pos + 6 <= m_s.size() && m_s[m_pos] == '\\' &&
                    m_s[m_pos + 1] == 'u') {
                    const std::size_t save = m_pos;
                    m_pos += 2;
                    unsigned low = 0;
                    if (readHex(4, low) && low >= 0xDC00 && low <= 0xDFFF) {
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    } else {
                        m_pos = save;
                    }
                }
                if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;   // a lone half of a pair
                utf8::append(out, cp);
                break;
            }
            case '\r':   // a line continuation
                if (m_pos < m_s.size() && m_s[m_pos] == '\n') ++m_pos;
                break;
            case '\n':
                break;
            default:     // \" \' \\ \/ and any other character stand for themselves
                out += e;
                break;
            }
        }
    }

    // Accepts an optional sign, digits with an optional fraction, and an exponent that must then
    // have digits, so "1e" fails. Only the unsigned part is converted, and the sign is applied
    // afterwards. That makes "+7" and "-7" both convert "7", while "+-7" fails because no digit
    // follows the sign.
    bool readNumber(double& out)
    {
        const std::size_t start = m_pos;
        bool negative = false;
        if (m_s[m_pos] == '-' || m_s[m_pos] == '+') {
            negative = m_s[m_pos] == '-';
            ++m_pos;
        }
        const std::size_t digitsStart = m_pos;
        std::size_t intDigits = 0, fracDigits = 0;
        while (m_pos < m_s.size() && m_s[m_pos] >= '0' && m_s[m_pos] <= '9') { ++m_pos; ++intDigits; }
        if (m_pos < m_s.size() && m_s[m_pos] == '.') {
            ++m_pos;
            while (m_pos < m_s.size() && m_s[m_pos] >= '0' && m_s[m_pos] <= '9') { ++m_pos; ++fracDigits; }
        }
        if (intDigits + fracDigits == 0) return false;
        if (m_pos < m_s.size() && (m_s[m_pos] == 'e' || m_s[m_pos] == 'E')) {
            std::size_t p = m_pos + 1;
            if (p < m_s.size() && (m_s[p] == '+' || m_s[p] == '-')) ++p;
            std::size_t expDigits = 0;
            while (p < m_s.size() && m_s[p] >= '0' && m_s[p] <= '9') { ++p; ++expDigits; }
            if (expDigits == 0) return false;
            m_pos = p;
        }
        // A sign may not be followed by another sign; from_chars takes neither "+" nor a bare ".".
        std::string_view digits = m_s.substr(digitsStart, m_pos - digitsStart);
        std::string buffer;
        if (!digits.empty() && digits.front() == '.') {
            buffer = "0";
            buffer += digits;
            digits = buffer;
        }
        double v = 0;
        const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
        if (ec == std::errc::result_out_of_range)
            v = strtodC(digits);   // +-infinity beyond the range of a double, 0 below it
        else if (ec != std::errc() || ptr != digits.data() + digits.size())
            return false;
        (void)start;
        out = negative ? -v : v;
        return true;
    }

    std::string_view m_s;
    std::size_t m_pos = 0;
};

// ---------------------------------------------------------------------------------------------
// Writing

bool needsUnicodeEscape(unsigned cp)
{
    return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0xAD || (cp >= 0x600 && cp <= 0x604) ||
           cp == 0x70F || cp == 0x17B4 || cp == 0x17B5 || (cp >= 0x200C && cp <= 0x200F) ||
           (cp >= 0x2028 && cp <= 0x202F) || (cp >= 0x2060 && cp <= 0x206F) || cp == 0xFEFF ||
           (cp >= 0xFFF0 && cp <= 0xFFFF);
}

void writeString(std::string& out, std::string_view s)
{
    static const char* hex = "0123456789abcdef";
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default:
                if (needsUnicodeEscape(c)) {
                    out += "\\u00";
                    out += hex[c >> 4];
                    out += hex[c & 15];
                } else {
                    out += static_cast<char>(c);
                }
            }
            ++i;
            continue;
        }
        // Decode one multi-byte sequence.  A byte that does not start a well-formed sequence
        // (overlong forms, surrogates, beyond U+10FFFF, cut short) is written as U+FFFD, so a
        // reader never sees a character that was not there (C0 8A is not a line feed).
        std::size_t len = 0;
        unsigned cp = 0, min = 0;
        // Lead bytes C0, C1 and F5 to FF, and lone continuation bytes 80 to BF, leave len 0 and
        // are replaced.
        if (c >= 0xC2 && c <= 0xDF) { len = 2; cp = c & 0x1F; min = 0x80; }
        else if (c >= 0xE0 && c <= 0xEF) { len = 3; cp = c & 0x0F; min = 0x800; }
        else if (c >= 0xF0 && c <= 0xF4) { len = 4; cp = c & 0x07; min = 0x10000; }
        bool wellFormed = len != 0 && i + len <= s.size();
        for (std::size_t k = 1; wellFormed && k < len; ++k) {
            const auto b = static_cast<unsigned char>(s[i + k]);
            if ((b & 0xC0) != 0x80) wellFormed = false;
            cp = (cp << 6) | (b & 0x3F);
        }
        // E0 80 80 decodes to 0, below the 0x800 minimum, and is rejected. Only its first byte is
        // consumed, and the two 80 bytes then become two more replacements.
        if (wellFormed && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) wellFormed = false;
        if (!wellFormed) {
            out += "\\ufffd";   // U+FFFD, escaped as that character itself is
            ++i;
            continue;
        }
        if (len > 1 && needsUnicodeEscape(cp)) {
            out += "\\u";
            out += hex[(cp >> 12) & 15];
            out += hex[(cp >> 8) & 15];
            out += hex[(cp >> 4) & 15];
            out += hex[cp & 15];
        } else {
            out.append(s.data() + i, len);
        }
        i += len;
    }
}

// Non-finite numbers print as null because JSON has no NaN or Infinity. Missing members are
// skipped, so an undefined member vanishes. Missing array items print as null, which keeps later
// indexes unchanged.
void writeJson(std::string& out, const Value& v)
{
    switch (v.type) {
    case Value::Missing:
    case Value::Null: out += "null"; break;
    case Value::Bool: out += v.flag ? "true" : "false"; break;
    case Value::Number:
        if (std::isfinite(v.number)) out += jsNumberText(v.number);
        else out += "null";
        break;
    case Value::Text:
        out += '"';
        writeString(out, v.text);
        out += '"';
        break;
    case Value::Array: {
        out += '[';
        bool first = true;
        for (const auto& item : v.items) {
            if (!first) out += ',';
            first = false;
            writeJson(out, item);
        }
        out += ']';
        break;
    }
    case Value::Object: {
        out += '{';
        bool first = true;
        for (const auto& [name, item] : v.members) {
            if (item.type == Value::Missing) continue;
            if (!first) out += ',';
            first = false;
            out += '"';
            writeString(out, name);
            out += "\":";
            writeJson(out, item);
        }
        out += '}';
        break;
    }
    }
}

// Returns an empty text, not "null", for an absent path or undefined, so callers can tell absence
// from a stored null.
std::string jsonOf(const Value* v)
{
    if (!v || v->type == Value::Missing) return {};
    std::string out;
    writeJson(out, *v);
    return out;
}

// Gives a scalar without JSON quoting: text as is, numbers through plainNumberText, and null or
// absent as empty. Arrays and objects fall back to their JSON.
std::string plainOf(const Value* v)
{
    if (!v) return {};
    switch (v->type) {
    case Value::Missing:
    case Value::Null: return {};
    case Value::Bool: return v->flag ? "true" : "false";
    case Value::Number: return plainNumberText(v->number);
    case Value::Text: return v->text;
    default: return jsonOf(v);
    }
}

// ---------------------------------------------------------------------------------------------
// Paths

struct Step {
    // name views the path text, so the steps are valid only while that path is.
    std::string_view name;   // empty for an index step
    int index = -1;
    bool isIndex = false;
};

// "a.b[3].c" -> a, b, [3], c.  False when the path is malformed.
bool splitPath(std::string_view path, std::vector<Step>& steps)
{
    // An index must be a whole non-negative decimal inside brackets. A dot after ] or after a name
    // is skipped. Empty names are kept: "a..b" gives a, an empty name, and b. An empty path gives
    // no steps and so resolves to the root.
    std::size_t i = 0;
    while (i < path.size()) {
        if (path[i] == '[') {
            const auto close = path.find(']', i);
            if (close == std::string_view::npos) return false;
            int n = 0;
            const auto [ptr, ec] = std::from_chars(path.data() + i + 1, path.data() + close, n);
            if (ec != std::errc() || ptr != path.data() + close || n < 0) return false;
            steps.push_back({{}, n, true});
            i = close + 1;
            if (i < path.size() && path[i] == '.') ++i;
            continue;
        }
        std::size_t end = i;
        while (end < path.size() && path[end] != '.' && path[end] != '[') ++end;
        steps.push_back({path.substr(i, end - i), -1, false});
        i = end;
        if (i < path.size() && path[i] == '.') ++i;
    }
    return true;
}

// Each index step needs an array and an in-range index, and each name step needs an object holding
// that name. Any mismatch gives null.
const Value* find(const Value* root, std::string_view path)
{
    std::vector<Step> steps;
    if (!root || !splitPath(path, steps)) return nullptr;
    const Value* v = root;
    for (const Step& s : steps) {
        if (s.isIndex) {
            if (v->type != Value::Array || s.index >= static_cast<int>(v->items.size())) return nullptr;
            v = &v->items[static_cast<std::size_t>(s.index)];
        } else {
            if (v->type != Value::Object) return nullptr;
            v = v->member(s.name);
            if (!v) return nullptr;
        }
    }
    return v;
}

// The place a write goes to; members are created at the last step only.
Value* place(Value* root, std::string_view path)
{
    // An index step may append only at the last step and only at index == size. On a two-item
    // array, "list[2]" adds a third item while "list[3]" fails. A new member or item starts as
    // Null until the caller assigns it.
    std::vector<Step> steps;
    if (!root || !splitPath(path, steps)) return nullptr;
    Value* v = root;
    for (std::size_t k = 0; k < steps.size(); ++k) {
        const Step& s = steps[k];
        const bool last = k + 1 == steps.size();
        if (s.isIndex) {
            if (v->type != Value::Array) return nullptr;
            const auto size = static_cast<int>(v->items.size());
            if (s.index < size) v = &v->items[static_cast<std::size_t>(s.index)];
            else if (last && s.index == size) v = &v->items.emplace_back();
            else return nullptr;
        } else {
            if (v->type != Value::Object) return nullptr;
            Value* m = v->member(s.name);
            if (!m) {
                if (!last) return nullptr;
                v->members.emplace_back(std::string(s.name), Value{});
                m = &v->members.back().second;
            }
            v = m;
        }
    }
    return v;
}

// Text that does not parse becomes Null, so a write stores null instead of failing.
Value literalOf(std::string_view text)
{
    Value v;
    Reader reader(text);
    if (!reader.readAll(v)) v = Value{};
    return v;
}

// Strips trailing zeros but keeps one digit, so "1200" gives "12" and "0" stays "0".
std::string trimDigits(std::string digits)
{
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    return digits;
}

// digits d1d2...dk with the decimal point after `pointPos` digits (may be <= 0 or > k), plain.
std::string plainDecimal(const std::string& digits, int pointPos)
{
    // Places the point after pointPos digits. For digits "12": pointPos -1 gives "0.012", 1 gives
    // "1.2", and 4 gives "1200".
    std::string out;
    const int k = static_cast<int>(digits.size());
    if (pointPos <= 0) {
        out = "0.";
        out.append(static_cast<std::size_t>(-pointPos), '0');
        out += digits;
    } else if (pointPos >= k) {
        out = digits;
        out.append(static_cast<std::size_t>(pointPos - k), '0');
    } else {
        out = digits.substr(0, static_cast<std::size_t>(pointPos)) + "." +
              digits.substr(static_cast<std::size_t>(pointPos));
    }
    return out;
}

// Splits a "d.ddde±x" text into its digits and decimal exponent.
void scientificParts(const char* text, std::string& digits, int& exponent)
{
    // Collects every digit before the 'e', dropping the point, then reads the exponent.
    // "1.2300e-05" gives digits "12300" and exponent -5.
    digits.clear();
    const char* p = text;
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9') digits += *p;
    exponent = *p == 'e' ? std::atoi(p + 1) : 0;
}

} // namespace

// -------------------------------------------------------------------------------------------------

std::string jsNumberText(double value)
{
    // to_chars in scientific form without a precision gives the shortest digits that read back to
    // the same double. n is where the point falls, counted from the first digit. The branches
    // print as JavaScript does. 1500 has digits "15" and n 4, giving "1500". 0.00012 has n -3,
    // giving "0.00012". 1e21 has n 22, giving "1e+21". 1e-7 has n -6, giving "1e-7".
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
    if (value == 0) return "0";
    char buf[64];
    // One byte of the buffer is held back for the terminating NUL written next.
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf - 1, std::fabs(value), std::chars_format::scientific);
    *end = '\0';
    std::string digits;
    int exponent = 0;
    scientificParts(buf, digits, exponent);
    digits = trimDigits(digits);
    const int k = static_cast<int>(digits.size());
    const int n = exponent + 1;
    std::string out = value < 0 ? "-" : "";
    if (k <= n && n <= 21) {
        out += digits;
        out.append(static_cast<std::size_t>(n - k), '0');
    } else if (0 < n && n <= 21) {
        out += digits.substr(0, static_cast<std::size_t>(n)) + "." + digits.substr(static_cast<std::size_t>(n));
    } else if (-6 < n && n <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-n), '0');
        out += digits;
    } else {
        out += digits.substr(0, 1);
        if (k > 1) out += "." + digits.substr(1);
        out += 'e';
        out += n - 1 >= 0 ? '+' : '-';
        out += std::to_string(std::abs(n - 1));
    }
    return out;
}

std::string plainNumberText(double value)
{
    // Never uses exponent notation and gives an empty text for non-finite values. Whole numbers
    // print in full through %.0f, so 1e21 gives 22 digits. Other values are rounded to 15
    // significant digits and placed by plainDecimal. Thus 0.1+0.2 prints as "0.3" and 1e-7 as
    // "0.0000001".
    if (!std::isfinite(value)) return {};
    if (value == 0) return "0";
    // 400 bytes hold the longest %.0f output of a finite double, which has 309 digits.
    char buf[400];
    if (value == std::trunc(value)) {
        std::snprintf(buf, sizeof buf, "%.0f", value);
        return buf;
    }
    std::snprintf(buf, sizeof buf, "%.14e", std::fabs(value));
    std::string digits;
    int exponent = 0;
    scientificParts(buf, digits, exponent);
    digits = trimDigits(digits);
    return (value < 0 ? "-" : "") + plainDecimal(digits, exponent + 1);
}

std::string jsStringBody(std::string_view text)
{
    // Escapes text for a JavaScript string literal of either quote kind. Other control bytes
    // become \xNN, and bytes from 0x7F up pass through unchanged.
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\'': out += "\\'"; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned char>(c));
                out += buf;
            } else {
                out += c;
            }
        }
    }
    return out;
}

// The root never becomes null: the move constructor gives the moved-from object a fresh empty
// object, and move assignment swaps roots.
ScriptObject::ScriptObject() : m_root(std::make_unique<Value>(Value::object())) {}
ScriptObject::~ScriptObject() = default;
ScriptObject::ScriptObject(const ScriptObject& other) : m_root(std::make_unique<Value>(*other.m_root)) {}
ScriptObject& ScriptObject::operator=(const ScriptObject& other)
{
    // Copies the other tree into the existing root rather than replacing the pointer.
    if (this != &other) *m_root = *other.m_root;
    return *this;
}
ScriptObject::ScriptObject(ScriptObject&& other) noexcept : m_root(std::move(other.m_root))
{
    other.m_root = std::make_unique<Value>(Value::object());
}
ScriptObject& ScriptObject::operator=(ScriptObject&& other) noexcept
{
    std::swap(m_root, other.m_root);
    return *this;
}

void ScriptObject::init() { *m_root = Value::object(); }
void ScriptObject::reset() { *m_root = Value::object(); }

// The root is cleared first, so a failed parse leaves null instead of the earlier tree. Parsing
// "null" or "undefined" succeeds but returns false, because the result is only true for a non-null
// root.
bool ScriptObject::parse(std::string_view text)
{
    *m_root = Value{};
    Value v;
    Reader reader(text);
    if (!reader.readAll(v)) return false;
    *m_root = std::move(v);
    if (m_root->type == Value::Missing) m_root->type = Value::Null;   // kept as null at the root
    return m_root->type != Value::Null;
}

std::string ScriptObject::toJson() const { return jsonOf(m_root.get()); }

// When valueIsJson is set, an empty value is written as an empty object. A path place cannot
// resolve leaves the tree unchanged.
void ScriptObject::setMember(std::string_view path, std::string_view value, bool valueIsJson)
{
    Value* target = place(m_root.get(), path);
    if (!target) return;
    if (!valueIsJson) *target = Value::ofText(value);
    else *target = literalOf(value.empty() ? std::string_view("{}") : value);
}

void ScriptObject::setMemberRaw(std::string_view path, std::string_view literal)
{
    if (Value* target = place(m_root.get(), path)) *target = literalOf(literal);
}

void ScriptObject::setMemberNumber(std::string_view path, double number)
{
    if (Value* target = place(m_root.get(), path)) *target = Value::ofNumber(number);
}

// Booleans count as 1 or 0. Text is read as a number after trimming spaces and tabs, so " 42 "
// gives 42 while "42px" and "" give 0. Every other type gives 0.
double ScriptObject::getNumber(std::string_view path) const
{
    const Value* v = find(m_root.get(), path);
    if (!v) return 0;
    if (v->type == Value::Number) return v->number;
    if (v->type == Value::Bool) return v->flag ? 1 : 0;
    if (v->type == Value::Text) {
        Value n;
        std::size_t b = 0, e = v->text.size();
        while (b < e && (v->text[b] == ' ' || v->text[b] == '\t')) ++b;
        while (e > b && (v->text[e - 1] == ' ' || v->text[e - 1] == '\t')) --e;
        if (b == e) return 0;
        Reader reader(std::string_view(v->text).substr(b, e - b));
        if (reader.readAll(n) && n.type == Value::Number) return n.number;
    }
    return 0;
}

std::string ScriptObject::getMemberJson(std::string_view path) const { return jsonOf(find(m_root.get(), path)); }

std::string ScriptObject::getText(std::string_view path, bool asJson) const
{
    const Value* v = find(m_root.get(), path);
    // asJson keeps quotes and escapes on text; the plain form returns text as stored.
    return asJson ? jsonOf(v) : plainOf(v);
}

// The result holds a copy of the subtree, so later changes on either object leave the other alone.
// An absent path gives a null root.
ScriptObject ScriptObject::getObject(std::string_view path) const
{
    ScriptObject result;
    const Value* v = find(m_root.get(), path);
    *result.m_root = v ? *v : Value{};
    if (result.m_root->type == Value::Missing) result.m_root->type = Value::Null;
    return result;
}

// Counts an array's items or an object's members. Scalars and absent paths give 0.
int ScriptObject::count(std::string_view path) const
{
    const Value* v = find(m_root.get(), path);
    if (!v) return 0;
    if (v->type == Value::Array) return static_cast<int>(v->items.size());
    if (v->type == Value::Object) return static_cast<int>(v->members.size());
    return 0;
}

// A target that is not an array is replaced by an empty one first, so pushing onto a text member
// discards that text.
void ScriptObject::push(std::string_view value, std::string_view path, bool valueIsLiteral)
{
    Value* target = place(m_root.get(), path);
    if (!target) return;
    if (target->type != Value::Array) *target = Value::array();
    target->items.push_back(valueIsLiteral ? literalOf(value) : Value::ofText(value));
}

std::string ScriptObject::elementText(int index, std::string_view path, bool asJson) const
{
    const Value* v = find(m_root.get(), path);
    // The path selects the array, and index is zero-based within it.
    if (!v || v->type != Value::Array || index < 0 || index >= static_cast<int>(v->items.size())) return {};
    const Value* item = &v->items[static_cast<std::size_t>(index)];
    return asJson ? jsonOf(item) : plainOf(item);
}

void ScriptObject::setElement(int index, std::string_view value, bool valueIsLiteral)
{
    // Works on the root array only, without a path. An index out of range does nothing, as in
    // removeElement.
    if (m_root->type != Value::Array || index < 0 || index >= static_cast<int>(m_root->items.size())) return;
    m_root->items[static_cast<std::size_t>(index)] = valueIsLiteral ? literalOf(value) : Value::ofText(value);
}

void ScriptObject::removeElement(int index)
{
    if (m_root->type != Value::Array || index < 0 || index >= static_cast<int>(m_root->items.size())) return;
    // Later items shift down by one, so their indexes drop by one.
    m_root->items.erase(m_root->items.begin() + index);
}

void ScriptObject::create(int kind)
{
    // A kind other than null, object or array leaves the root unchanged.
    if (kind == KindNull) *m_root = Value{};
    else if (kind == KindObject) *m_root = Value::object();
    else if (kind == KindArray) *m_root = Value::array();
}

void ScriptObject::assign(std::string_view value, bool valueIsLiteral)
{
    *m_root = valueIsLiteral ? literalOf(value) : Value::ofText(value);
    if (m_root->type == Value::Missing) m_root->type = Value::Null;
}

bool ScriptObject::hasValue(std::string_view path) const
{
    const Value* v = find(m_root.get(), path);
    // Absent paths, null and undefined all count as having no value.
    return v && v->type != Value::Missing && v->type != Value::Null;
}

std::vector<std::string> ScriptObject::keys(std::string_view path) const
{
    std::vector<std::string> out;
    const Value* v = find(m_root.get(), path);
    if (!v) return out;
    // An array yields its indexes as texts "0", "1" and so on. Scalars give an empty list.
    if (v->type == Value::Object)
        for (const auto& m : v->members) out.push_back(m.first);
    else if (v->type == Value::Array)
        for (std::size_t i = 0; i < v->items.size(); ++i) out.push_back(std::to_string(i));
    return out;
}

int ScriptObject::typeOf(std::string_view path) const
{
    const Value* v = find(m_root.get(), path);
    if (!v) return KindNull;
    // Bool has no case of its own and falls through to KindOther. Absent paths, null and undefined
    // all report KindNull.
    switch (v->type) {
    case Value::Missing:
    case Value::Null: return KindNull;
    case Value::Number: return KindNumber;
    case Value::Object: return KindObject;
    case Value::Array: return KindArray;
    case Value::Text: return KindText;
    default: return KindOther;
    }
}

} // namespace ostrel
