#include "core/Decimal.h"

#include "core/TextRoutines.h"

#include <boost/multiprecision/cpp_dec_float.hpp>

#include <cstdlib>

namespace ostrel {
namespace {

using Big = boost::multiprecision::number<boost::multiprecision::cpp_dec_float<60>>;

bool looksNumeric(std::string_view s)
{
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') { ++i; ++digits; }
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') { ++i; ++digits; }
    }
    return digits > 0 && i == s.size();
}

// Canonical plain text of a numeric text: no '+', no leading zeros, no trailing fraction zeros.
std::string canonical(std::string_view s)
{
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    std::string intPart(s.substr(0, s.find('.')));
    std::string frac = s.find('.') == std::string_view::npos ? std::string() : std::string(s.substr(s.find('.') + 1));
    while (!frac.empty() && frac.back() == '0') frac.pop_back();
    const auto nz = intPart.find_first_not_of('0');
    intPart = nz == std::string::npos ? "0" : intPart.substr(nz);
    std::string out = intPart;
    if (!frac.empty()) out += "." + frac;
    if (out == "0") return out;
    return negative ? "-" + out : out;
}

Big toBig(const std::string& text) { return Big(text); }

std::string fromBig(const Big& value)
{
    // Fixed notation with enough places for every exact result we produce, then canonicalised.
    std::string s = value.str(40, std::ios_base::fixed);
    return canonical(s);
}

} // namespace

Decimal::Decimal(long long value) : m_text(canonical(std::to_string(value))) {}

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
    if (places < 0) places = 0;
    Big scale = boost::multiprecision::pow(Big(10), places);
    Big v = toBig(m_text) * scale;
    Big r = v < 0 ? -boost::multiprecision::floor(-v + Big("0.5")) : boost::multiprecision::floor(v + Big("0.5"));
    return Decimal(fromBig(r / scale));
}

Decimal Decimal::divide(const Decimal& divisor, int places) const
{
    if (divisor.isZero()) return Decimal();
    return Decimal(fromBig(toBig(m_text) / toBig(divisor.m_text))).rounded(places);
}

int Decimal::compare(const Decimal& other) const
{
    const Big a = toBig(m_text), b = toBig(other.m_text);
    return a < b ? -1 : (a > b ? 1 : 0);
}

double Decimal::toDouble() const { return std::strtod(m_text.c_str(), nullptr); }

} // namespace ostrel
