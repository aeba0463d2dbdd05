/*
 * Implements the shared text routines by converting UTF-8 input to GBK bytes, searching or
 * replacing there, and converting the result back, so that positions count GBK bytes. findChars is
 * the common search: it steps through the bytes one character at a time with gbk::charLength, so a
 * match is tried only at a character start, and matchesAt does the byte comparison. between backs
 * both TextBetween and ExtractBetween, which differ in case handling, marker preprocessing and
 * what a missing marker gives. The trim, split, join and width helpers work on the UTF-8 bytes
 * directly.
 */
#include "core/TextRoutines.h"

#include "core/Gbk.h"

#include <algorithm>
#include <ctime>

namespace ostrel {
namespace {

// Folds only A to Z; every other byte, including each byte of a double-byte character, is returned
// unchanged.
char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool matchesAt(std::string_view hay, std::size_t at, std::string_view needle, bool ignoreCase)
{
    // Guards the loop below so it never reads past the end of `hay`; a needle that would overrun
    // simply does not match.
    if (at + needle.size() > hay.size()) return false;
    for (std::size_t k = 0; k < needle.size(); ++k) {
        char a = hay[at + k], b = needle[k];
        if (ignoreCase) { a = lowerAscii(a); b = lowerAscii(b); }
        if (a != b) return false;
    }
    return true;
}

// First match of `needle` in GBK bytes `hay` at a character start at or after byte index `from`;
// npos when none.  Index `from` is moved forward to a character start first.
std::size_t findChars(std::string_view hay, std::string_view needle, std::size_t from, bool ignoreCase)
{
    // An empty needle counts as absent rather than matching everywhere, so FindGbk returns 0 for
    // it.
    if (needle.empty()) return std::string_view::npos;
    // Walking from byte 0 keeps `i` on character starts. For example, with a double-byte character
    // at bytes 0 and 1 and from = 1, `i` goes from 0 to 2.
    std::size_t i = 0;
    while (i < from && i < hay.size()) i += gbk::charLength(hay, i);
    for (; i + needle.size() <= hay.size(); i += gbk::charLength(hay, i)) {
        if (matchesAt(hay, i, needle, ignoreCase)) return i;
    }
    return std::string_view::npos;
}

// Turns a 1-based position into a byte index. Position 1, 0 or any negative value gives 0, and
// position 5 gives 4.
std::size_t startIndex(int startPos) { return startPos > 1 ? static_cast<std::size_t>(startPos - 1) : 0; }

// Shared core of TextBetween and ExtractBetween: false when a marker is missing.
bool between(std::string_view text, std::string_view startMarker, std::string_view endMarker, int startPos,
             bool ignoreCase, std::string& out)
{
    // Markers are converted too, so that they are compared as GBK bytes against the GBK text.
    const std::string hay = gbk::fromUtf8(text);
    const std::string start = gbk::fromUtf8(startMarker);
    const std::string end = gbk::fromUtf8(endMarker);
    const std::size_t s = findChars(hay, start, startIndex(startPos), ignoreCase);
    if (s == std::string_view::npos) return false;
    // The end marker is searched only after the whole start marker, so the two never overlap. For
    // "a[x]b" with "[" and "]": s = 1, from = 2, e = 3, and the result is "x".
    const std::size_t from = s + start.size();
    const std::size_t e = findChars(hay, end, from, ignoreCase);
    if (e == std::string_view::npos) return false;
    out = gbk::toUtf8(std::string_view(hay).substr(from, e - from));
    return true;
}

std::string replaceQuoteMarker(std::string_view marker)
{
    std::string out(marker);
    const std::string tag = "#引号";
    // The search resumes at p + 1, just after the single quote byte that was inserted, so a marker
    // is never found inside its own replacement.
    for (std::size_t p = out.find(tag); p != std::string::npos; p = out.find(tag, p + 1)) out.replace(p, tag.size(), "\"");
    return out;
}

} // namespace

std::string TextBetween(std::string_view text, std::string_view startMarker, std::string_view endMarker, int startPos)
{
    std::string out;
    // Searches ignore case here. On failure the result is kFetchFailed rather than an empty text,
    // so a caller can tell a missing marker from an empty match.
    return between(text, startMarker, endMarker, startPos, true, out) ? out : std::string(kFetchFailed);
}

std::string ExtractBetween(std::string_view text, std::string_view startMarker, std::string_view endMarker,
                           int startPos, bool ignoreCase)
{
    std::string out;
    // Any failure leaves `out` empty, so a missing marker and an empty match give the same result.
    between(text, replaceQuoteMarker(startMarker), replaceQuoteMarker(endMarker), startPos, ignoreCase, out);
    return out;
}

std::string ReplaceMany(std::string_view text, const std::vector<std::pair<std::string, std::string>>& pairs,
                        int count, int startPos, bool caseSensitive)
{
    std::string hay = gbk::fromUtf8(text);
    // Pairs beyond the fifth are ignored.
    const std::size_t pairLimit = std::min<std::size_t>(pairs.size(), 5);
    for (std::size_t n = 0; n < pairLimit; ++n) {
        const std::string search = gbk::fromUtf8(pairs[n].first);
        if (search.empty()) continue;
        const std::string replacement = gbk::fromUtf8(pairs[n].second);
        std::string result;
        std::size_t i = 0;
        // Bytes before the start position are kept as they are.
        while (i < startIndex(startPos) && i < hay.size()) i += gbk::charLength(hay, i);
        // min() keeps the copy in range when the last character's length runs past the end of
        // `hay`.
        result.append(hay, 0, std::min(i, hay.size()));
        int done = 0;
        while (i < hay.size()) {
            // count <= 0 means no limit. For "aaa" with the pair ("a", "b") and count 2, the
            // result is "bba". After a match, scanning resumes past the replaced text, so
            // replacements are never searched again.
            if ((count <= 0 || done < count) && matchesAt(hay, i, search, !caseSensitive)) {
                result += replacement;
                i += search.size();
                ++done;
            } else {
                const std::size_t len = gbk::charLength(hay, i);
                result.append(hay, i, len);
                i += len;
            }
        }
        hay = std::move(result);
    }
    return gbk::toUtf8(hay);
}

std::string TodayDigits()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r fills the caller's struct, so no shared static result is involved.
    localtime_r(&now, &local);
    char buffer[16];
    std::strftime(buffer, sizeof buffer, "%Y%m%d", &local);
    return buffer;
}

int FindGbk(std::string_view text, std::string_view needle, int startPos, bool ignoreCase)
{
    const std::string hay = gbk::fromUtf8(text);
    const std::size_t at = findChars(hay, gbk::fromUtf8(needle), startIndex(startPos), ignoreCase);
    // Converts the 0-based byte index to a 1-based position, so 0 can mean absent.
    return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

std::string ToLowerAscii(std::string_view text)
{
    std::string out(text);
    for (char& c : out) c = lowerAscii(c);
    return out;
}

std::string Trim(std::string_view text)
{
    const char* blanks = " \t\r\n";
    const auto b = text.find_first_not_of(blanks);
    if (b == std::string_view::npos) return {};
    const auto e = text.find_last_not_of(blanks);
    return std::string(text.substr(b, e - b + 1));
}

std::vector<std::string> Split(std::string_view text, std::string_view separator)
{
    std::vector<std::string> parts;
    // An empty separator cannot split, so the whole text comes back as the single part.
    if (separator.empty()) {
        parts.emplace_back(text);
        return parts;
    }
    std::size_t from = 0;
    for (;;) {
        const auto at = text.find(separator, from);
        if (at == std::string_view::npos) {
            parts.emplace_back(text.substr(from));
            return parts;
        }
        // Adjacent separators give empty parts. For example, "a,,b" split on "," gives "a", "",
        // "b", and an empty text gives one empty part.
        parts.emplace_back(text.substr(from, at - from));
        from = at + separator.size();
    }
}

std::string Join(const std::vector<std::string>& parts, std::string_view separator)
{
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += separator;
        out += parts[i];
    }
    return out;
}

// substr clamps to the text, so a prefix longer than the text compares unequal.
bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

std::string HalfWidth(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto b0 = static_cast<unsigned char>(text[i]);
        // The i + 2 bound ensures that both following bytes exist before they are decoded.
        if (b0 == 0xEF && i + 2 < text.size()) {
            // U+FF01..U+FF5E are EF BC 81..EF BC BF and EF BD 80..EF BD 9E
            const auto b1 = static_cast<unsigned char>(text[i + 1]);
            const auto b2 = static_cast<unsigned char>(text[i + 2]);
            // Decodes a three-byte UTF-8 sequence. Subtracting 0xFEE0 maps the range onto ASCII;
            // for example, U+FF21 becomes 0x41 "A".
            const unsigned code = ((b0 & 0x0F) << 12) | ((b1 & 0x3F) << 6) | (b2 & 0x3F);
            if (code >= 0xFF01 && code <= 0xFF5E) {
                out.push_back(static_cast<char>(code - 0xFEE0));
                i += 3;
                continue;
            }
        }
        if (b0 == 0xE3 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
            static_cast<unsigned char>(text[i + 2]) == 0x80) {  // U+3000 ideographic space
            out.push_back(' ');
            i += 3;
            continue;
        }
        // Any other byte, including the bytes of other multibyte characters, is copied one byte at
        // a time unchanged.
        out.push_back(text[i]);
        ++i;
    }
    return out;
}

} // namespace ostrel
