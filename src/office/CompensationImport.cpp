/*
 * Reads a compensation sheet that the clerk chooses and merges it into report rows. Settings give
 * the sheet name and 1-based name, total and amount columns for each kind. readImportTable turns
 * the sheet into name/total/amount/rest rows and can note the rows it passes over.
 * mergeCompensation and writeAcceptedCompensation match report rows by name and total text.
 * importCompensation runs the fixed order: choose the file, settle missing settings, read the
 * columns, read the sheet. stepsAskedOnUi routes the two dialogs through a UI callback.
 */
#include "office/CompensationImport.h"

#include "core/Decimal.h"
#include "core/NumberFormat.h"
#include "core/SettingsFile.h"
#include "office/ExcelTable.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace ostrel {

// Discharge statistics fall through to the inpatient settings, so both share one sheet and column
// keys.
const setting::CompensationSheet& compensationKeys(CompensationKind kind)
{
    switch (kind) {
    case CompensationKind::Assistance: return setting::AssistanceCompensation;
    case CompensationKind::Outpatient: return setting::OutpatientCompensation;
    case CompensationKind::Inpatient:
    case CompensationKind::DischargeStatistics: break;
    }
    return setting::InpatientCompensation;
}

// Only assistance has its own setting messages; discharge statistics get the inpatient texts.
CompensationTexts compensationTexts(CompensationKind kind)
{
    static constexpr const char* kSheet = "补偿信息表名未设置，请到 程序设置 里面设置相关信息！\r\n是否现在立即设置？";
    static constexpr const char* kColumns = "补偿信息未设置，请到 程序设置 里面设置相关信息！\r\n是否现在立即设置？";
    static constexpr const char* kUnreadable = "无法打开所选的表格文件，未导入任何数据，请确认文件是否正确！";
    switch (kind) {
    case CompensationKind::Assistance:
        return {"导入医疗帮扶数据", "您未导入任何医疗帮扶数据，请确认！",
                "医疗帮扶表名未设置，请到 程序设置 里面设置相关信息！\r\n是否现在立即设置？",
                "医疗帮扶补偿信息未设置，请到 程序设置 里面设置相关信息！\r\n是否现在立即设置？", kUnreadable};
    case CompensationKind::Outpatient:
        return {"导入门诊补偿数据", "您未导入任何门诊补偿数据，请确认！", kSheet, kColumns, kUnreadable};
    case CompensationKind::Inpatient:
    case CompensationKind::DischargeStatistics: break;
    }
    return {"导入住院补偿数据", "您未导入任何住院补偿数据，请确认！", kSheet, kColumns, kUnreadable};
}

namespace {

std::string stored(const TextKey& key) { return readSetting(key); }

// A column number as decimal text: leading blanks skipped, the digits up to the first other
// character; no number (or one out of range) gives 0.
int columnNumber(const std::string& text)
{
    // errno is cleared first because strtol only sets it on overflow and never clears it.
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || errno == ERANGE || value < INT_MIN || value > INT_MAX) return 0;
    return static_cast<int>(value);
}

} // namespace

// Column numbers stay 1-based here; readers subtract 1, so an unset or non-numeric column (0)
// becomes position -1.
CompensationColumns readCompensationColumns(CompensationKind kind)
{
    const setting::CompensationSheet& keys = compensationKeys(kind);
    return {stored(keys.sheet), columnNumber(stored(keys.name)), columnNumber(stored(keys.total)),
            columnNumber(stored(keys.amount))};
}

bool compensationSheetMissing(CompensationKind kind) { return stored(compensationKeys(kind).sheet).empty(); }

// Only emptiness is checked; a non-numeric setting passes here and later reads as column 0.
bool compensationColumnsMissing(CompensationKind kind)
{
    const setting::CompensationSheet& keys = compensationKeys(kind);
    return stored(keys.name).empty() || stored(keys.total).empty() || stored(keys.amount).empty();
}

namespace {

bool containsTotalsWord(const std::string& text)
{
    return text.find("合计") != std::string::npos || text.find("总计") != std::string::npos;
}

// A cell as the clerk reads it: a number as the import writes numbers, anything else its text.
std::string cellText(ExcelTable& excel, int position)
{
    double number = 0;
    // formatG13 is the same format readImportTable gives totals, so a passed-over number shows as
    // an imported one would.
    return excel.readNumber(position, number) ? formatG13(number) : excel.readText(position);
}

// The current row's cells as the check shows a row passed over.
UnreadRow passedOver(ExcelTable& excel, const CompensationColumns& columns, int sheetRow, UnreadReason reason)
{
    return {sheetRow, excel.readText(columns.name - 1), cellText(excel, columns.total - 1),
            cellText(excel, columns.amount - 1), reason};
}

// Whether the current row reads as a totals row: a cell up to the last used column says 合计 or
// 总计, or the name is empty, or its total is the sum of the totals read.
bool isTotalsRow(ExcelTable& excel, const CompensationColumns& columns, const Decimal& sumOfTotals)
{
    // Scans every position up to the widest configured column; e.g. name 2, total 5 and amount 7
    // scan positions 0 to 6.
    const int width = std::max({columns.name, columns.total, columns.amount});
    for (int c = 0; c < width; ++c) {
        if (containsTotalsWord(excel.readText(c))) return true;
    }
    std::string name = excel.readText(columns.name - 1);
    if (name.find_first_not_of(" \t") == std::string::npos) return true;
    double total = 0;
    // The total goes through formatG13 and Decimal like each summed total, so the texts compare
    // exactly; e.g. totals 10.5 and 4.5 make a last total of 15 a totals row.
    return excel.readNumber(columns.total - 1, total) && Decimal::parse(formatG13(total)) == sumOfTotals;
}

} // namespace

SheetRead readImportTable(ExcelTable& excel, const std::string& connection, const CompensationColumns& columns,
                          bool readAmount, ImportTable& out, SheetNotes* notes)
{
    // Each failure closes what it opened, and out and notes change only after a full read.
    if (!excel.openWorkbook(connection)) return SheetRead::WorkbookUnreadable;
    if (!excel.openSheet("select * from [" + columns.sheet + "$]")) {
        excel.closeWorkbook();
        return SheetRead::SheetMissing;
    }
    ImportTable read;
    SheetNotes seen;
    Decimal sumOfTotals;
    const int n = excel.rowCount();
    // Sheet rows: 1 the field names, 2 the first data row.
    if (notes && n >= 1) {
        double total = 0;
        const std::string name = excel.readText(columns.name - 1);
        if (excel.readNumber(columns.total - 1, total) && name.find_first_not_of(" \t") != std::string::npos &&
            !containsTotalsWord(name))
            seen.unread.push_back(passedOver(excel, columns, 2, UnreadReason::FirstRowNotTitles));
    }
    excel.nextRow();   // the column titles
    // Reads n - 2 rows as sheet rows 3 to n and leaves the table's last row (sheet row n + 1)
    // current for the totals check; e.g. n = 10 reads rows 3 to 10 and leaves row 11.
    for (int i = 0; i < n - 2; ++i) {
        ImportRow row;
        row.name = excel.readText(columns.name - 1);
        double total = 0, amount = 0;
        const bool haveTotal = excel.readNumber(columns.total - 1, total);
        // Without readAmount the amount counts as present, and amount and rest keep ImportRow's
        // defaults.
        const bool haveAmount = !readAmount || excel.readNumber(columns.amount - 1, amount);
        if (haveTotal && haveAmount) {
            row.total = formatG13(total);
            if (readAmount) {
                row.amount = formatG13(amount);
                // The rest is taken in double arithmetic from total minus amount, then formatted
                // like the others.
                row.rest = formatG13(total - amount);
            }
            if (notes) {
                seen.sheetRows.push_back(i + 3);
                // The formatted text is summed rather than the double, so the sum matches how
                // isTotalsRow formats the last total.
                sumOfTotals += Decimal::parse(row.total);
            }
            read.push_back(std::move(row));
        } else if (notes) {
            seen.unread.push_back(passedOver(excel, columns, i + 3,
                                             haveTotal ? UnreadReason::AmountNotNumber : UnreadReason::TotalNotNumber));
        }
        excel.nextRow();
    }
    // The last row is never imported; with notes it is only reported when it does not read as a
    // totals row.
    if (notes && n >= 2 && !isTotalsRow(excel, columns, sumOfTotals))
        seen.unread.push_back(passedOver(excel, columns, n + 1, UnreadReason::LastRowNotTotals));
    excel.closeSheet();
    excel.closeWorkbook();
    out = std::move(read);
    if (notes) *notes = std::move(seen);
    return SheetRead::Read;
}

// Rows narrower than the kind's width are left alone. Every import row with the same name and
// total text overwrites the amount columns, so among duplicates the last one wins. The count is of
// report rows that matched, not of import rows.
int mergeCompensation(CompensationKind kind, ReportRows& rows, const ImportTable& table)
{
    if (kind == CompensationKind::DischargeStatistics) return 0;
    const bool outpatient = kind == CompensationKind::Outpatient;
    // Outpatient rows have name 3, total 4, amount 5 and rest 6 in 7 columns. Inpatient and
    // assistance rows have name 2 and total 18 in 22 columns.
    const std::size_t nameAt = outpatient ? 3 : 2;
    const std::size_t totalAt = outpatient ? 4 : 18;
    const std::size_t width = outpatient ? 7 : 22;
    int written = 0;
    for (auto& row : rows) {
        if (row.size() < width) continue;
        bool matched = false;
        for (const ImportRow& in : table) {
            if (row[nameAt] != in.name || row[totalAt] != in.total) continue;
            matched = true;
            switch (kind) {
            case CompensationKind::Inpatient:
                row[19] = in.amount;
                row[21] = in.rest;
                break;
            case CompensationKind::Assistance:
                row[20] = in.amount;
                // Assistance recomputes the rest from the row itself as column 18 minus 19 minus
                // 20, with the new amount in 20; e.g. 1000, 600 and 100 give 300.
                row[21] = (Decimal::parse(row[18]) - Decimal::parse(row[19]) - Decimal::parse(row[20])).text();
                break;
            case CompensationKind::Outpatient:
                row[5] = in.amount;
                row[6] = in.rest;
                break;
            case CompensationKind::DischargeStatistics: break;
            }
        }
        if (matched) ++written;
    }
    return written;
}

ReportColumns compensationReportColumns(CompensationKind kind)
{
    switch (kind) {
    case CompensationKind::Outpatient: return {3, 4, 0};
    case CompensationKind::DischargeStatistics: return {0, 5, -1};
    case CompensationKind::Inpatient:
    case CompensationKind::Assistance: break;
    }
    return {2, 18, 0};
}

// Unlike mergeCompensation, the rest is always recomputed from the row's own columns; outpatient
// takes total 4 minus amount 5.
void writeAcceptedCompensation(CompensationKind kind, std::vector<std::string>& row, const ImportRow& in)
{
    switch (kind) {
    case CompensationKind::Inpatient:
    case CompensationKind::Assistance:
        if (row.size() < 22) return;
        row[kind == CompensationKind::Inpatient ? 19 : 20] = in.amount;
        row[21] = (Decimal::parse(row[18]) - Decimal::parse(row[19]) - Decimal::parse(row[20])).text();
        return;
    case CompensationKind::Outpatient:
        if (row.size() < 7) return;
        row[5] = in.amount;
        row[6] = (Decimal::parse(row[4]) - Decimal::parse(row[5])).text();
        return;
    case CompensationKind::DischargeStatistics: return;
    }
}

// Keeps table order and duplicate rows.
std::vector<std::pair<std::string, std::string>> nameTotalPairs(const ImportTable& table)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    pairs.reserve(table.size());
    for (const ImportRow& row : table) pairs.emplace_back(row.name, row.total);
    return pairs;
}

ImportOutcome importCompensation(CompensationKind kind, const std::string& provider, ExcelTable& excel,
                                 const ImportSteps& steps, ImportTable& table, SheetNotes* notes)
{
    const CompensationTexts texts = compensationTexts(kind);
    // A missing chooseFile reads as an empty path and so as a cancelled import.
    const std::string path = steps.chooseFile ? steps.chooseFile(texts.dialogTitle, kWorkbookFilter) : std::string();
    if (path.empty()) return ImportOutcome::Cancelled;
    // A missing setting is asked for once; after the settings window the values are used as they are.
    if (compensationSheetMissing(kind) && !(steps.settle && steps.settle(texts.sheetMissing)))
        return ImportOutcome::Declined;
    if (compensationColumnsMissing(kind) && !(steps.settle && steps.settle(texts.columnsMissing)))
        return ImportOutcome::Declined;
    // The settings are read only after settle, so values saved in the settings window are used.
    const CompensationColumns columns = readCompensationColumns(kind);
    // Discharge statistics read no amount column.
    switch (readImportTable(excel, excelConnectionText(provider, path, false), columns,
                            kind != CompensationKind::DischargeStatistics, table, notes)) {
    case SheetRead::Read: return ImportOutcome::Imported;
    case SheetRead::WorkbookUnreadable: return ImportOutcome::WorkbookUnreadable;
    case SheetRead::SheetMissing: break;
    }
    return ImportOutcome::SheetMissing;
}

ImportSteps stepsAskedOnUi(AskOnUi ask, decltype(ImportSteps::chooseFile) chooseFile, decltype(ImportSteps::settle) settle)
{
    ImportSteps steps;
    steps.chooseFile = [ask, chooseFile = std::move(chooseFile)](const std::string& title, const std::string& filter) {
        // Shared: a stopped import stops waiting while the dialog may still be open.
        auto path = std::make_shared<std::string>();
        ask([path, chooseFile, title, filter] {
            *path = chooseFile(title, filter);
            return true;
        });
        // If ask returns before the dialog has answered, the shared string is still empty and the
        // import reads it as cancelled.
        return *path;
    };
    steps.settle = [ask, settle = std::move(settle)](const std::string& question) {
        return ask([settle, question] { return settle(question); });
    };
    return steps;
}

} // namespace ostrel
