#pragma once
#include <string>
#include <string_view>

namespace ostrel {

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

} // namespace ostrel
