#pragma once
// Where the record writer keeps what it writes, and what "病历档案" searches: the program's record
// archive (the local one of the run folder, its table enciphered with the installation's record
// table password).  Qt-free.
#include "core/RecordArchive.h"
#include "record/RecordDocuments.h"

#include <memory>
#include <string>

namespace ostrel {

// A new, unopened archive object of the program's kind.
std::shared_ptr<RecordArchive> programRecordArchive();

// The record a written plan leaves in the run folder (its .doc and the PDF beside it).
RecordToKeep recordToKeep(const RecordDocumentPlan& plan, const std::string& writtenAt, const std::string& writtenBy);

// The search of "病历档案" from its boxes: name and inpatient number without blanks at either end,
// the days (yyyy-MM-dd) only when `byDays`, in order whichever way they were given.  At most
// `limit` records, newest first.
ArchiveQuery archiveQuery(const std::string& name, const std::string& inpatientNumber, bool byDays,
                          const std::string& fromDay, const std::string& toDay, std::size_t limit);
// The list's words for a record's files: "完好", "已改动" (either file changed), "缺失" (one gone).
std::string keptFilesText(KeptFileState document, KeptFileState pdf);
// The state of a record's files taken together: Missing before Changed before Intact.
KeptFileState keptFilesState(KeptFileState document, KeptFileState pdf);

} // namespace ostrel
