#pragma once
// Text routines shared by every module.  Texts are UTF-8; positions count GBK bytes from 1 and a
// search never starts inside a double-byte character.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ostrel {

inline constexpr const char* kFetchFailed = "获取失败";

// Text between the first `startMarker` at or after `startPos` and the first `endMarker` after it,
// both matched without regard to case.  A missing marker gives "获取失败".
std::string TextBetween(std::string_view text, std::string_view startMarker, std::string_view endMarker,
                        int startPos = 1);

// Every "#引号" in the markers becomes a double quote first; then as TextBetween, case-sensitive
// unless `ignoreCase`, and a missing marker gives the empty text.
std::string ExtractBetween(std::string_view text, std::string_view startMarker, std::string_view endMarker,
                           int startPos = 1, bool ignoreCase = false);

// Applies up to five (search, replacement) pairs one after another, each on the previous result.
// Each replaces every occurrence (or the first `count` when count > 0) from `startPos`; the search
// ignores case unless `caseSensitive`.  An empty search text changes nothing.
std::string ReplaceMany(std::string_view text, const std::vector<std::pair<std::string, std::string>>& pairs,
                        int count = -1, int startPos = 1, bool caseSensitive = false);

// Today's local date as eight digits, for example "20181205".
std::string TodayDigits();

// Byte position (from 1) of `needle` in the GBK form of `text`, searching from `startPos`, never
// inside a double-byte character; 0 when absent.
int FindGbk(std::string_view text, std::string_view needle, int startPos = 1, bool ignoreCase = false);

// Helpers used across modules.
std::string ToLowerAscii(std::string_view text);
std::string Trim(std::string_view text);                 // ASCII blanks, tabs, CR, LF
std::vector<std::string> Split(std::string_view text, std::string_view separator);
std::string Join(const std::vector<std::string>& parts, std::string_view separator);
bool StartsWith(std::string_view text, std::string_view prefix);
// Full-width ASCII forms (U+FF01..U+FF5E) and the ideographic space become their ASCII forms.
std::string HalfWidth(std::string_view text);

} // namespace ostrel
