/*
 * Converts text between charsets with iconv, and picks the charset a page declares from its
 * response headers or from an early meta tag. A unit of input that will not convert becomes a
 * single '?', and conversion goes on instead of failing. The GB names are all sent to iconv as
 * CP936, and UTF-8 input passes through untouched. decodePage tries the declared charset, then the
 * fallback, then keeps the raw bytes. The utf8 helpers serve the converter, which uses
 * sequenceLength to decide how many bytes one bad UTF-8 character spans.
 */
#include "core/Gbk.h"

#include <iconv.h>

#include "core/TextRoutines.h"

#include <algorithm>
#include <cctype>
#include <cerrno>

namespace ostrel {

namespace utf8 {

// Only the top bits of the lead byte count. A continuation byte (10xxxxxx) or a lead of 0xF8 and
// above gives 1, so a caller skipping bad input always moves forward.
std::size_t sequenceLength(unsigned char lead)
{
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 1;
}

// Chooses the length by range: one byte below 0x80, two below 0x800, three below 0x10000, else
// four. For example U+00E9 gives 0xC3 0xA9.
void append(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

} // namespace utf8

namespace {

// What one '?' stands for when a unit of the input does not convert.
enum class Unit {
    Utf8Char,   // the lead byte and the continuation bytes that really follow it
    GbkChar,    // a lead byte with a valid trail byte, else one byte
    Byte,
};

// Converts with iconv; an unconvertible or invalid input unit becomes '?' and conversion goes on.
// Empty when iconv does not know one of the charsets.
std::optional<std::string> convert(const char* to, const char* from, std::string_view input, Unit unit)
{
    // A fresh descriptor per call, closed before the successful return, so separate calls share no
    // iconv state.
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string out;
    out.reserve(input.size() + 8);
    char* in = const_cast<char*>(input.data());
    std::size_t inLeft = input.size();
    char buffer[4096];
    while (inLeft > 0) {
        char* outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        // iconv moves `in` and `inLeft` past what it consumed. Output produced before it stopped
        // is appended even when it stops on an error, and a return other than -1 means all the
        // input went through.
        const std::size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer, outPtr - buffer);
        if (rc != static_cast<std::size_t>(-1)) break;
        // The 4096-byte buffer filled up: it has been flushed into `out`, and conversion resumes
        // where iconv stopped.
        if (errno == E2BIG) continue;
        // EILSEQ or EINVAL: replace one input character.
        std::size_t skip = 1;
        // For UTF-8 input the '?' covers the lead byte plus only the continuation bytes actually
        // present. A cut E4 B8 at the end gives expected 3 and inLeft 2, so both bytes become one
        // '?'.
        if (unit == Unit::Utf8Char) {
            const std::size_t expected = utf8::sequenceLength(static_cast<unsigned char>(*in));
            while (skip < expected && skip < inLeft && (static_cast<unsigned char>(in[skip]) & 0xC0) == 0x80) ++skip;
        }
        // A GBK pair counts as one unit only when its trail is in 0x40..0xFE and is not 0x7F. For
        // 0x81 0x30 the skip stays 1, and the '0' converts on the next pass.
        if (unit == Unit::GbkChar) {
            const auto lead = static_cast<unsigned char>(*in);
            if (lead >= 0x81 && lead <= 0xFE && inLeft >= 2) {
                const auto trail = static_cast<unsigned char>(in[1]);
                if (trail >= 0x40 && trail <= 0xFE && trail != 0x7F) skip = 2;
            }
        }
        // Keeps the skip within what remains, so inLeft never wraps below zero.
        if (skip > inLeft) skip = inLeft;
        in += skip;
        inLeft -= skip;
        out.push_back('?');
        // Resets the converter's shift state before resuming after the skipped unit.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(cd);
    return out;
}

} // namespace

std::optional<std::string> decodeCharset(std::string_view bytes, std::string_view charset)
{
    // Names are matched in lower case; the GB aliases are all widened to CP936, the superset of
    // GB2312.
    std::string name = ToLowerAscii(charset);
    if (name == "gb2312" || name == "gbk" || name == "gb_2312-80" || name == "x-gbk") name = "CP936";
    if (name == "utf-8" || name == "utf8") return std::string(bytes);
    // Any other name goes to iconv as lower-cased here; one iconv does not know yields nullopt
    // from convert.
    return convert("UTF-8", name.c_str(), bytes, Unit::Byte);
}

namespace {

bool isWordChar(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return std::isalnum(u) || c == '_';
}

// The charset token that starts at `at` (one non-word character such as a quote may stand first).
std::string charsetToken(std::string_view text, std::size_t at)
{
    // Skips one opening quote or similar character, so charset="utf-8" gives utf-8, ending at the
    // closing quote. Letters, digits, '_' and '-' make up the token.
    if (at < text.size() && !isWordChar(text[at]) && text[at] != '-') ++at;
    std::size_t end = at;
    while (end < text.size() && (isWordChar(text[end]) || text[end] == '-')) ++end;
    return std::string(text.substr(at, end - at));
}

std::string headerCharset(std::string_view responseHeaders)
{
    std::string found;
    for (const std::string& rawLine : Split(responseHeaders, "\n")) {
        const std::string line = Trim(rawLine);
        const std::string lower = ToLowerAscii(line);
        if (!StartsWith(lower, "content-type:")) continue;
        // Each Content-Type line resets the result, so the last such line wins, even one without a
        // charset, which leaves the result empty.
        found.clear();
        const auto at = lower.find("charset=");
        // The offset found in the lower-cased copy is applied to the original line, which has the
        // same length, so the token keeps its case.
        if (at != std::string::npos) found = charsetToken(line, at + 8);
    }
    return found;
}

std::string metaCharset(std::string_view body)
{
    const std::string head = ToLowerAscii(body.substr(0, std::min<std::size_t>(body.size(), 1024)));
    for (auto meta = head.find("<meta"); meta != std::string::npos; meta = head.find("<meta", meta + 1)) {
        // The charset must come before the next line break after this tag's start; npos from
        // either find just means no break.
        const std::size_t lineEnd = std::min(head.find('\n', meta), head.find('\r', meta));
        const auto at = head.find("charset=", meta + 6);
        if (at == std::string::npos || at >= lineEnd) continue;
        // The token is read from the original body at the same offset, since the lower-cased head
        // is a same-length prefix of it. An empty token moves on to the next meta tag.
        const std::string token = charsetToken(body, at + 8);
        if (!token.empty()) return token;
    }
    return {};
}

} // namespace

std::string declaredCharset(std::string_view responseHeaders, std::string_view body)
{
    std::string charset = headerCharset(responseHeaders);
    return charset.empty() ? metaCharset(body) : charset;
}

std::string decodePage(std::string_view body, std::string_view responseHeaders, std::string_view fallback)
{
    const std::string charset = declaredCharset(responseHeaders, body);
    // A declared charset that iconv does not know falls through to the fallback; an unknown
    // fallback leaves the bytes as they are.
    if (!charset.empty())
        if (auto decoded = decodeCharset(body, charset)) return std::move(*decoded);
    return decodeCharset(body, fallback).value_or(std::string(body));
}

namespace gbk {

// Empty when iconv lacks CP936, rather than a string of '?'.
std::string fromUtf8(std::string_view utf8) { return convert("CP936", "UTF-8", utf8, Unit::Utf8Char).value_or(""); }

std::string toUtf8(std::string_view gbkBytes) { return convert("UTF-8", "CP936", gbkBytes, Unit::GbkChar).value_or(""); }

std::string roundTrip(std::string_view utf8)
{
    // The text is cut at the first NUL before conversion, so nothing after it reaches iconv.
    const auto nul = utf8.find('\0');
    if (nul != std::string_view::npos) utf8 = utf8.substr(0, nul);
    return toUtf8(fromUtf8(utf8));
}

} // namespace gbk
} // namespace ostrel
