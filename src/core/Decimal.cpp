/*
 * Keeps every value as one canonical plain text, so operator== and isZero can compare strings.
 * parse checks a trimmed text with splitNumber, and canonical rewrites it without sign clutter,
 * exponent or padding zeros. Arithmetic turns both texts into 60-digit boost decimal floats,
 * computes, and prints the result in fixed notation with 40 places. It then canonicalises that
 * text again, so every Decimal leaves in the same form.
 */
#include "core/Decimal.h"

#include "core/NumberFormat.h"
#include "core/TextRoutines.h"

#include <boost/multiprecision/cpp_dec_float.hpp>

#include <cstdlib>

namespace ostrel {
namespace {

using Big = boost::multiprecision::number<boost::multiprecision::cpp_dec_float<60>>;

// Exponents beyond this are no amount of money; such a text counts as no number.
constexpr int kExponentLimit = 400;

// A decimal number, optionally with an exponent as "%g" writes it ("1.23457e+06", "1e-05").
// The parts are handed back for plainText().
struct NumberParts {
    bool negative = false;
    std::string_view integer, fraction;
    int exponent = 0;
};

// Accepts an optional sign, integer digits, an optional point with fraction digits, and an
// optional exponent, and must consume the whole text. At least one digit is needed: "5." and ".5"
// pass, while "." fails, and so does "1e" because an exponent needs digits.
bool splitNumber(std::string_view s, NumberParts& parts)
{
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) parts.negative = s[i++] == '-';
    const std::size_t intStart = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    parts.integer = s.substr(intStart, i - intStart);
    if (i < s.size() && s[i] == '.') {
        const std::size_t fracStart = ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        parts.fraction = s.substr(fracStart, i - fracStart);
    }
    if (parts.integer.empty() && parts.fraction.empty()) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) negativeExponent = s[i++] == '-';
        const std::size_t expStart = i;
        long exponent = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            // Stops growing once past the limit, so a very long exponent cannot overflow long; the
            // digits are still consumed so the check below rejects it.
            if (exponent <= kExponentLimit) exponent = exponent * 10 + (s[i] - '0');
            ++i;
        }
        if (i == expStart || exponent > kExponentLimit) return false;
        parts.exponent = static_cast<int>(negativeExponent ? -exponent : exponent);
    }
    return i == s.size();
}

bool looksNumeric(std::string_view s)
{
    NumberParts parts;
    return splitNumber(s, parts);
}

// Canonical plain text of a numeric text: no '+', no exponent, no leading zeros, no trailing
// fraction zeros.
std::string canonical(std::string_view s)
{
    NumberParts parts;
    // Only reached with a non-number from fromBig output; parse has already filtered its input.
    if (!splitNumber(s, parts)) return "0";
    std::string digits = std::string(parts.integer) + std::string(parts.fraction);
    // Worked example: "1.23457e+06" gives digits "123457" and point 1+6=7, so one zero is appended
    // and the result is "1234570". For "1e-05" the point is -4, so four zeros are prepended,
    // giving intPart "" and frac "00001", which becomes "0.00001".
    long point = static_cast<long>(parts.integer.size()) + parts.exponent;   // digits before the point
    if (point < 0) {
        digits.insert(0, static_cast<std::size_t>(-point), '0');
        point = 0;
    } else if (point > static_cast<long>(digits.size())) {
        digits.append(static_cast<std::size_t>(point) - digits.size(), '0');
    }
    std::string intPart = digits.substr(0, static_cast<std::size_t>(point));
    std::string frac = digits.substr(static_cast<std::size_t>(point));
    while (!frac.empty() && frac.back() == '0') frac.pop_back();
    const auto nz = intPart.find_first_not_of('0');
    intPart = nz == std::string::npos ? "0" : intPart.substr(nz);
    std::string out = intPart;
    if (!frac.empty()) out += "." + frac;
    // Makes "-0" and "-0.000" the single text "0", so isZero and == see one zero.
    if (out == "0") return out;
    return parts.negative ? "-" + out : out;
}

Big toBig(const std::string& text) { return Big(text); }

std::string fromBig(const Big& value)
{
    // Fixed notation with enough places for every exact result we produce, then canonicalised.
    std::string s = value.str(40, std::ios_base::fixed);
    // The 40 fixed places are padding; canonical strips the trailing zeros.
    return canonical(s);
}

} // namespace

Decimal::Decimal(long long value) : m_text(canonical(std::to_string(value))) {}

// Blanks around the text are ignored, matching parse.
bool Decimal::isNumber(std::string_view text) { return looksNumeric(Trim(text)); }

Decimal Decimal::parse(std::string_view text)
{
    const std::string t = Trim(text);
    if (!looksNumeric(t)) return Decimal();
    return Decimal(canonical(t));
}

Decimal Decimal::operator+(const Decimal& other) const { return Decimal(fromBig(toBig(m_text) + toBig(other.m_text))); }
Decimal Decimal::operator-(const Decimal& other) const { return Decimal(fromBig(toBig(m_text) - toBig(other.m_text))); }
Decimal Decimal::operator*(const Decimal& other) const { return Decimal(fromBig(toBig(m_text) * toBig(other.m_text))); }

Decimal Decimal::rounded(int places) const
{
    // Negative places are treated as 0.
    if (places < 0) places = 0;
    Big scale = boost::multiprecision::pow(Big(10), places);
    Big v = toBig(m_text) * scale;
    // Half away from zero: 2.345 at two places gives v=234.5 and floor(235.0)=235, so the result
    // is 2.35; -2.345 mirrors to -2.35.
    Big r = v < 0 ? -boost::multiprecision::floor(-v + Big("0.5")) : boost::multiprecision::floor(v + Big("0.5"));
    return Decimal(fromBig(r / scale));
}

Decimal Decimal::divide(const Decimal& divisor, int places) const
{
    // Division by zero returns 0 before boost divides.
    if (divisor.isZero()) return Decimal();
    return Decimal(fromBig(toBig(m_text) / toBig(divisor.m_text))).rounded(places);
}

int Decimal::compare(const Decimal& other) const
{
    // Compares numerically; the canonical texts do not sort as numbers, since "10" comes before
    // "9".
    const Big a = toBig(m_text), b = toBig(other.m_text);
    return a < b ? -1 : (a > b ? 1 : 0);
}

double Decimal::toDouble() const { return strtodC(m_text); }

} // namespace ostrel
