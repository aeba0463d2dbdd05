#pragma once
// The checks the record writer runs before it saves a template, fills the pages with the
// patient's particulars or writes the documents.  Each returns where it stopped, or nothing when
// every check passed.  Qt-free.
#include "record/Composition.h"
#include "record/PatientInfo.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

// A message box as a rule of the record writer gives it; the window shows it.
struct RecordNotice {
    enum class Icon { None, Information, Question, Warning, Error };
    std::string text = {};
    std::string caption = {};   // empty: the default caption
    Icon icon = Icon::None;
    bool operator==(const RecordNotice&) const = default;
};

// How a rule that runs while the doctor watches talks with them: `tell` shows a message with an
// OK button, `ask` asks a Yes/No question and returns true for Yes.
struct Dialogue {
    std::function<void(const RecordNotice&)> tell;
    std::function<bool(const RecordNotice&)> ask;
};

struct CheckStop {
    std::string message;        // shown with an OK button; empty when the doctor answered No
    std::string focus;          // form name of the control that takes the focus; empty for none
    bool refreshCount = false;  // the template count label is refreshed (template checks only)
};

// "另存为模板": the 20 checks before the record is added.  `nameTaken` says whether a record
// already carries the name; `askYesNo` asks a question and returns true for Yes.
std::optional<CheckStop> checkTemplateForm(const FormTexts& form, bool systemChosen,
                                           const std::function<bool(std::string_view)>& nameTaken,
                                           const std::function<bool(const std::string&)>& askYesNo);

// "填信息": the first empty particular, in panel order of the checks.
std::optional<CheckStop> checkPatientInfo(const PatientInfo& info);

// "写病历": the pages must carry the patient (filled by "填信息") and a chief complaint, and at
// least one of the admission and discharge records must be chosen.  `pages` holds the record
// boxes by form name.
std::optional<CheckStop> checkWriteRecords(const FormTexts& pages, bool admission, bool discharge);

// "打印": at least one of the two records must be chosen.
std::optional<CheckStop> checkPrintRecords(bool admission, bool discharge);

} // namespace ostrel
