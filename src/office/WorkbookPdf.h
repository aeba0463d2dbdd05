#pragma once
// A workbook turned into a PDF by the office: its sheets as they print, and a picture (a chart)
// on a page of its own after them.  The workbook itself is not changed.  Qt-free.
#include <string>

namespace ostrel {

class OfficeSession;

// Writes `pdf` from the workbook at `workbook`; with `picture` (a PNG file) the picture gets a
// sheet of its own, "图表", printed on one landscape page after the others.  False when the
// workbook cannot be read or the PDF written (no PDF is left then).
bool workbookToPdf(OfficeSession& office, const std::string& workbook, const std::string& pdf,
                   const std::string& picture = {});

} // namespace ostrel
