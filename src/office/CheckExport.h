#pragma once
// Writing a compensation check into a new .xls workbook, one sheet per group ("匹配", "建议",
// "表中未匹配", "报表未补偿", "未读取"), so that the clerk can send the unmatched rows back to the
// insurer.  The workbook starts as the program's own (headings in row 1 of each sheet); every
// cell is written as text.
#include "core/CompensationCheck.h"

#include <functional>
#include <string>
#include <string_view>

namespace ostrel {

class ExcelTable;
class OfficeSession;

std::string_view checkWorkbook();

// False when the workbook could not be written to `path`, opened or saved.
bool exportCheck(const CheckResult& result, const std::string& path, const std::string& provider, ExcelTable& excel);
// The export as the check window runs it on a worker: a table of its own on `office`.
std::function<bool(const std::string& path, const CheckResult&)> checkExporter(OfficeSession& office, std::string provider);

} // namespace ostrel
