#pragma once
// The month-end check of a compensation import against the report rows: which report rows took
// amounts and from which sheet rows, which pairs the exact rule missed but a clerk would accept
// after a look, which sheet rows found no report row, which report rows were not compensated,
// and which sheet rows the import passed over.  The import's own merge is left as it is; this
// only looks at the same rows and tells what happened.
//
// Sheet row numbers are the numbers the spreadsheet shows at the left: 1 is the field names, 2
// the column titles, 3 the first patient.
#include "core/Decimal.h"

#include <cstddef>
#include <string>
#include <vector>

namespace ostrel {

// One patient of a compensation list: the texts of the name, the total, the amount and total
// minus amount ("%.13g" of the numbers, the difference taken before formatting).
struct ImportRow {
    std::string name, total, amount, rest;
    bool operator==(const ImportRow&) const = default;
};
using ImportTable = std::vector<ImportRow>;

enum class UnreadReason {
    LastRowNotTotals,   // the import never reads the last data row; this one is no totals row
    FirstRowNotTitles,  // the import never reads the first data row; this one holds a patient
    TotalNotNumber,     // the total cell is empty or text
    AmountNotNumber,    // the amount cell is empty or text
};
// "表末行不是合计行", "首行不是标题行", "总费用不是数字", "补偿金额不是数字".
const char* unreadReasonText(UnreadReason reason);

struct UnreadRow {
    int sheetRow = 0;
    std::string name, total, amount;   // the cells' texts as the sheet shows them
    UnreadReason reason = UnreadReason::TotalNotNumber;
    bool operator==(const UnreadRow&) const = default;
};

// What the reading of a sheet knows beside its import table: the sheet row of each table row,
// and the rows it passed over.
struct SheetNotes {
    std::vector<int> sheetRows;   // one per import table row
    std::vector<UnreadRow> unread;
};

// Where the report keeps a row's name, total and number.  `number` < 0: the report has no number
// column and a row's number is its position from 1.  A row whose number cell holds "合计" is the
// totals row and takes no part.
struct ReportColumns {
    std::size_t name = 0, total = 0;
    int number = -1;
};

struct CheckMatch {
    int reportRow = 0;   // index in the report rows
    std::string number, name, total;
    int importRow = 0;   // the winning import row (the last matching one in sheet order)
    int sheetRow = 0;
    std::string amount;
    std::vector<int> earlierSheetRows;   // further sheet rows that matched this row and lost
    bool sheetRowShared = false;         // the winning sheet row matched other report rows too
    bool accepted = false;               // a suggestion the clerk accepted
};

enum class SuggestReason {
    TotalAsNumber,   // same name, same total as numbers (1234.50 and 1234.5)
    NameForm,        // same total, the names differ only by spaces or full-width forms
    TotalNear,       // same name, totals within the clerk's tolerance
};
// "总费用数值相同", "姓名仅空格或全角半角不同", "总费用相差在容差内".
const char* suggestReasonText(SuggestReason reason);

struct CheckSuggestion {
    int reportRow = 0;
    std::string number, name, total;
    int importRow = 0;
    int sheetRow = 0;
    std::string sheetName, sheetTotal, amount;
    SuggestReason reason = SuggestReason::TotalAsNumber;
    // Its sheet row was accepted for another report row: it stays in the list, with
    // kWithdrawnText beside its reason, and can no longer be accepted.
    bool withdrawn = false;
};
inline constexpr const char* kWithdrawnText = "该表行已被其他报表行采纳";

// A near miss the clerk accepted on an earlier check of the same import: the report row and the
// import row that paid it.
struct AcceptedPair {
    int reportRow = 0;
    int importRow = 0;
};

struct CheckSheetOnly {
    int importRow = 0;
    int sheetRow = 0;
    std::string name, total, amount;
};

struct CheckReportOnly {
    int reportRow = 0;
    std::string number, name, total;
};

struct CheckResult {
    std::vector<CheckMatch> matched;
    std::vector<CheckSuggestion> suggested;
    std::vector<CheckSheetOnly> sheetOnly;
    std::vector<CheckReportOnly> reportOnly;
    std::vector<UnreadRow> unread;

    // "匹配 312 行，建议 4 行，表中未匹配 7 行，报表未补偿 9 行，未读取 1 行"
    std::string summary() const;
    // Whether the report row or the sheet row of `s` is among the matched rows already (a
    // matched row is never changed, and one sheet row pays one report row).
    bool taken(const CheckSuggestion& s) const;
    // Whether suggestion `index` may be accepted: it exists, is not withdrawn and not taken.
    bool acceptable(std::size_t index) const;
    // Moves suggestion `index` to the matched rows, marked accepted, and gives it back; every
    // other suggestion of the same sheet row is withdrawn.  False when it is not acceptable.
    bool accept(std::size_t index, CheckSuggestion* taken = nullptr);
};

// The groups as tables of texts, in the order of the window's tabs and the exported sheets:
// "匹配", "建议", "表中未匹配", "报表未补偿", "未读取".  Every row names its sheet row and, where
// it has one, the report's 序号.
struct CheckTable {
    std::string title;
    std::vector<std::string> headings;
    std::vector<std::vector<std::string>> rows;
};
std::vector<CheckTable> checkTables(const CheckResult& result);

// A name with every space (half- and full-width) removed and full-width ASCII forms made
// half-width.
std::string plainName(const std::string& name);

// The check of one import.  Matching is a hash join on (name, total texts), as the merge
// compares them; `tolerance` above 0 turns the near-total suggestion on.  `accepted` are the
// acceptances of earlier checks of the same import, whatever the tolerance then: each pair whose
// report row and import row are both still unmatched is a matched row marked accepted, and the
// suggestions of its sheet row for other report rows are withdrawn, as accept() leaves them.
CheckResult checkCompensation(const std::vector<std::vector<std::string>>& report, const ReportColumns& columns,
                              const ImportTable& table, const SheetNotes& notes, const Decimal& tolerance = Decimal(),
                              const std::vector<AcceptedPair>& accepted = {});

} // namespace ostrel
