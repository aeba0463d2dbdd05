/*
 * Connects the record writer to its archive. It opens the run folder's archive and keeps it in a
 * slot that opens it on first use and is guarded by a mutex. It also builds the record to keep and
 * the search query, and turns the file checks into the list's words. ArchiveSlot stores only the
 * settings path, so each new attempt after a failed open reads the settings file again.
 * recordToKeep pairs the plan's output path with the PDF path from pdfBeside, the same rule the
 * document writer uses for the copy it exports.
 */
#include "record/RecordKeeping.h"

#include "core/SettingsFile.h"
#include "db/SharedRecordArchive.h"
#include "core/TextRoutines.h"
#include "record/RecordOutput.h"

#include <utility>

namespace ostrel {

std::shared_ptr<RecordArchive> openProgramRecordArchive(const SettingsFile& settings, bool forSearch)
{
    // The raw pointer from openRecordArchive is wrapped as it comes; a null pointer gives an empty
    // shared_ptr, which callers treat as "no archive".
    return std::shared_ptr<RecordArchive>(openRecordArchive(runFolder(), settings, forSearch));
}

ArchiveSlot::ArchiveSlot(const SettingsFile& settings, bool forSearch, std::shared_ptr<RecordArchive> given)
    : m_settingsPath(settings.path()), m_forSearch(forSearch), m_archive(std::move(given))
{
}

std::shared_ptr<RecordArchive> ArchiveSlot::get()
{
    std::lock_guard lock(m_mutex);
    // The lock is held through the whole open, so a second thread waits instead of opening a
    // second archive. A null result leaves m_archive empty, and the next call opens again from the
    // settings reread at m_settingsPath.
    if (!m_archive) m_archive = openProgramRecordArchive(SettingsFile(m_settingsPath), m_forSearch);
    return m_archive;
}

RecordToKeep recordToKeep(const RecordDocumentPlan& plan, const std::string& writtenAt, const std::string& writtenBy)
{
    const std::string document = runPath(plan.outputName);
    return {plan.inpatientNumber, plan.patientName, plan.printKind, writtenAt, writtenBy, document, pdfBeside(document)};
}

ArchiveQuery archiveQuery(const std::string& name, const std::string& inpatientNumber, bool byDays,
                          const std::string& fromDay, const std::string& toDay, std::size_t limit)
{
    ArchiveQuery query;
    query.name = Trim(name);
    query.inpatientNumber = Trim(inpatientNumber);
    if (byDays) {
        query.fromDay = fromDay;
        query.toDay = toDay;
        // Without byDays both days stay empty. Plain string comparison is enough here because
        // yyyy-MM-dd text sorts in the same order as the days, so a later from-day and an earlier
        // to-day simply swap.
        if (query.fromDay > query.toDay) std::swap(query.fromDay, query.toDay);
    }
    query.limit = limit;
    return query;
}

KeptFileState keptFilesState(KeptFileState document, KeptFileState pdf)
{
    // Missing is looked for in both files before Changed. For example, a document Changed and a
    // PDF Missing give Missing.
    for (const KeptFileState worst : {KeptFileState::Missing, KeptFileState::Changed})
        if (document == worst || pdf == worst) return worst;
    return KeptFileState::Intact;
}

std::string listedFilesText(const std::optional<KeptFileState>& state)
{
    return state ? keptFilesText(*state, *state) : "未核对";
}

std::string keepOpenedCopy(const ArchivedRecord& record, bool pdf, const std::string& bytes)
{
    std::string digits;
    // Only the digits of the written moment go into the name, so the dashes, colons and space
    // never reach the file name.
    for (const char c : record.writtenAt)
        if (c >= '0' && c <= '9') digits += c;
    const std::string name = safeFileNamePart(record.inpatientNumber) + "_" + safeFileNamePart(record.patientName) + "_" +
                             safeFileNamePart(record.kind) + "_" + safeFileNamePart(digits) + (pdf ? ".pdf" : ".doc");
    const std::string path = runPath("records/opened/" + name);
    return replaceFile(path, bytes) ? path : std::string();
}

std::string keptFilesText(KeptFileState document, KeptFileState pdf)
{
    switch (keptFilesState(document, pdf)) {
    case KeptFileState::Missing: return "缺失";
    case KeptFileState::Changed: return "已改动";
    case KeptFileState::Intact: break;
    }
    // Reached only for Intact, which is the case where neither file is Missing nor Changed.
    return "完好";
}

} // namespace ostrel
