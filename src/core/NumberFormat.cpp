/*
 * Reads and writes numbers in C notation whatever the process locale. Formatting goes through
 * std::to_chars, and reading goes through strtod_l or strtof_l with a C locale object made once.
 * parseSingle and parseDouble first cut the longest decimal prefix from the half-width form of the
 * text, then pass only that prefix to the C conversion. As a result, hex, "inf" and "nan" forms
 * never reach it and read as 0 or as their leading digits, e.g. "0x1A" reads as 0.
 */
#include "core/NumberFormat.h"

#include "core/TextRoutines.h"

#include <locale.h>

#include <charconv>
#include <cstdlib>

namespace ostrel {
namespace {

// The C locale as an object, for the *_l conversions that ignore the process's locale.
locale_t cLocale()
{
    // The locale is created on first use and kept for the life of the process; a function-local
    // static is initialised once even when several threads call this at the same time.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", nullptr);
    return locale;
}

template <class T, class Convert>
T convertC(std::string_view text, std::size_t* used, Convert convert)
{
    const std::string copy(text);   // the C routines need a terminated text
    char* end = nullptr;
    const T value = convert(copy.c_str(), &end, cLocale());
    // end points into the exact copy, so the count equals the bytes read from the view; when
    // nothing can be read, the routines set end to the start, giving 0.
    if (used) *used = static_cast<std::size_t>(end - copy.c_str());
    return value;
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
    // A sign or a point without any digit, such as "-." or ".", gives no number, while "12." and
    // ".5" both count.
    if (digits == 0) return {};
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        const std::size_t expStart = j;
        while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
        // The exponent is taken only when it has at least one digit, so "3e" gives "3" and "3e+5x"
        // gives "3e+5".
        if (j > expStart) i = j;
    }
    return s.substr(begin, i - begin);
}

} // namespace

std::string formatG(double value, int precision)
{
    char buffer[512];   // room for the widest "%.17g" of any double
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, precision);
    // to_chars reports an error only when the buffer is too short; an empty string is returned
    // then.
    if (ec != std::errc()) return {};
    return std::string(buffer, end);
}

std::string formatG13(double value) { return formatG(value, 13); }
std::string formatG6(double value) { return formatG(value, 6); }

double strtodC(std::string_view text, std::size_t* used) { return convertC<double>(text, used, strtod_l); }
float strtofC(std::string_view text, std::size_t* used) { return convertC<float>(text, used, strtof_l); }

float parseSingle(std::string_view text)
{
    const std::string prefix = numberPrefix(text);
    // With no number, 0 is returned without calling strtof; a prefix too large for a float gives
    // infinity through strtofC.
    return prefix.empty() ? 0.0f : strtofC(prefix);
}

std::string leadingNumber(std::string_view text) { return numberPrefix(text); }

double parseDouble(std::string_view text)
{
    const std::string prefix = numberPrefix(text);
    return prefix.empty() ? 0.0 : strtodC(prefix);
}

} // namespace ostrel
