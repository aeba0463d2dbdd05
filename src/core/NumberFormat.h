#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace ostrel {

// Every routine here reads and writes numbers in C notation (a point before the decimals, no
// grouping) whatever the locale of the process.

// printf "%.<precision>g" in C notation.
std::string formatG(double value, int precision);
// printf "%.13g": how a computed floating-point value is shown.
std::string formatG13(double value);
// printf "%.6g": how a single-precision value read back from a table is shown.
std::string formatG6(double value);

// Single-precision read of a typed number: full-width characters read as their ASCII forms,
// leading blanks skipped, the number ends at the first character that cannot continue it, no
// number gives 0.
float parseSingle(std::string_view text);
// The same read in double precision.
double parseDouble(std::string_view text);
// The text of the number those two read (ASCII, blanks skipped), empty when there is none.
std::string leadingNumber(std::string_view text);

// strtod in C notation: the number at the very start of `text` (no blanks skipped); `used` gets
// the count of bytes read, 0 when there is no number.  Too large gives +-infinity, too small 0.
double strtodC(std::string_view text, std::size_t* used = nullptr);
float strtofC(std::string_view text, std::size_t* used = nullptr);

} // namespace ostrel
