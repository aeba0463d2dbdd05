/*
 * Writes a report list into a copy of its kind's bundled workbook. The bytes go to the path,
 * Sheet1 is opened through the table connection, each row is appended as text cells, and closing
 * the workbook saves it. The PDF route runs the same export on a temporary workbook and has the
 * office print that workbook to the chosen path.
 */
#include "reports/ReportExport.h"

#include "office/ExcelTable.h"
#include "office/WorkbookPdf.h"
#include "reports/ReportWorkbooks.h"
#include "core/Settings.h"

#include <filesystem>
#include <fstream>

namespace ostrel {

// Any kind but Outpatient gets the inpatient title and serial keys.
ExportTexts exportTexts(ReportKind kind)
{
    if (kind == ReportKind::Outpatient)
        return {"保存门诊发票数据", setting::OutpatientFirstSerial, setting::OutpatientLastSerial};
    return {"保存住院发票数据", setting::InpatientFirstSerial, setting::InpatientLastSerial};
}

ExportResult exportReport(ReportKind kind, const ReportList& rows, const std::string& path, const std::string& provider,
                          ExcelTable& excel, const std::function<void(int)>& start, const std::function<void()>& step)
{
    const std::string_view workbook =
        kind == ReportKind::Inpatient ? inpatientReportWorkbook() : outpatientReportWorkbook();
    {
        // The stream is closed before it is tested, so a failed write or close both count as
        // Unopened; trunc replaces any file already at the path.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(workbook.data(), static_cast<std::streamsize>(workbook.size()));
        out.close();
        if (!out) return ExportResult::Unopened;
    }
    if (!excel.openWorkbook(excelConnectionText(provider, path, true))) return ExportResult::Unopened;
    if (!excel.openSheet("select * from [Sheet1$]")) {
        // Once a workbook is open, every return closes it.
        excel.closeWorkbook();
        return ExportResult::Unopened;
    }
    const int width = kind == ReportKind::Inpatient ? kInpatientColumns : kOutpatientColumns;
    // Moving to the end first makes each appendRow add after the rows the workbook already holds.
    excel.lastRow();
    if (start) start(static_cast<int>(rows.size()));
    for (const ReportRow& row : rows) {
        excel.appendRow();
        // Cells past the kind's width are dropped, and a short row leaves its remaining cells
        // unwritten.
        for (int c = 0; c < width && c < static_cast<int>(row.size()); ++c) excel.writeText(c, row[c]);
        if (step) step();
    }
    excel.appendRow();   // stores the last row
    // The extra step makes the step count one more than the maximum: with 10 rows, start receives
    // 10 and step runs 11 times.
    if (step) step();
    excel.closeSheet();
    // Only the close decides between Saved and Unsaved.
    return excel.closeWorkbook() ? ExportResult::Saved : ExportResult::Unsaved;
}

} // namespace ostrel

namespace ostrel {

bool isPdfPath(const std::string& path)
{
    // extension() keeps the dot and only the last suffix, so "a.PDF" matches and "a.pdf.xls" does
    // not.
    std::string extension = std::filesystem::path(path).extension().string();
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension == ".pdf";
}

ExportResult exportReportPdf(ReportKind kind, const ReportList& rows, const std::string& path, const std::string& provider,
                             ExcelTable& excel, OfficeSession& office, const std::vector<std::string>& charts,
                             const std::function<void(int)>& start, const std::function<void()>& step)
{
    std::error_code ec;
    const std::filesystem::path workbook = temporaryWorkbookPath("ostrel-export");
    ExportResult result = exportReport(kind, rows, workbook.string(), provider, excel, start, step);
    // A failed print turns a saved workbook into Unopened; any other result passes through
    // unchanged.
    if (result == ExportResult::Saved && !workbookToPdf(office, workbook.string(), path, charts))
        result = ExportResult::Unopened;
    // The error_code overload is used, so a failed removal does not throw, and the temporary file
    // is removed whatever the result.
    std::filesystem::remove(workbook, ec);
    return result;
}

} // namespace ostrel
