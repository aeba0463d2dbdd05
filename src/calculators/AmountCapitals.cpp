#include "calculators/AmountCapitals.h"

#include <array>
#include <cmath>
#include <cstdint>

namespace ostrel {
namespace {

constexpr std::array<const char*, 10> kNumerals = {"零", "壹", "贰", "叁", "肆", "伍", "陆", "柒", "捌", "玖"};
// Position units from the tens upwards: index 0 is the unit of digit position 3 (the tens of yuan).
constexpr std::array<const char*, 12> kUnits = {"拾", "佰", "仟", "万", "拾", "佰", "仟", "亿", "拾", "佰", "仟", "万"};
constexpr double kLargest = 999999999999999.0;

} // namespace

std::string amountToCapitals(double x)
{
    const bool negative = x < 0;
    if (negative) x = -x;

    // Cents, halves up; the tiny addend absorbs the binary error of values such as 1.15 * 100.
    const double c = x * 100.0 + 0.000000000001;
    double whole = std::floor(c);
    if (c - whole >= 0.5) whole += 1;
    if (!(whole <= kLargest)) return "溢出";   // also catches infinity and NaN
    std::uint64_t n = static_cast<std::uint64_t>(whole);
    if (n == 0) return "零";

    enum class State { NothingYet, DigitSeen, ZeroWritten };
    State state = State::NothingYet;
    bool yuanWritten = false;
    bool groupWritten = false;
    std::string text;
    if (n % 10 == 0) text = "整";
    for (int i = 0; n > 0; ++i, n /= 10) {
        const int digit = static_cast<int>(n % 10);
        if (i == 6 || i == 10) groupWritten = false;
        if (digit == 0) {
            if (state == State::DigitSeen) {
                text = "零" + text;
                state = State::ZeroWritten;
            }
            continue;
        }
        state = State::DigitSeen;
        if (i < 2) {
            text = std::string(kNumerals[digit]) + (i == 0 ? "分" : "角") + text;
            continue;
        }
        if (!yuanWritten) {
            text = "元" + text;
            yuanWritten = true;
        }
        if (i >= 6 && !groupWritten) {
            if (i > 6 && i < 10) text = "万" + text;
            else if (i > 10) text = "亿" + text;
            groupWritten = true;
        }
        if (i > 2) text = kUnits[i - 3] + text;
        text = kNumerals[digit] + text;
    }
    return negative ? "负" + text : text;
}

} // namespace ostrel
