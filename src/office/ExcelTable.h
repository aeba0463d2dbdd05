#pragma once
// Spreadsheet access for the reports: one workbook and one sheet at a time, on the program's
// office session.  The connection text names the provider, the file (Data Source) and how the
// file is used (Extended Properties: HDR, IMEX); both provider names run on the same engine.
// Reading accepts .xls, .xlsx and .ods whatever the file's extension says; a workbook opened for
// writing (IMEX=0) is saved as Excel 97 (.xls) when it is closed.
//
// With HDR=Yes the sheet's first row holds the field names and is no data row; fields are
// addressed by position, 0 being column A.  Nothing here shows a message.
#include <memory>
#include <string>

namespace ostrel {

class OfficeSession;
struct ExcelJob;

inline constexpr const char* kAceProvider = "Microsoft.ACE.OLEDB.12.0";
inline constexpr const char* kJetProvider = "Microsoft.Jet.OLEDB.4.0";

// The connection text for `path` with `provider` (ACE when empty): IMEX=0 for writing, 2 for reading.
std::string excelConnectionText(const std::string& provider, const std::string& path, bool forWriting);

class ExcelTable {
public:
    ExcelTable();                                 // on the program's session
    explicit ExcelTable(OfficeSession& session);
    ~ExcelTable();                                // closes what is still open, without saving a pending row
    ExcelTable(const ExcelTable&) = delete;
    ExcelTable& operator=(const ExcelTable&) = delete;

    bool openWorkbook(const std::string& connection);
    // The error text of the last failed open: empty when the provider itself is missing (no
    // office engine, or a provider name it does not know), else why the file could not be opened.
    std::string providerError() const;
    // Discards a row still being built; a workbook opened for writing is saved first.  False when
    // that save failed (the file then keeps what it held before); true otherwise.
    bool closeWorkbook();

    // "select * from [Name$]": binds the sheet Name.  False when there is no such sheet.
    bool openSheet(const std::string& sql);
    int rowCount() const;
    void nextRow();
    void lastRow();
    // The cell's text at the current row (empty for an empty cell or past the last row).
    std::string readText(int position);
    // Numeric and currency cells only; anything else fails and leaves `number` unchanged.
    bool readNumber(int position, double& number);
    // Stores the row built before (if any) after the last row and starts a new one.
    void appendRow();
    // Into the row being built; an empty text leaves the cell empty.
    void writeText(int position, const std::string& text);
    void closeSheet();

private:
    std::unique_ptr<ExcelJob> m_job;
    OfficeSession* m_session;
    std::string m_error;
};

} // namespace ostrel
