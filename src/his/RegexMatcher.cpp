/*
 * Compiles one pattern with PCRE2 over UTF-8 text and records the byte spans of each match and of
 * its capture groups. The recorded spans are read back as texts, as character positions, or as a
 * copy of the subject with the matches substituted. execute must run first: it stores copies of
 * the pattern and subject and rebuilds the match list, and the other methods only read that list.
 * Spans are byte offsets into the stored subject, and charPosition converts them to character
 * counts. A pattern that fails to compile makes execute return false and leaves the match list
 * empty.
 */
#include "his/RegexMatcher.h"

#include "core/TextRoutines.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <memory>

namespace ostrel {
namespace {

// These deleters let unique_ptr free each PCRE2 object on every early return from execute.
struct CodeDeleter { void operator()(pcre2_code* c) const { pcre2_code_free(c); } };
struct DataDeleter { void operator()(pcre2_match_data* d) const { pcre2_match_data_free(d); } };
struct ContextDeleter { void operator()(pcre2_compile_context* c) const { pcre2_compile_context_free(c); } };

// Finds the byte index just past the UTF-8 character at i, judged from its lead byte alone. For
// example, lead byte E4 means 3 bytes, so i=5 in a 10-byte subject gives 8. The result is clamped
// to the subject size. At or past the end it returns i+1, which lifts the match loop's start above
// the size and ends the loop.
std::size_t utf8Advance(std::string_view s, std::size_t i)
{
    if (i >= s.size()) return i + 1;
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return std::min(i + len, s.size());
}

} // namespace

bool RegexMatcher::execute(std::string_view pattern, std::string_view subject, bool caseSensitive, bool multiLine,
                           bool global, bool quoteToken)
{
    // Pattern and subject are stored because the spans index into m_subject, and replace and the
    // getters read them after the caller's views are gone. With quoteToken, the token is replaced
    // by a double quote before compiling.
    m_pattern = quoteToken ? ReplaceMany(pattern, {{"#引号", "\""}}, -1, 1, true) : std::string(pattern);
    m_subject = std::string(subject);
    m_global = global;
    m_matches.clear();

    std::unique_ptr<pcre2_compile_context, ContextDeleter> context(pcre2_compile_context_create(nullptr));
    if (!context) return false;
    // CR and LF both end a line, so the dot stops at either.
    pcre2_set_newline(context.get(), PCRE2_NEWLINE_ANYCRLF);
    uint32_t options = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF | PCRE2_ALT_BSUX | PCRE2_MATCH_UNSET_BACKREF;
    if (!caseSensitive) options |= PCRE2_CASELESS;
    if (multiLine) options |= PCRE2_MULTILINE;
    int error = 0;
    PCRE2_SIZE errorOffset = 0;
    std::unique_ptr<pcre2_code, CodeDeleter> code(
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(m_pattern.data()), m_pattern.size(), options, &error,
                      &errorOffset, context.get()));
    // A compile failure returns false with m_matches already cleared.
    if (!code) return false;
    std::unique_ptr<pcre2_match_data, DataDeleter> data(pcre2_match_data_create_from_pattern(code.get(), nullptr));
    if (!data) return false;

    const auto* text = reinterpret_cast<PCRE2_SPTR>(m_subject.data());
    std::size_t start = 0;
    // start may equal the size, so an empty match at the very end is still found.
    while (start <= m_subject.size()) {
        const int rc = pcre2_match(code.get(), text, m_subject.size(), start, 0, data.get(), nullptr);
        if (rc < 0) break;   // no match, or a matching limit: what was found stays
        const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data.get());
        const uint32_t pairs = pcre2_get_ovector_count(data.get());
        Match m;
        // The ovector holds begin/end byte pairs: pair 0 for the whole match, then one pair per
        // group. An unset group keeps set false, so replace and groupText can tell it apart from
        // an empty capture.
        m.whole = {ov[0], ov[1], true};
        for (uint32_t g = 1; g < pairs; ++g) {
            if (ov[2 * g] == PCRE2_UNSET) m.groups.push_back({});
            else m.groups.push_back({ov[2 * g], ov[2 * g + 1], true});
        }
        m_matches.push_back(std::move(m));
        if (!global) break;
        // An empty match moves on by one character.
        start = ov[1] > ov[0] ? ov[1] : utf8Advance(m_subject, ov[1]);
    }
    return true;
}

// Copies the text between matches unchanged and expands the replacement for each match. $$ gives a
// dollar, $& the whole match, and $n or $nn a group's text, which is empty when the group did not
// take part. A dollar followed by anything else, or by a number naming no group, is kept as
// written.
std::string RegexMatcher::replace(std::string_view replacement) const
{
    std::string out;
    std::size_t last = 0;
    for (const Match& m : m_matches) {
        out.append(m_subject, last, m.whole.begin - last);
        for (std::size_t i = 0; i < replacement.size(); ++i) {
            const char c = replacement[i];
            if (c != '$' || i + 1 >= replacement.size()) {
                out += c;
                continue;
            }
            const char n = replacement[i + 1];
            if (n == '$') {
                out += '$';
                ++i;
            } else if (n == '&') {
                out.append(m_subject, m.whole.begin, m.whole.end - m.whole.begin);
                ++i;
            } else if (n >= '0' && n <= '9') {
                // Two digits when that names a group, else one.
                std::size_t group = static_cast<std::size_t>(n - '0');
                std::size_t used = 1;
                if (i + 2 < replacement.size() && replacement[i + 2] >= '0' && replacement[i + 2] <= '9') {
                    const std::size_t two = group * 10 + static_cast<std::size_t>(replacement[i + 2] - '0');
                    // With 12 groups, "$12" takes group 12. With 3 groups, it takes group 1 and
                    // leaves the 2 as plain text.
                    if (two >= 1 && two <= m.groups.size()) { group = two; used = 2; }
                }
                if (group >= 1 && group <= m.groups.size()) {
                    const Span& s = m.groups[group - 1];
                    if (s.set) out.append(m_subject, s.begin, s.end - s.begin);
                    i += used;
                } else {
                    out += c;
                }
            } else {
                out += c;
            }
        }
        last = m.whole.end;
    }
    out.append(m_subject, last, std::string::npos);
    return out;
}

// Counts the bytes before the offset that are not continuation bytes (10xxxxxx). For subject
// "aéb", byte offset 3 (at b) counts a and C3 but not A9, giving 2.
int RegexMatcher::charPosition(std::size_t bytes) const
{
    int chars = 0;
    for (std::size_t i = 0; i < bytes && i < m_subject.size(); ++i)
        if ((static_cast<unsigned char>(m_subject[i]) & 0xC0) != 0x80) ++chars;
    return chars;
}

std::string RegexMatcher::matchText(int match, int* position) const
{
    // The position stays -1 when the match number is out of range.
    if (position) *position = -1;
    if (match < 1 || match > matchCount()) return {};
    const Span& s = m_matches[static_cast<std::size_t>(match - 1)].whole;
    if (position) *position = charPosition(s.begin);
    return m_subject.substr(s.begin, s.end - s.begin);
}

std::string RegexMatcher::groupText(int match, int group, int* position) const
{
    if (position) *position = -1;
    if (match < 1 || match > matchCount()) return {};
    const Match& m = m_matches[static_cast<std::size_t>(match - 1)];
    if (group < 1 || group > static_cast<int>(m.groups.size())) return {};
    const Span& s = m.groups[static_cast<std::size_t>(group - 1)];
    if (!s.set) return {};
    std::string text = m_subject.substr(s.begin, s.end - s.begin);
    if (position) {
        // The position is that of the first occurrence of the group's text at or after the start
        // of the whole match, found by searching the subject.
        const auto at = m_subject.find(text, m.whole.begin);
        *position = at == std::string::npos ? -1 : charPosition(at);
    }
    return text;
}

int RegexMatcher::groupCount() const
{
    // Every match shares the ovector count of its match data, so reading it from the first match
    // is enough. The count is 0 only when nothing matched.
    return m_matches.empty() ? 0 : static_cast<int>(m_matches.front().groups.size());
}

} // namespace ostrel
