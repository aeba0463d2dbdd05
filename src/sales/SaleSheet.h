#pragma once
// The sale on the counter apart from its window: the amounts typed one per line, the total, the
// payment, the change and the record that posting stores.  The window shows what this holds and
// hands it what the cashier types.
#include "sales/SalesTable.h"

#include <cstddef>
#include <string>
#include <vector>

namespace ostrel {

class SaleSheet {
public:
    struct Line {
        std::string price;    // as typed
        std::string amount;   // the price read as a number, "%.13g" ("12.50" -> "12.5", "abc" -> "0")
    };

    // Adds a line; the payment becomes the new total.
    void addLine(const std::string& price);
    // Removes line `index` (from 0); nothing when there is no such line.  The payment becomes the
    // new total.
    void removeLine(std::size_t index);
    const std::vector<Line>& lines() const { return m_lines; }

    // The sum of the line amounts, "%.13g"; "0" without lines.  It is also what is due.
    const std::string& total() const { return m_total; }
    // The payment as typed.
    const std::string& payment() const { return m_payment; }
    void setPayment(const std::string& text) { m_payment = text; }
    // Payment less total, "%.13g" ("20" for "12.5" -> "7.5"; an empty payment counts as 0).
    std::string change() const;

    // A sale posts only with a total other than "0" and a payment typed.
    bool postable() const { return m_total != "0" && !m_payment.empty(); }
    // The grid as the content field stores it: the heading row "序号", "价格", "合计", then each
    // line's number, price and amount.
    std::vector<std::vector<std::string>> gridRows() const;
    // The record posting stores; the received amount is payment less change in exact decimal.
    SaleRecord record(const std::string& receipt, const std::string& time, const std::string& seller) const;

    // Back to an empty sale with the payment "0".
    void clear();

private:
    void retotal();

    std::vector<Line> m_lines;
    std::string m_total = "0";
    std::string m_payment = "0";
};

} // namespace ostrel
