/*
 * Implements spreadsheet access on the office session: openWorkbook parses the connection text
 * into path, HDR and IMEX, loads the file and keeps it in an ExcelJob only when it is a workbook.
 * openSheet binds one sheet by name and records its last content row; nextRow, lastRow and the
 * read calls then move and read a row cursor that starts after the header rows. Writing builds one
 * pending row in memory through writeText, and appendRow stores it below the last row and starts
 * the next. Every office access runs inside the job's perform, and closeWorkbook discards the
 * pending row, saves a written workbook and ends the job.
 */
#include "office/ExcelTable.h"

#include "office/UnoDocument.h"

#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XNameAccess.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/sheet/CellFlags.hpp>
#include <com/sun/star/sheet/FormulaResult.hpp>
#include <com/sun/star/sheet/XCellRangesQuery.hpp>
#include <com/sun/star/sheet/XSheetCellRanges.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/sheet/XCellRangeData.hpp>
#include <com/sun/star/table/CellContentType.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/util/NumberFormat.hpp>
#include <com/sun/star/util/XNumberFormatsSupplier.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <vector>

namespace ostrel {

using css::uno::Any;
using css::uno::Reference;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;

// Everything one open workbook needs: the office document job, the connection's settings, and the
// bound sheet with its row cursor.
struct ExcelJob {
    explicit ExcelJob(OfficeSessionImpl& session) : doc(session) {}
    DocumentJob doc;
    std::string path;
    bool writing = false;
    // 1 unless HDR=No gives 0: the row the cursor starts on and the lowest row appendRow writes
    // to.
    int headerRows = 1;
    // Set once a row has been stored; closeWorkbook saves only a writing workbook that is dirty.
    bool dirty = false;

    // The bound sheet.
    std::string sheet;
    int lastRow = -1;        // 0-based index of the last row with content, -1 when none
    int current = 0;         // 0-based sheet row of the current data row
    // Column (0-based) to text; absent until the first appendRow, and writeText ignores calls
    // while it is absent.
    std::optional<std::map<int, std::string>> pending;   // the row being built
};

namespace {

std::string lower(std::string s)
{
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string trim(const std::string& s)
{
    // Only spaces and tabs are stripped; an all-blank text gives empty.
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

// "key=value;key2="quoted; value";" into lower-case keys and unquoted values.  A value in double
// or single quotes runs to its closing quote and may hold ";"; the quote itself doubled stands for
// one quote.
std::map<std::string, std::string> parsePairs(const std::string& text)
{
    // For example, Extended Properties="Excel 12.0;HDR=Yes;IMEX=2" comes back as one value that
    // holds its semicolons; parsed again, "Excel 12.0" has no "=" before its ";" and is skipped,
    // leaving hdr and imex.
    std::map<std::string, std::string> pairs;
    std::size_t at = 0;
    const auto skipPast = [&text](std::size_t from) {
        const std::size_t semicolon = text.find(';', from);
        return semicolon == std::string::npos ? text.size() : semicolon + 1;
    };
    while (at < text.size()) {
        const std::size_t eq = text.find('=', at);
        const std::size_t semicolon = text.find(';', at);
        // No "=" left: any trailing text is ignored.
        if (eq == std::string::npos) break;
        if (semicolon < eq) {   // a part without "="
            at = semicolon + 1;
            continue;
        }
        const std::string key = lower(trim(text.substr(at, eq - at)));
        at = text.find_first_not_of(" \t", eq + 1);
        if (at == std::string::npos) at = text.size();
        std::string value;
        if (at < text.size() && (text[at] == '"' || text[at] == '\'')) {
            const char quote = text[at++];
            for (; at < text.size(); ++at) {
                if (text[at] != quote) {
                    value += text[at];
                } else if (at + 1 < text.size() && text[at + 1] == quote) {
                    value += quote;
                    ++at;
                } else {
                    ++at;
                    break;
                }
            }
            // Anything between the closing quote and the next ";" is dropped.
            at = skipPast(at);
        } else {
            const std::size_t end = std::min(text.find(';', at), text.size());
            value = trim(text.substr(at, end - at));
            at = end + 1;
        }
        // A key given twice keeps its last value.
        pairs[key] = value;
    }
    return pairs;
}

// A value as the connection text carries it: in double quotes, a quote inside doubled.
std::string quoted(const std::string& value)
{
    // For example, a"b becomes "a""b", which parsePairs turns back into a"b.
    std::string out = "\"";
    for (char c : value) {
        out += c;
        if (c == '"') out += '"';
    }
    return out + '"';
}

Reference<css::sheet::XSpreadsheet> sheetOf(ExcelJob* job)
{
    Reference<css::sheet::XSpreadsheetDocument> doc(job->doc.document(), UNO_QUERY_THROW);
    // The sheet is looked up by name on each call; a name the workbook lacks makes getByName
    // throw.
    Reference<css::sheet::XSpreadsheet> sheet(doc->getSheets()->getByName(toOU(job->sheet)), UNO_QUERY_THROW);
    return sheet;
}

int lastContentRow(const Reference<css::sheet::XSpreadsheet>& sheet)
{
    using namespace css::sheet::CellFlags;
    // Formatting alone does not count, only cells with values, dates, texts or formulas; the
    // result is the largest end row over all their ranges, or -1 on an empty sheet.
    Reference<css::sheet::XCellRangesQuery> query(sheet, UNO_QUERY_THROW);
    Reference<css::sheet::XSheetCellRanges> ranges =
        query->queryContentCells(VALUE | DATETIME | STRING | FORMULA);
    int last = -1;
    for (const auto& address : ranges->getRangeAddresses()) last = std::max(last, static_cast<int>(address.EndRow));
    return last;
}

enum class Kind { Empty, Text, Number, Date, Logical };

struct CellValue {
    Kind kind = Kind::Empty;
    double number = 0;
    OUString text;
};

CellValue readCell(ExcelJob* job, int column, int row)
{
    CellValue v;
    Reference<css::sheet::XSpreadsheet> sheet = sheetOf(job);
    Reference<css::table::XCell> cell = sheet->getCellByPosition(column, row);
    css::table::CellContentType type = cell->getType();
    // An empty cell keeps Kind::Empty and no text.
    if (type == css::table::CellContentType_EMPTY) return v;
    Reference<css::text::XText> text(cell, UNO_QUERY_THROW);
    // The displayed string is kept for every non-empty kind.
    v.text = text->getString();
    bool numeric = type == css::table::CellContentType_VALUE;
    // A formula counts as numeric only when its result is a value; a formula giving text reads as
    // Text.
    if (type == css::table::CellContentType_FORMULA) {
        Reference<css::beans::XPropertySet> props(cell, UNO_QUERY_THROW);
        sal_Int32 result = 0;
        props->getPropertyValue("FormulaResultType2") >>= result;
        numeric = result == css::sheet::FormulaResult::VALUE;
    }
    if (!numeric) {
        v.kind = Kind::Text;
        return v;
    }
    v.number = cell->getValue();
    v.kind = Kind::Number;
    Reference<css::beans::XPropertySet> props(cell, UNO_QUERY_THROW);
    sal_Int32 key = 0;
    props->getPropertyValue("NumberFormat") >>= key;
    Reference<css::util::XNumberFormatsSupplier> supplier(job->doc.document(), UNO_QUERY_THROW);
    Reference<css::beans::XPropertySet> format = supplier->getNumberFormats()->getByKey(key);
    sal_Int16 formatType = 0;
    // An unknown format key leaves the type 0, so the cell stays Number; date or time formats give
    // Date and logical formats give Logical.
    if (format.is()) format->getPropertyValue("Type") >>= formatType;
    if (formatType & (css::util::NumberFormat::DATE | css::util::NumberFormat::TIME))
        v.kind = Kind::Date;
    else if (formatType & css::util::NumberFormat::LOGICAL)
        v.kind = Kind::Logical;
    return v;
}

// A number as its shortest text that reads back the same (at most 15 significant digits), in
// plain notation where 15 digits allow it (100, not 1e+02).
std::string numberText(double value)
{
    char buffer[64];
    // For 100, one and two digits give "1e+02" and are skipped for the "e"; three give "100",
    // which reads back. For 0.1 the first try, "0.1", is taken.
    for (int digits = 1; digits <= 15; ++digits) {
        std::snprintf(buffer, sizeof buffer, "%.*g", digits, value);
        if (digits < 15 && std::strchr(buffer, 'e')) continue;
        if (std::strtod(buffer, nullptr) == value) return buffer;
    }
    // Nothing shorter reads back exactly: 15 digits, scientific notation allowed.
    std::snprintf(buffer, sizeof buffer, "%.15g", value);
    return buffer;
}

} // namespace

std::string excelConnectionText(const std::string& provider, const std::string& path, bool forWriting)
{
    // Any provider but Jet, an empty one included, gives ACE. Reading /a.xls with Jet gives
    // Provider=Microsoft.Jet.OLEDB.4.0;Data Source="/a.xls";Extended Properties="Excel
    // 8.0;HDR=Yes;IMEX=2";.
    const bool jet = provider == kJetProvider;
    return std::string("Provider=") + (jet ? kJetProvider : kAceProvider) + ";Data Source=" + quoted(path) +
           ";Extended Properties=\"" + (jet ? "Excel 8.0" : "Excel 12.0") + ";HDR=Yes;IMEX=" +
           (forWriting ? "0" : "2") + "\";";
}

ExcelTable::ExcelTable() : m_session(&officeSession()) {}
ExcelTable::ExcelTable(OfficeSession& session) : m_session(&session) {}
ExcelTable::~ExcelTable() { closeWorkbook(); }

std::string ExcelTable::providerError() const { return m_error; }

bool ExcelTable::openWorkbook(const std::string& connection)
{
    // Whatever was open is closed first (and saved if written), and the error text of an earlier
    // open is forgotten.
    closeWorkbook();
    m_error.clear();
    auto pairs = parsePairs(connection);
    const std::string provider = lower(pairs["provider"]);
    // A missing or unknown provider fails with an empty error text, which the environment check
    // reads as the provider being absent.
    if (provider != lower(kAceProvider) && provider != lower(kJetProvider)) return false;

    auto job = std::make_unique<ExcelJob>(m_session->impl());
    job->path = pairs["data source"];
    auto extended = parsePairs(pairs["extended properties"]);
    // Only IMEX=0 opens for writing; any other or missing IMEX reads.
    job->writing = trim(extended["imex"]) == "0";
    // Only HDR=No drops the header row; a missing HDR counts as Yes.
    job->headerRows = lower(trim(extended["hdr"])) == "no" ? 0 : 1;

    if (!job->doc.begin()) return false;   // no office engine: the provider is missing
    std::error_code ec;
    // From here on every failure sets an error text naming the path: the provider is there, the
    // file is not usable.
    if (job->path.empty() || !std::filesystem::is_regular_file(job->path, ec)) {
        m_error = "找不到文件“" + job->path + "”。请确认路径和文件名是否正确。";
        return false;
    }
    if (!job->doc.load(job->path, true)) {
        m_error = "无法打开文件“" + job->path + "”：文件无法读取或不是电子表格。";
        return false;
    }
    // Only workbooks: the office would also read any text file as a sheet.
    OUString filter;
    job->doc.perform([&filter, &job] {
        Reference<css::frame::XModel> model(job->doc.document(), UNO_QUERY_THROW);
        for (const auto& arg : model->getArgs())
            if (arg.Name == "FilterName") arg.Value >>= filter;
    }, false);
    // The filter names the office reports for Excel formats, its own Calc formats and Open XML
    // sheets count as workbooks.
    const bool workbookFilter = filter.indexOf("Excel") >= 0 || filter.startsWith("calc8") ||
                                filter.startsWith("calc_") || filter == "Calc Office Open XML" ||
                                filter == "StarOffice XML (Calc)";
    Reference<css::sheet::XSpreadsheetDocument> sheets(job->doc.document(), UNO_QUERY);
    if (!sheets.is() || !workbookFilter) {
        m_error = "文件“" + job->path + "”不是电子表格。";
        return false;
    }
    // Only a workbook that passed every check is kept; after any failure m_job stays empty.
    m_job = std::move(job);
    return true;
}

bool ExcelTable::closeWorkbook()
{
    // Nothing open counts as a successful close.
    if (!m_job) return true;
    bool saved = true;
    // The pending row is dropped before saving, so a row that was never appended is not written.
    closeSheet();
    if (m_job->writing && m_job->dirty) {
        // Written beside the file and renamed over it, so a failed save leaves the old file.
        ExcelJob* job = m_job.get();
        // For example, /d/r.xls is stored as /d/r.xls.saving and renamed to /d/r.xls only when the
        // store succeeded.
        const std::string temporary = job->path + ".saving";
        const OUString url = fileUrl(temporary);
        bool stored = job->doc.perform([job, url] {
            Reference<css::frame::XStorable> storable(job->doc.document(), UNO_QUERY_THROW);
            storable->storeToURL(url, properties({{"FilterName", Any(OUString("MS Excel 97"))},
                                                  {"Overwrite", Any(true)}}));
        }, false);
        std::error_code ec;
        if (stored)
            std::filesystem::rename(temporary, job->path, ec);
        if (!stored || ec) {
            saved = false;
            std::filesystem::remove(temporary, ec);
        }
    }
    m_job->doc.end();
    m_job.reset();
    return saved;
}

bool ExcelTable::openSheet(const std::string& sql)
{
    if (!m_job) return false;
    closeSheet();
    // select * from [Name$]
    const std::string text = trim(sql);
    const std::string low = lower(text);
    size_t from = low.find(" from ");
    if (low.rfind("select", 0) != 0 || from == std::string::npos) return false;
    size_t open = text.find('[', from);
    // The closing "$]" is searched for after "[", so "select * from [补偿$]" binds the sheet 补偿; a
    // name without "$]" fails.
    size_t close = text.find("$]", open == std::string::npos ? from : open);
    if (open == std::string::npos || close == std::string::npos) return false;
    ExcelJob* job = m_job.get();
    job->sheet = text.substr(open + 1, close - open - 1);
    int last = -1;
    // Counting the content rows is also the existence check: when perform fails the sheet stays
    // unbound.
    bool ok = job->doc.perform([job, &last] { last = lastContentRow(sheetOf(job)); }, false);
    if (!ok) {
        job->sheet.clear();
        return false;
    }
    job->lastRow = last;
    // The cursor starts at the first data row: sheet row 1 with HDR=Yes, row 0 with HDR=No.
    job->current = job->headerRows;
    return true;
}

int ExcelTable::rowCount() const
{
    if (!m_job || m_job->sheet.empty()) return 0;
    // Data rows only: with a header row and content down to sheet row 12 (lastRow 11) this gives
    // 11; an empty sheet gives 0.
    return std::max(0, m_job->lastRow + 1 - m_job->headerRows);
}

void ExcelTable::nextRow()
{
    // The cursor may step one past the last row, where reads give empty text or false, and goes no
    // further.
    if (m_job && !m_job->sheet.empty() && m_job->current <= m_job->lastRow) ++m_job->current;
}

void ExcelTable::lastRow()
{
    // Moves only when at least one data row exists, so the header row never becomes current.
    if (m_job && !m_job->sheet.empty() && m_job->lastRow >= m_job->headerRows) m_job->current = m_job->lastRow;
}

std::string ExcelTable::readText(int position)
{
    // Position is the 0-based column; no workbook, no sheet, a negative column or a cursor past
    // the end all give empty text.
    if (!m_job || m_job->sheet.empty() || position < 0 || m_job->current > m_job->lastRow) return {};
    ExcelJob* job = m_job.get();
    CellValue value;
    const int row = job->current;
    if (!job->doc.perform([job, position, row, &value] { value = readCell(job, position, row); }, false)) return {};
    switch (value.kind) {
    case Kind::Empty: return {};
    // Numbers come back as their shortest exact text; dates, logicals and texts come back as the
    // cell shows them.
    case Kind::Number: return numberText(value.number);
    default: return fromOU(value.text);
    }
}

bool ExcelTable::readNumber(int position, double& number)
{
    if (!m_job || m_job->sheet.empty() || position < 0 || m_job->current > m_job->lastRow) return false;
    ExcelJob* job = m_job.get();
    CellValue value;
    const int row = job->current;
    if (!job->doc.perform([job, position, row, &value] { value = readCell(job, position, row); }, false)) return false;
    // Dates and logicals are numeric cells but fail here, as do texts and empty cells.
    if (value.kind != Kind::Number) return false;
    number = value.number;
    return true;
}

void ExcelTable::appendRow()
{
    if (!m_job || m_job->sheet.empty()) return;
    ExcelJob* job = m_job.get();
    // The first call only starts a row; each later call stores the row built before it.
    if (job->pending) {
        // Below all content and never over the header: on an empty sheet with HDR=Yes the first
        // row goes to sheet row 1.
        const int row = std::max(job->lastRow + 1, job->headerRows);
        std::map<int, std::string> cells = std::move(*job->pending);
        job->pending.reset();
        if (!cells.empty()) {
            // The width runs to the highest column written; only columns holding a text are set,
            // and the others are left untouched.
            const int width = cells.rbegin()->first + 1;
            // One call per row: text cells where a text was written, empty cells elsewhere.
            css::uno::Sequence<Any> values(width);
            std::vector<bool> filled(static_cast<size_t>(width), false);
            for (const auto& [column, text] : cells) {
                values.getArray()[column] <<= toOU(text);
                filled[static_cast<size_t>(column)] = true;
            }
            bool ok = job->doc.perform([job, row, values, width] {
                Reference<css::sheet::XSpreadsheet> sheet = sheetOf(job);
                for (sal_Int32 c = 0; c < width; ++c) {
                    OUString text;
                    if (!(values[c] >>= text) || text.isEmpty()) continue;
                    Reference<css::text::XText> cell(sheet->getCellByPosition(c, row), UNO_QUERY_THROW);
                    cell->setString(text);
                }
            }, true);
            if (!ok) return;
            job->dirty = true;
        }
        // A row with no cells still takes its place: lastRow moves, so the next row goes below a
        // blank one.
        job->lastRow = std::max(job->lastRow, row);
        job->current = row;
    }
    job->pending.emplace();
}

void ExcelTable::writeText(int position, const std::string& text)
{
    // Columns 0 to 1023 only, and only once appendRow has started a row.
    if (!m_job || !m_job->pending || position < 0 || position > 1023) return;
    if (text.empty())
        m_job->pending->erase(position);
    else
        (*m_job->pending)[position] = text;
}

void ExcelTable::closeSheet()
{
    if (!m_job) return;
    // Drops the row being built without storing it; the workbook stays open.
    m_job->pending.reset();
    m_job->sheet.clear();
    m_job->lastRow = -1;
    m_job->current = 0;
}

} // namespace ostrel
