#pragma once
// The import of the cooperative insurance's monthly compensation lists (ordinary inpatient
// compensation, medical assistance, general outpatient compensation) from a workbook into the
// report rows of the same patient and total cost, and the name and total pairs the discharge
// statistics match against.  One procedure for every kind: the window hands in its dialogs and
// shows the message of the outcome; nothing here shows anything itself.
//
// Settings (setting::CompensationSheet): per kind a sheet name and three column numbers counted from 1
// (column A is 1).  The sheet's first row holds the field names; of the n data rows the first
// (the column titles) and the last (the totals) are not read, the n - 2 between them are.
#include "core/CompensationCheck.h"
#include "core/Settings.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace ostrel {

class ExcelTable;

enum class CompensationKind { Inpatient, Assistance, Outpatient, DischargeStatistics };

inline constexpr const char* kWorkbookFilter = "Excel文件（*.xls）|*.xls|所有文件（*.*）|*.*";

// The settings of a kind's sheet (the discharge statistics read the inpatient sheet; they need its
// amount column set but never read it).
const setting::CompensationSheet& compensationKeys(CompensationKind kind);

struct CompensationTexts {
    const char* dialogTitle;      // the open-file dialog
    const char* cancelled;        // no file chosen: caption "错误", information icon
    const char* sheetMissing;     // caption "错误", Yes and No; Yes opens the settings on "补偿信息"
    const char* columnsMissing;   // the same
    const char* unreadable;       // the workbook cannot be opened: caption "错误", error icon
};
CompensationTexts compensationTexts(CompensationKind kind);

struct CompensationColumns {
    std::string sheet;
    int name = 0, total = 0, amount = 0;   // from 1; a setting that is not a number gives 0
};
// The settings of `kind` as data.ini holds them now.
CompensationColumns readCompensationColumns(CompensationKind kind);
bool compensationSheetMissing(CompensationKind kind);
bool compensationColumnsMissing(CompensationKind kind);

enum class SheetRead { Read, WorkbookUnreadable, SheetMissing };
// Opens the workbook of `connection` (see excelConnectionText), binds the sheet and reads its
// n - 2 patient rows into `out` (replaced only when the sheet was read).  A row whose total (or,
// when `readAmount`, amount) is empty or not a number is left out.  Everything opened is closed.
// `notes`, when given, gets the sheet row of each row read and the rows passed over: those left
// out, the last data row unless it is a totals row, the first unless it holds no patient.
SheetRead readImportTable(ExcelTable& table, const std::string& connection, const CompensationColumns& columns,
                          bool readAmount, ImportTable& out, SheetNotes* notes = nullptr);

// Report rows as the windows hold them: one vector of cell texts per list row.
using ReportRows = std::vector<std::vector<std::string>>;
// Writes the amounts of matching import rows into the report rows.  A report row matches an
// import row when its name and total texts equal the import row's, exactly; every match is
// applied in sheet order, so the last one wins.
//   Inpatient   name 2, total 18: column 19 = amount, column 21 = rest
//   Assistance  name 2, total 18: column 20 = amount, column 21 = 18 - 19 - 20 (exact decimals)
//   Outpatient  name 3, total 4:  column 5 = amount,  column 6 = rest
// Returns the number of report rows written.  DischargeStatistics writes nothing.
int mergeCompensation(CompensationKind kind, ReportRows& rows, const ImportTable& table);

// Where the check finds a kind's name, total and number in the report rows.
ReportColumns compensationReportColumns(CompensationKind kind);
// A near miss the clerk accepted: the amount is written into `row` as a match writes it, and the
// self-pay recomputed from the row's own cells in exact decimals (inpatient 18 - 19 - 20,
// outpatient 4 - 5).  DischargeStatistics writes nothing.
void writeAcceptedCompensation(CompensationKind kind, std::vector<std::string>& row, const ImportRow& in);

// The discharge statistics' view of the table: (name, total) per row, in sheet order.
std::vector<std::pair<std::string, std::string>> nameTotalPairs(const ImportTable& table);

enum class ImportOutcome {
    Imported,            // `table` holds the sheet's rows: run the merge
    Cancelled,           // no file chosen: show texts.cancelled
    Declined,            // the user chose not to fill the settings in: nothing more
    WorkbookUnreadable,  // show texts.unreadable; no merge
    SheetMissing,        // the sheet cannot be bound: no message, no merge
};

struct ImportSteps {
    // The open-file dialog: the chosen path, or empty when cancelled.
    std::function<std::string(const std::string& title, const std::string& filter)> chooseFile;
    // Asks `question` (caption "错误", Yes and No).  On Yes the settings window has been shown on
    // its "补偿信息" page and closed again before this returns true.
    std::function<bool(const std::string& question)> settle;
};

// Steps for an import that runs on a worker: each step runs on the UI thread through `ask`
// (which runs its function there and waits for it; a stopped import answers false at once).
using AskOnUi = std::function<bool(std::function<bool()> question)>;
ImportSteps stepsAskedOnUi(AskOnUi ask, decltype(ImportSteps::chooseFile) chooseFile, decltype(ImportSteps::settle) settle);

// The whole import of one kind: file, settings, reading.  `provider` is AppState's
// spreadsheetProvider.  `table` is replaced only when the outcome is Imported.
ImportOutcome importCompensation(CompensationKind kind, const std::string& provider, ExcelTable& excel,
                                 const ImportSteps& steps, ImportTable& table, SheetNotes* notes = nullptr);

} // namespace ostrel
