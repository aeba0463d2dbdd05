#pragma once
// "写病历" as the record writer runs it: where it stops, which documents it writes in which order,
// and what the doctor is told after the office has tried each one; and which "打印" prints again.  Qt-free: the window writes on
// its worker and shows what these say.
#include "record/RecordChecks.h"
#include "record/RecordDocuments.h"

#include <optional>
#include <vector>

namespace ostrel {

struct WritingPlan {
    std::optional<CheckStop> stop;               // shown instead of writing anything
    std::vector<RecordDocumentPlan> documents;   // the admission record before the discharge record
};
// From the record pages' texts and the two check boxes "入院记录" and "出院记录".
WritingPlan planWriting(const FormTexts& pages, bool admission, bool discharge);

// "打印": the records written before that are chosen, printed with their `reprintPrompt`.
WritingPlan planReprint(bool admission, bool discharge);

struct WrittenStep {
    std::optional<RecordNotice> notice;   // shown first
    bool print = false;                   // then the print window for the written record
    bool operator==(const WrittenStep&) const = default;
};
// `written`: the office wrote the document; `kept`: the archive took it too.  A document that
// was not written offers no printing: the file there is the one written before, perhaps another
// patient's.
WrittenStep afterWriting(const RecordDocumentPlan& plan, bool written, bool kept);

} // namespace ostrel
