#pragma once
// A statistics table written into a new .xls workbook (the program's own, its title in row 1 of
// Sheet1), or into a PDF that the office prints from that workbook with the charts on pages of
// their own.  Qt-free: the window runs it on a worker.
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

class ExcelTable;
class OfficeSession;

enum class StatisticsKind { Income, Discharge };

std::string_view incomeStatisticsWorkbook();
std::string_view dischargeStatisticsWorkbook();

inline constexpr const char* kStatisticsExportFilter = "Excel文件（*.xls）|*.xls|PDF文件（*.pdf）|*.pdf";
inline constexpr const char* kStatisticsExportDone = "恭喜您，导出成功！";
inline constexpr const char* kStatisticsExportFailed = "无法创建导出文件，数据未导出，请确认所选位置可以写入！";

struct StatisticsSheet {
    std::string period;                          // "统计时间：2018-5-1至2018-5-31", row 2
    std::vector<std::string> headings;           // row 3
    std::vector<std::vector<std::string>> rows;  // from row 4, every cell as text
};

// The period line of a sheet.
std::string statisticsPeriod(std::string_view firstDay, std::string_view lastDay);

// False when the workbook could not be written to `path`, opened or saved.
bool exportStatistics(StatisticsKind kind, const StatisticsSheet& sheet, const std::string& path,
                      const std::string& provider, ExcelTable& excel);
// The same workbook in a temporary file, printed by the office into the PDF at `path`, each of
// `charts` (PNG files) on a page after the table; the temporary workbook is removed.
bool exportStatisticsPdf(StatisticsKind kind, const StatisticsSheet& sheet, const std::string& path,
                         const std::string& provider, ExcelTable& excel, OfficeSession& office,
                         const std::vector<std::string>& charts);

} // namespace ostrel
