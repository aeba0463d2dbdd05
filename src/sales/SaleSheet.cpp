/*
 * Holds a sale as lines of typed price plus normalised amount, with the total and payment kept as
 * text. Each change to the lines goes through retotal, which recomputes the total and resets the
 * payment to it, so a payment typed before a line is added or removed is replaced. change,
 * gridRows and record rebuild their results from these texts on every call.
 */
#include "sales/SaleSheet.h"

#include "core/NumberFormat.h"

namespace ostrel {

void SaleSheet::addLine(const std::string& price)
{
    m_lines.push_back(Line{price, formatG13(parseDouble(price))});
    retotal();
}

void SaleSheet::removeLine(std::size_t index)
{
    if (index >= m_lines.size()) return;
    m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(index));
    retotal();
}

void SaleSheet::retotal()
{
    double total = 0;
    // Sums the normalised amount texts rather than the typed prices.
    for (const Line& line : m_lines) total += parseDouble(line.amount);
    m_total = formatG13(total);
    m_payment = m_total;
}

std::string SaleSheet::change() const { return formatG13(parseDouble(m_payment) - parseDouble(m_total)); }

std::vector<std::vector<std::string>> SaleSheet::gridRows() const
{
    std::vector<std::vector<std::string>> rows{{"序号", "价格", "合计"}};
    for (std::size_t n = 0; n < m_lines.size(); ++n)
        rows.push_back({std::to_string(n + 1), m_lines[n].price, m_lines[n].amount});
    return rows;
}

SaleRecord SaleSheet::record(const std::string& receipt, const std::string& time, const std::string& seller) const
{
    // Computed once so the change field and the received amount both come from the same text.
    const std::string changeText = change();
    SaleRecord sale;
    sale.receipt = receipt;
    sale.content = saleContent(gridRows());
    sale.total = parseSingle(m_total);
    sale.payment = parseSingle(m_payment);
    sale.change = parseSingle(changeText);
    sale.received = receivedAmount(m_payment, changeText);
    sale.time = time;
    sale.seller = seller;
    return sale;
}

void SaleSheet::clear()
{
    m_lines.clear();
    m_total = "0";
    m_payment = "0";
}

} // namespace ostrel
