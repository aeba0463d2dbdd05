#pragma once
// Exact decimal money arithmetic for report sums, differences and two-place quotients.
#include <string>
#include <string_view>

namespace ostrel {

class Decimal {
public:
    Decimal() = default;                       // 0
    explicit Decimal(long long value);
    // A text that is not a number (after trimming blanks) counts as 0.  A number may carry an
    // exponent as "%g" writes it ("1.23457e+06", "1e-05"), up to 400 either way.
    static Decimal parse(std::string_view text);
    static bool isNumber(std::string_view text);

    Decimal operator+(const Decimal& other) const;
    Decimal operator-(const Decimal& other) const;
    Decimal operator*(const Decimal& other) const;
    // Quotient rounded half away from zero to `places` digits after the point; division by zero
    // gives 0.
    Decimal divide(const Decimal& divisor, int places) const;
    Decimal rounded(int places) const;
    Decimal& operator+=(const Decimal& other) { return *this = *this + other; }
    Decimal& operator-=(const Decimal& other) { return *this = *this - other; }

    bool operator==(const Decimal& other) const { return m_text == other.m_text; }
    int compare(const Decimal& other) const;   // -1, 0, 1
    bool isZero() const { return m_text == "0"; }
    bool isNegative() const { return !m_text.empty() && m_text[0] == '-'; }
    double toDouble() const;

    // Plain notation: no exponent, no trailing zeros after the point, no point when nothing follows
    // it, a leading minus when negative ("12.5", "-3", "0.05").
    const std::string& text() const { return m_text; }

private:
    explicit Decimal(std::string canonical) : m_text(std::move(canonical)) {}
    std::string m_text = "0";
};

} // namespace ostrel
