#include "core/NumberFormat.h"

#include "core/TextRoutines.h"

#include <cstdio>
#include <cstdlib>

namespace ostrel {
namespace {

std::string printfG(const char* format, double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

// The longest prefix of `s` (after blanks) that reads as a decimal number; empty when none.
std::string numberPrefix(std::string_view text)
{
    const std::string s = HalfWidth(text);
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n')) ++i;
    const std::size_t begin = i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') { ++i; ++digits; }
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') { ++i; ++digits; }
    }
    if (digits == 0) return {};
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        const std::size_t expStart = j;
        while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
        if (j > expStart) i = j;
    }
    return s.substr(begin, i - begin);
}

} // namespace

std::string formatG13(double value) { return printfG("%.13g", value); }
std::string formatG6(double value) { return printfG("%.6g", value); }

float parseSingle(std::string_view text)
{
    const std::string prefix = numberPrefix(text);
    return prefix.empty() ? 0.0f : std::strtof(prefix.c_str(), nullptr);
}

double parseDouble(std::string_view text)
{
    const std::string prefix = numberPrefix(text);
    return prefix.empty() ? 0.0 : std::strtod(prefix.c_str(), nullptr);
}

} // namespace ostrel
