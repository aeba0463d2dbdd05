#pragma once
// Where the record writer keeps what it writes, and what "病历档案" searches, and the rules of
// that window.  Qt-free.
#include "core/RecordArchive.h"
#include "record/RecordDocuments.h"

#include <memory>
#include <mutex>
#include <string>

namespace ostrel {

class SettingsFile;

// The installation's record archive of the run folder (the local one, or the hospital's shared
// database when data.ini names one), opened; null when it cannot be.  It may read the disk and the
// network: call it on a worker.  `forSearch` false: an archive that only keeps records.
std::shared_ptr<RecordArchive> openProgramRecordArchive(const SettingsFile& settings, bool forSearch);

// An archive made when first needed, from any thread; tests hand in one of their own.
class ArchiveSlot {
public:
    ArchiveSlot(const SettingsFile& settings, bool forSearch, std::shared_ptr<RecordArchive> given = {});
    // The archive, opened on the first call; null while it cannot be opened (the next call tries again).
    std::shared_ptr<RecordArchive> get();

private:
    std::string m_settingsPath;
    bool m_forSearch;
    std::mutex m_mutex;
    std::shared_ptr<RecordArchive> m_archive;
};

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
// The list's words for a record's files, "未核对" while they have not been checked.
std::string listedFilesText(const std::optional<KeptFileState>& state);

// Writes checked bytes of a record's file (the PDF copy when `pdf`) to records/opened/ of the run
// folder, under a name made from the record, for opening or printing; the path, or empty when it
// cannot be written.
std::string keepOpenedCopy(const ArchivedRecord& record, bool pdf, const std::string& bytes);

} // namespace ostrel
