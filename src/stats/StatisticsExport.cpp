/*
 * exportStatistics writes the embedded template workbook for the chosen kind to the target path,
 * opens it through ExcelTable with a connection text for the provider, and appends the period
 * line, the headings and each data row. exportStatisticsPdf runs that same export into a temporary
 * workbook, has the office print it with the charts into the PDF, and removes the temporary file
 * whether or not that succeeded.
 */
#include "stats/StatisticsExport.h"

#include "office/ExcelTable.h"
#include "office/WorkbookPdf.h"

#include <filesystem>
#include <fstream>

namespace ostrel {

std::string statisticsPeriod(std::string_view firstDay, std::string_view lastDay)
{
    return "统计时间：" + std::string(firstDay) + "至" + std::string(lastDay);
}

bool exportStatistics(StatisticsKind kind, const StatisticsSheet& sheet, const std::string& path,
                      const std::string& provider, ExcelTable& excel)
{
    const std::string_view workbook =
        kind == StatisticsKind::Income ? incomeStatisticsWorkbook() : dischargeStatisticsWorkbook();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(workbook.data(), static_cast<std::streamsize>(workbook.size()));
        out.close();
        // The stream state after close() reports a failed open or write, so an unwritable path
        // fails before Excel is involved.
        if (!out) return false;
    }
    if (!excel.openWorkbook(excelConnectionText(provider, path, true))) return false;
    if (!excel.openSheet("select * from [Sheet1$]")) {
        // A sheet that cannot be opened still has its workbook closed before returning false.
        excel.closeWorkbook();
        return false;
    }
    excel.lastRow();
    const auto write = [&excel](const std::vector<std::string>& cells) {
        excel.appendRow();
        for (std::size_t c = 0; c < cells.size(); ++c) excel.writeText(static_cast<int>(c), cells[c]);
    };
    write({sheet.period});
    write(sheet.headings);
    for (const auto& row : sheet.rows) write(row);
    excel.appendRow();   // stores the last row
    excel.closeSheet();
    // The result is that of closeWorkbook, so a failed save makes the export fail.
    return excel.closeWorkbook();
}

bool exportStatisticsPdf(StatisticsKind kind, const StatisticsSheet& sheet, const std::string& path,
                         const std::string& provider, ExcelTable& excel, OfficeSession& office,
                         const std::vector<std::string>& charts)
{
    std::error_code ec;
    const std::filesystem::path workbook = temporaryWorkbookPath("ostrel-statistics");
    // Because of the short-circuit, the PDF is printed only after the workbook was written
    // successfully.
    const bool ok = exportStatistics(kind, sheet, workbook.string(), provider, excel) &&
                    workbookToPdf(office, workbook.string(), path, charts);
    // The error_code overload keeps a failed removal from throwing or changing the returned
    // result.
    std::filesystem::remove(workbook, ec);
    return ok;
}

} // namespace ostrel
