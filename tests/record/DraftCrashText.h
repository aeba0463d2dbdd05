#pragma once
// The present-illness text of draft number n in the crash test: long enough that a save spans
// many pages of the table, and different in every part from the drafts around it.
#include <cstdint>
#include <string>

namespace ostrel::test {

inline std::string draftText(std::uint64_t n)
{
    std::string text;
    const std::string piece = "患者第" + std::to_string(n) + "稿，咳嗽发热三天。";
    while (text.size() < 40000) text += piece;
    return text;
}

} // namespace ostrel::test
