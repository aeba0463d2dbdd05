#pragma once
// The nurse station's income statistics: the HIS department income report of a period, cut out
// of its page into a table, and the staff performance pay computed from it in exact decimals.
// Qt-free: the window sends the request on a worker and shows the table; the pay is computed on
// the window's thread from the table and the boxes.
#include "core/HisSession.h"
#include "core/TimeFormat.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

namespace net { class CancelToken; }

// Standard Base64 (RFC 4648, "=" padding) of the GBK bytes of `text`; empty for the empty text.
std::string base64Gbk(std::string_view text);

struct IncomeQuery {
    std::string organisation;   // the session's organisation code
    DateTime firstDay, lastDay;
    std::string hospitalName;   // the login's unit name
    std::string displayName;    // the login's doctor name
    DateTime today;
};

struct IncomeRequest {
    std::string url, body, headers;
};
IncomeRequest incomeRequest(const IncomeQuery& query);

// The report as the window's table shows it: `header` are the report's header cells (the first
// list row, columns 1 … n); each of `rows` is a data row with its label first and then its value
// cells (columns 0 … n), shorter when the page has fewer cells.
struct IncomeTable {
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
    bool operator==(const IncomeTable&) const = default;
};
IncomeTable cutIncomeTable(std::string_view page);
// The table of the report page as the server sent it: its bytes decoded by the charset that its
// raw response headers or its meta tag declare, GBK when they declare none.
IncomeTable incomeTableOf(std::string_view bytes, std::string_view responseHeaders);
// Sends the report request with the session's jar and cuts the table out of the answer.
IncomeTable fetchIncomeReport(HisSession& session, const IncomeQuery& query, const net::CancelToken* cancel = nullptr);

// The table's list rows, columns 0 … n: the header row (empty column 0) and then the data rows.
using IncomeGrid = std::vector<std::vector<std::string>>;
IncomeGrid incomeGrid(const IncomeTable& table);

// The texts of the boxes that "算工资" reads.
struct PayInputs {
    std::string westernRow, westernColumn;   // 编辑框1, 编辑框2
    std::string chineseRow, chineseColumn;   // 编辑框4, 编辑框3
    std::string essentialShare;              // 基药占比框
    std::string subsidyRatio;                // 基药补差比框
    std::string staffFund;                   // 人员经费框
    std::string publicHealthFund;            // 公卫经费框
    std::string expenses;                    // 开支框
    std::string persons;                     // 上班人数框
};

enum class PersonsProblem { None, Empty, NotPositive };

// What "算工资" writes.  The first four are always written; `result` only when the head count is
// a number above 0 (`problem` says why not).
struct PayOutcome {
    std::string drugIncome, drugProfit, reserve, netIncome;
    PersonsProblem problem = PersonsProblem::None;
    std::string result;
};
// Cells are counted from 1 as list row and column; a cell that is missing or not a number is 0.
PayOutcome computePay(const IncomeGrid& grid, const PayInputs& inputs);

inline constexpr const char* kPersonsEmpty = "上班人数不能为空！";
inline constexpr const char* kPersonsNotPositive = "上班人数必须是大于0的数字！";

} // namespace ostrel
