/*
 * Writes the program's blank check workbook to `path`, then opens it through the Excel table with
 * the given provider and appends each check table's rows as text to the sheet named by its title.
 * checkExporter wraps this so that each call builds its own ExcelTable on the shared office
 * session. Any write, open, sheet or save failure returns false.
 */
#include "office/CheckExport.h"

#include "office/ExcelTable.h"

#include <fstream>

namespace ostrel {

bool exportCheck(const CheckResult& result, const std::string& path, const std::string& provider, ExcelTable& excel)
{
    const std::string_view workbook = checkWorkbook();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(workbook.data(), static_cast<std::streamsize>(workbook.size()));
        out.close();
        // The stream is only checked after close, so a failed open, write or flush all return
        // false before Excel is asked to open the file.
        if (!out) return false;
    }
    if (!excel.openWorkbook(excelConnectionText(provider, path, true))) return false;
    for (const CheckTable& table : checkTables(result)) {
        if (!excel.openSheet("select * from [" + table.title + "$]")) {
            excel.closeWorkbook();
            return false;
        }
        // Positions at the sheet's last used row before appending, so the headings already in the
        // workbook stay above the written rows.
        excel.lastRow();
        for (const auto& row : table.rows) {
            excel.appendRow();
            for (std::size_t c = 0; c < row.size(); ++c) excel.writeText(static_cast<int>(c), row[c]);
        }
        excel.appendRow();   // stores the last row
        excel.closeSheet();
    }
    return excel.closeWorkbook();
}

std::function<bool(const std::string& path, const CheckResult&)> checkExporter(OfficeSession& office, std::string provider)
{
    return [office = &office, provider = std::move(provider)](const std::string& path, const CheckResult& result) {
        ExcelTable excel(*office);
        return exportCheck(result, path, provider, excel);
    };
}

} // namespace ostrel
