#pragma once
// Record documents on the office layer: writing a plan into a copy of its template, reading the
// patient's name back from a written record, and printing one on the default printer.  Qt-free.
#include "record/RecordDocuments.h"

#include <string>

namespace ostrel {

// Fills the plan's template from the run folder and saves it as the plan's output, with a PDF of
// the same name beside it for archiving (no PDF is left there when it cannot be made).  False
// when the document could not be written.
bool writeRecordDocument(const RecordDocumentPlan& plan);
// The page head's name cell (3, 2) of a written record in the run folder, as the office gives it
// back; empty when the record cannot be read.
std::string recordPatientName(const std::string& documentName);
// Prints a written record of the run folder on the current default printer.
bool printRecordDocument(const std::string& documentName);
// Prints a document at `path` on the current default printer.
bool printDocumentFile(const std::string& path);
// The PDF copy written beside a record document.
std::string pdfBeside(const std::string& documentPath);

} // namespace ostrel
