#pragma once
// The word-processor automation used for the record documents, on the program's office session.
// An instance serves one job: connect, open a document, fill, delete or read cells, save or print,
// close, quit.  The cell, print and read operations act on the application handle passed to them
// (take it from application() of the same instance).  Rows, columns and table numbers count from
// 1; a table number of 0 means 1.  Nothing here shows a message: a step that cannot be done has
// no effect and reports false, and the job runs on.
#include <memory>
#include <string>

namespace ostrel {

class OfficeSession;
struct WordJob;

// A reference to the application object held by a WordDocument; empty before connect succeeded.
class WordApplication {
public:
    WordApplication() = default;
    bool isNull() const { return !m_job; }

private:
    friend class WordDocument;
    explicit WordApplication(std::shared_ptr<WordJob> job) : m_job(std::move(job)) {}
    std::shared_ptr<WordJob> m_job;
};

class WordDocument {
public:
    WordDocument();                               // on the program's session
    explicit WordDocument(OfficeSession& session);
    ~WordDocument();                              // closes a document left open, ends the job
    WordDocument(const WordDocument&) = delete;
    WordDocument& operator=(const WordDocument&) = delete;

    // Takes the office for this job, starting it when needed; true when it can be used.
    bool connect();
    WordApplication application() const;
    void quit();

    // Opens the document at `path` as the active document.
    bool openDocument(const std::string& path);
    // Closes the active document without saving it.
    bool closeDocument();
    // Writes the active document to `path` as Word 97 (.doc), replacing any file there.
    bool saveDocumentAs(const std::string& path);
    // Writes every page of the active document to `path` as PDF, replacing any file there only
    // once the new one is complete.
    bool exportPdf(const std::string& path);

    // Body table `table` counts the tables of the body in document order (header tables excluded).
    bool setCellText(const WordApplication& app, int table, int row, int column, const std::string& text);
    // The header table is the first table in the primary header of the page style that the
    // document's first paragraph uses.
    bool setHeaderCellText(const WordApplication& app, int row, int column, const std::string& text);
    std::string getHeaderCellText(const WordApplication& app, int row, int column);
    // The text of a body cell (line ends as "\r\n"); empty when there is no such cell.
    std::string getCellText(const WordApplication& app, int table, int row, int column);
    // Removes the cell; the cells right of it move left and a row left without cells goes away.
    bool deleteCell(const WordApplication& app, int table, int row, int column);
    // Prints the whole document `fileName` (all pages) on the current default printer; true when
    // the printing system took the job.
    bool printDocument(const WordApplication& app, const std::string& fileName);

private:
    std::shared_ptr<WordJob> m_job;
    OfficeSession* m_session;
};

} // namespace ostrel
