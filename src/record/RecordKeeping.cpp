#include "record/RecordKeeping.h"

#include "core/InstallSettings.h"
#include "core/LocalRecordArchive.h"
#include "core/SettingsFile.h"
#include "core/TextRoutines.h"
#include "record/RecordOutput.h"

#include <utility>

namespace ostrel {

std::shared_ptr<RecordArchive> programRecordArchive()
{
    return std::make_shared<LocalRecordArchive>(runFolder(), installSetting(install::RecordTablePassword));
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
        if (query.fromDay > query.toDay) std::swap(query.fromDay, query.toDay);
    }
    query.limit = limit;
    return query;
}

KeptFileState keptFilesState(KeptFileState document, KeptFileState pdf)
{
    for (const KeptFileState worst : {KeptFileState::Missing, KeptFileState::Changed})
        if (document == worst || pdf == worst) return worst;
    return KeptFileState::Intact;
}

std::string keptFilesText(KeptFileState document, KeptFileState pdf)
{
    switch (keptFilesState(document, pdf)) {
    case KeptFileState::Missing: return "缺失";
    case KeptFileState::Changed: return "已改动";
    case KeptFileState::Intact: break;
    }
    return "完好";
}

} // namespace ostrel
