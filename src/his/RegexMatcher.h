#pragma once
// One regular expression (JavaScript syntax, lazy quantifiers) run over one subject text, with the
// list of matches kept for reading.  Matches and groups are numbered from 1; positions are
// zero-based character positions in the subject.  The dot never matches a line break.
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

class RegexMatcher {
public:
    bool execute(std::string_view pattern, std::string_view subject, bool caseSensitive = false,
                 bool multiLine = true, bool global = true, bool quoteToken = false);
    const std::string& pattern() const { return m_pattern; }
    std::string replace(std::string_view replacement) const;
    int matchCount() const { return static_cast<int>(m_matches.size()); }
    std::string matchText(int match, int* position = nullptr) const;
    std::string groupText(int match, int group, int* position = nullptr) const;
    int groupCount() const;

private:
    struct Span {
        std::size_t begin = 0, end = 0;
        bool set = false;
    };
    struct Match {
        Span whole;
        std::vector<Span> groups;
    };
    int charPosition(std::size_t bytes) const;

    std::string m_pattern;
    std::string m_subject;
    bool m_global = true;
    std::vector<Match> m_matches;
};

} // namespace ostrel
