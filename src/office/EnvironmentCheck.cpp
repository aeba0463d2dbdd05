/*
 * Probes the office environment with throwaway objects: an ExcelTable opens the probe file with
 * ACE and falls back to Jet only when ACE leaves no error text, and a WordDocument connects and
 * then quits.
 */
#include "office/EnvironmentCheck.h"

#include "office/ExcelTable.h"
#include "office/WordDocument.h"

namespace ostrel {

SpreadsheetCheck checkSpreadsheetProvider(const std::string& probeFile)
{
    SpreadsheetCheck result;
    result.provider = kAceProvider;
    ExcelTable table;
    if (table.openWorkbook(excelConnectionText(kAceProvider, probeFile, false))) {
        result.opened = true;
        table.closeWorkbook();
        return result;
    }
    result.errorText = table.providerError();
    // A non-empty text means the provider loaded but the file failed, so Jet is not tried.
    if (!result.errorText.empty()) return result;
    if (table.openWorkbook(excelConnectionText(kJetProvider, probeFile, false))) {
        result.provider = kJetProvider;
        result.opened = true;
        table.closeWorkbook();
        return result;
    }
    result.errorText = table.providerError();
    return result;
}

bool canReachWordProcessor()
{
    WordDocument word;
    const bool reached = word.connect();
    word.quit();
    return reached;
}

} // namespace ostrel
