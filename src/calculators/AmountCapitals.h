#pragma once
// Money amounts in Chinese capital numerals, as invoices and receipts carry them.
#include <string>

namespace ostrel {

// The amount rounded to cents (halves up) in capital numerals: "壹仟贰佰叁拾肆元伍角陆分",
// "壹拾元整", "负壹拾贰元伍角整"; "零" for nothing and "溢出" above 999999999999999 cents.
std::string amountToCapitals(double x);

} // namespace ostrel
