#pragma once
// The daily sales table of one account: one record per posted sale, twelve fields.
#include <optional>
#include <string>
#include <vector>

namespace ostrel {

struct SaleRecord {
    std::string receipt;     // 单号
    std::string content;     // 销售内容: "序号&价格&合计&/n1&12.5&12.5&/n"
    float total = 0;         // 总金额
    float payment = 0;       // 付款
    float change = 0;        // 找零
    float received = 0;      // 实收
    std::string time;        // 销售时间
    std::string seller;      // 销售人员
};

// The content field of a sale: every grid row from the heading down, each cell followed by "&",
// each row followed by the two characters "/n".
std::string saleContent(const std::vector<std::vector<std::string>>& gridRows);

// Payment minus change in exact decimal on the texts shown ("20" - "7.5" -> 12.5).
float receivedAmount(const std::string& paymentText, const std::string& changeText);

namespace SalesTable {

// Makes the empty table at `path` when no file is there.  False when it cannot be made.
bool ensureExists(const std::string& path);
// Number of sales in the table; empty when it cannot be opened.
std::optional<int> recordCount(const std::string& path);
// Appends one sale (its 序号 is the record count after adding).  False when the table cannot be
// opened or written; the table is then unchanged.
bool append(const std::string& path, const SaleRecord& sale);
// Every record as twelve list texts: integers in decimal, amounts as "%.6g", texts as stored.
// Empty when the table cannot be opened.
std::optional<std::vector<std::vector<std::string>>> readAll(const std::string& path);

} // namespace SalesTable

} // namespace ostrel
