#pragma once
// The two report workbooks the export starts from (Excel 97 .xls, sheets Sheet1 to Sheet3, the
// title merged over rows 1 and 2, the headings in row 3).  An export writes these bytes to the
// chosen path and appends its rows to Sheet1 from row 4 on.
#include <string_view>

namespace ostrel {

std::string_view inpatientReportWorkbook();
std::string_view outpatientReportWorkbook();

} // namespace ostrel
