#pragma once
// Writing a report list into a new .xls workbook: the report's own workbook (title and headings)
// is copied to the chosen path and the rows are appended to its Sheet1 from row 4 on, every cell
// as text.
#include "core/SettingKey.h"
#include "reports/ReportRows.h"

#include <functional>
#include <string>
#include <vector>

namespace ostrel {

class ExcelTable;
class OfficeSession;

struct ExportTexts {
    const char* dialogTitle;   // the save dialog
    TextKey firstKey;          // the serial boxes, written before the dialog
    TextKey lastKey;
};
ExportTexts exportTexts(ReportKind kind);

// The save dialog's choices: the workbook, or the workbook as the office prints it.
inline constexpr const char* kExportFilter = "Excel文件（*.xls）|*.xls|PDF文件（*.pdf）|*.pdf";
inline constexpr const char* kReplaceQuestion = "当前文件已经存在，是否需要替换？";
inline constexpr const char* kExportDone = "恭喜您，导出成功！";
inline constexpr const char* kExportUnopened = "无法创建导出文件，数据未导出，请确认所选位置可以写入！";
inline constexpr const char* kExportUnsaved = "导出的数据未能保存，请确认文件没有被其他程序占用且磁盘有足够空间！";

enum class ExportResult {
    Saved,
    Unopened,   // the workbook could not be written to the path or opened: kExportUnopened
    Unsaved,    // the rows could not be saved into it: kExportUnsaved
};

// Steps after the dialog and the replace question: the workbook copy, the rows, the save.
// `progress(maximum)` is called once with the number of rows, `step()` after each row and once
// after the last.
ExportResult exportReport(ReportKind kind, const ReportList& rows, const std::string& path, const std::string& provider,
                          ExcelTable& excel, const std::function<void(int)>& start = {},
                          const std::function<void()>& step = {});

} // namespace ostrel

namespace ostrel {

// A path the export writes as PDF (its name ends in ".pdf", in any case).
bool isPdfPath(const std::string& path);

// The export as a PDF: the workbook of exportReport written to a temporary file, then printed to
// `path` by the office, with each of `charts` (PNG files) on a page of its own after the table.
// The temporary workbook is removed.
ExportResult exportReportPdf(ReportKind kind, const ReportList& rows, const std::string& path, const std::string& provider,
                             ExcelTable& excel, OfficeSession& office, const std::vector<std::string>& charts,
                             const std::function<void(int)>& start = {}, const std::function<void()>& step = {});

} // namespace ostrel
