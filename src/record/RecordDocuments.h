#pragma once
// What goes into the admission and discharge record documents: the cells of the body table and
// of the page-head table, filled from the record pages.  Qt-free.
#include "record/Composition.h"

#include <string>
#include <vector>

namespace ostrel {

struct DocumentCell {
    bool header = false;   // the page-head table rather than body table 1
    int row = 0;
    int column = 0;
    std::string text;
    bool operator==(const DocumentCell&) const = default;
};

struct RecordDocumentPlan {
    std::string templateName;             // in the run folder, read only
    std::string outputName;               // in the run folder, overwritten
    std::vector<DocumentCell> cells;      // body cells first, then the page head, in filling order
    bool removeHistoryRow = false;        // body row 10 goes when the history is empty
    int printMode = 0;
    std::string printKind;
    std::string writtenPrompt;            // after writing
    std::string reprintPrompt;            // "打印" of a record written before
    std::string inpatientNumber;          // the page head's, for the archive
    std::string patientName;
};

// The two plans, from the texts of the pages' boxes and labels.
RecordDocumentPlan admissionPlan(const FormTexts& pages);
RecordDocumentPlan dischargePlan(const FormTexts& pages);

} // namespace ostrel
