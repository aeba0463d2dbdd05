#pragma once
// A workbook turned into a PDF by the office: its sheets as they print, and pictures (charts),
// each on a page of its own after them.  The workbook itself is not changed.  Qt-free.
#include <string>
#include <vector>

namespace ostrel {

class OfficeSession;

// Writes `pdf` from the workbook at `workbook`; each of `pictures` (PNG files) gets a sheet of its
// own ("图表", "图表2", ...) printed on one landscape page after the others.  False when the
// workbook cannot be read or the PDF written (no PDF is left then).
bool workbookToPdf(OfficeSession& office, const std::string& workbook, const std::string& pdf,
                   const std::vector<std::string>& pictures = {});

// A path no other file has, in the temporary folder, for a workbook on its way to a PDF:
// "<stem>-<process>-<serial>-<clock>.xls".  The caller removes the file.
std::string temporaryWorkbookPath(const std::string& stem);

} // namespace ostrel
