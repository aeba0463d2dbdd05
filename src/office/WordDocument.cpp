#include "office/WordDocument.h"

#include "core/platform/Platform.h"
#include "office/PdfPrint.h"
#include "office/UnoDocument.h"

#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XEnumeration.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/container/XNameAccess.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/lang/XServiceInfo.hpp>
#include <com/sun/star/style/XStyleFamiliesSupplier.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/table/XTableRows.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/text/XTextDocument.hpp>
#include <com/sun/star/text/XTextTable.hpp>
#include <com/sun/star/text/XTextTableCursor.hpp>

#include <rtl/character.hxx>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

namespace ostrel {

using css::uno::Any;
using css::uno::Reference;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;

struct WordJob {
    explicit WordJob(OfficeSessionImpl& session) : doc(session) {}
    DocumentJob doc;
    std::string activeName;   // the file the active document answers to (opened, or saved as)
};

namespace {

[[noreturn]] void fail(const char* what) { throw css::uno::RuntimeException(OUString::createFromAscii(what)); }

// The tables among the paragraphs of `text`, in order.
std::vector<Reference<css::text::XTextTable>> tablesIn(const Reference<css::text::XText>& text)
{
    std::vector<Reference<css::text::XTextTable>> tables;
    Reference<css::container::XEnumerationAccess> access(text, UNO_QUERY_THROW);
    Reference<css::container::XEnumeration> e = access->createEnumeration();
    while (e->hasMoreElements()) {
        Reference<css::lang::XServiceInfo> info(e->nextElement(), UNO_QUERY);
        if (info.is() && info->supportsService("com.sun.star.text.TextTable"))
            tables.emplace_back(info, UNO_QUERY_THROW);
    }
    return tables;
}

Reference<css::text::XTextTable> bodyTable(const Reference<css::lang::XComponent>& doc, int number)
{
    if (number == 0) number = 1;
    Reference<css::text::XTextDocument> text(doc, UNO_QUERY_THROW);
    auto tables = tablesIn(text->getText());
    if (number < 1 || number > static_cast<int>(tables.size())) fail("no such table");
    return tables[static_cast<size_t>(number - 1)];
}

// Cell names of one row, left to right.  A row's cells are named by their place in the row
// ("A3", "B3", ...), whatever their widths.
std::vector<OUString> rowCells(const Reference<css::text::XTextTable>& table, int row)
{
    std::vector<OUString> names;
    const OUString rowText = OUString::number(row);
    for (const OUString& name : table->getCellNames()) {
        sal_Int32 i = 0;
        while (i < name.getLength() && rtl::isAsciiAlpha(name[i])) ++i;
        if (i == 0 || name.copy(i) != rowText) continue;
        names.push_back(name);
    }
    std::sort(names.begin(), names.end(), [](const OUString& a, const OUString& b) {
        if (a.getLength() != b.getLength()) return a.getLength() < b.getLength();
        return a < b;
    });
    return names;
}

OUString cellName(const Reference<css::text::XTextTable>& table, int row, int column)
{
    auto names = rowCells(table, row);
    if (column < 1 || column > static_cast<int>(names.size())) fail("no such cell");
    return names[static_cast<size_t>(column - 1)];
}

Reference<css::text::XText> cellText(const Reference<css::text::XTextTable>& table, int row, int column)
{
    Reference<css::text::XText> text(table->getCellByName(cellName(table, row, column)), UNO_QUERY_THROW);
    return text;
}

// The header table: the first table in the primary header of the page style of the first paragraph.
Reference<css::text::XTextTable> headerTable(const Reference<css::lang::XComponent>& doc)
{
    Reference<css::text::XTextDocument> textDoc(doc, UNO_QUERY_THROW);
    Reference<css::text::XText> body = textDoc->getText();
    Reference<css::container::XEnumerationAccess> access(body, UNO_QUERY_THROW);
    Reference<css::container::XEnumeration> e = access->createEnumeration();
    if (!e->hasMoreElements()) fail("empty document");
    Reference<css::beans::XPropertySet> first(e->nextElement(), UNO_QUERY_THROW);
    Reference<css::lang::XServiceInfo> info(first, UNO_QUERY_THROW);
    if (info->supportsService("com.sun.star.text.TextTable")) {
        // The first paragraph of the document is in the table's first cell.
        Reference<css::text::XTextTable> table(first, UNO_QUERY_THROW);
        Reference<css::text::XText> cell(table->getCellByName(table->getCellNames()[0]), UNO_QUERY_THROW);
        first.set(cell->createTextCursor(), UNO_QUERY_THROW);
    }
    OUString pageStyle;
    first->getPropertyValue("PageStyleName") >>= pageStyle;

    Reference<css::style::XStyleFamiliesSupplier> families(doc, UNO_QUERY_THROW);
    Reference<css::container::XNameAccess> pageStyles(
        families->getStyleFamilies()->getByName("PageStyles"), UNO_QUERY_THROW);
    Reference<css::beans::XPropertySet> style(pageStyles->getByName(pageStyle), UNO_QUERY_THROW);
    bool headerOn = false;
    style->getPropertyValue("HeaderIsOn") >>= headerOn;
    if (!headerOn) fail("no header");
    Reference<css::text::XText> header(style->getPropertyValue("HeaderText"), UNO_QUERY_THROW);
    auto tables = tablesIn(header);
    if (tables.empty()) fail("no header table");
    return tables.front();
}

void removeFirstParagraph(const Reference<css::text::XText>& text)
{
    Reference<css::container::XEnumerationAccess> access(text, UNO_QUERY_THROW);
    Reference<css::container::XEnumeration> e = access->createEnumeration();
    if (!e->hasMoreElements()) return;
    Reference<css::lang::XComponent> first(e->nextElement(), UNO_QUERY_THROW);
    if (!e->hasMoreElements()) return;   // a cell keeps at least one paragraph
    first->dispose();
}

// Line ends of the program's texts become paragraph ends in the document.
OUString documentText(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
            out += '\r';
        } else if (text[i] == '\n') {
            out += '\r';
        } else {
            out += text[i];
        }
    }
    return toOU(out);
}

std::string programText(const OUString& text)
{
    std::string s = fromOU(text);
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r' || s[i] == '\n') {
            if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
            out += "\r\n";
        } else {
            out += s[i];
        }
    }
    return out;
}

// Renders every page of the job's active document into a PDF file at `path`.
bool storePdf(WordJob& job, const std::string& path)
{
    const OUString url = fileUrl(path);
    return job.doc.perform([&job, url] {
        Reference<css::frame::XStorable> storable(job.doc.document(), UNO_QUERY_THROW);
        storable->storeToURL(url, properties({{"FilterName", Any(OUString("writer_pdf_Export"))},
                                              {"Overwrite", Any(true)}}));
    }, false);
}

// The file-creation mask, read without changing it (umask() would change it for every thread).
mode_t processUmask()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
    return 022;
}

bool samePath(const std::string& a, const std::string& b)
{
    std::error_code ec;
    if (std::filesystem::equivalent(a, b, ec)) return true;
    return std::filesystem::absolute(a).lexically_normal() == std::filesystem::absolute(b).lexically_normal();
}

} // namespace

WordDocument::WordDocument() : m_session(&officeSession()) {}
WordDocument::WordDocument(OfficeSession& session) : m_session(&session) {}

WordDocument::~WordDocument() { quit(); }

bool WordDocument::connect()
{
    if (m_job && m_job->doc.active()) return true;
    auto job = std::make_shared<WordJob>(m_session->impl());
    if (!job->doc.begin()) return false;
    m_job = std::move(job);
    return true;
}

WordApplication WordDocument::application() const { return WordApplication(m_job); }

void WordDocument::quit()
{
    // Ends this job only: the office is private to the program, so no window of the user is
    // touched, and it stays up, warm, for the next job.
    if (!m_job) return;
    m_job->doc.end();
    m_job.reset();
}

bool WordDocument::openDocument(const std::string& path)
{
    if (!m_job) return false;
    if (!m_job->doc.load(path, true)) return false;
    m_job->activeName = path;
    return true;
}

bool WordDocument::closeDocument()
{
    if (!m_job || !m_job->doc.hasDocument()) return false;
    m_job->doc.close();
    m_job->activeName.clear();
    return true;
}

bool WordDocument::saveDocumentAs(const std::string& path)
{
    if (!m_job || !m_job->doc.hasDocument()) return false;
    WordJob* job = m_job.get();
    const OUString url = fileUrl(path);
    bool ok = job->doc.perform([job, url] {
        Reference<css::frame::XStorable> storable(job->doc.document(), UNO_QUERY_THROW);
        storable->storeToURL(url, properties({{"FilterName", Any(OUString("MS Word 97"))},
                                              {"Overwrite", Any(true)}}));
    }, false);
    if (ok) job->activeName = path;
    return ok;
}

bool WordDocument::exportPdf(const std::string& path)
{
    if (!m_job || !m_job->doc.hasDocument()) return false;
    // Rendered beside the target under a temporary name and renamed over it, so a reader never
    // meets half a file and a failed export leaves the previous one.
    const std::filesystem::path target(path);
    std::error_code ec;
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    std::string pattern = (folder / ("." + target.filename().string() + "-XXXXXX")).string();
    const int fd = mkstemp(pattern.data());
    if (fd < 0) return false;
    close(fd);
    // The copy gets the permissions of any new file of this user (the temporary file has 0600).
    bool ok = storePdf(*m_job, pattern) && std::filesystem::file_size(pattern, ec) > 0 && !ec &&
              chmod(pattern.c_str(), 0666 & ~processUmask()) == 0;
    if (ok) {
        std::filesystem::rename(pattern, target, ec);
        ok = !ec;
    }
    if (!ok) std::filesystem::remove(pattern, ec);
    return ok;
}

bool WordDocument::setCellText(const WordApplication& app, int table, int row, int column, const std::string& text)
{
    WordJob* job = app.m_job.get();
    if (!job || !job->doc.hasDocument()) return false;
    const OUString value = documentText(text);
    return job->doc.perform([job, table, row, column, value] {
        cellText(bodyTable(job->doc.document(), table), row, column)->setString(value);
    }, true);
}

bool WordDocument::setHeaderCellText(const WordApplication& app, int row, int column, const std::string& text)
{
    WordJob* job = app.m_job.get();
    if (!job || !job->doc.hasDocument()) return false;
    const OUString value = documentText(text);
    return job->doc.perform([job, row, column, value] {
        cellText(headerTable(job->doc.document()), row, column)->setString(value);
    }, true);
}

std::string WordDocument::getHeaderCellText(const WordApplication& app, int row, int column)
{
    WordJob* job = app.m_job.get();
    if (!job || !job->doc.hasDocument()) return {};
    OUString value;
    job->doc.perform([job, row, column, &value] {
        value = cellText(headerTable(job->doc.document()), row, column)->getString();
    }, false);
    return programText(value);
}

std::string WordDocument::getCellText(const WordApplication& app, int table, int row, int column)
{
    WordJob* job = app.m_job.get();
    if (!job || !job->doc.hasDocument()) return {};
    OUString value;
    job->doc.perform([job, table, row, column, &value] {
        value = cellText(bodyTable(job->doc.document(), table), row, column)->getString();
    }, false);
    return programText(value);
}

bool WordDocument::deleteCell(const WordApplication& app, int table, int row, int column)
{
    WordJob* job = app.m_job.get();
    if (!job || !job->doc.hasDocument()) return false;
    if (column == 0) column = 1;
    return job->doc.perform([job, table, row, column] {
        Reference<css::text::XTextTable> t = bodyTable(job->doc.document(), table);
        auto names = rowCells(t, row);
        const int count = static_cast<int>(names.size());
        if (column < 1 || column > count) fail("no such cell");
        if (count == 1) {
            t->getRows()->removeByIndex(row - 1, 1);
            return;
        }
        // The cell goes and its right neighbour takes its place (its width included); the last
        // cell of a row gives its place to its left neighbour.
        const bool last = column == count;
        const OUString gone = names[static_cast<size_t>(column - 1)];
        const OUString left = last ? names[static_cast<size_t>(column - 2)] : gone;
        const OUString right = last ? gone : names[static_cast<size_t>(column)];
        Reference<css::text::XText>(t->getCellByName(gone), UNO_QUERY_THROW)->setString(OUString());
        Reference<css::text::XTextTableCursor> cursor = t->createCursorByCellName(left);
        cursor->gotoCellByName(right, true);
        cursor->mergeRange();
        Reference<css::text::XText> merged(t->getCellByName(left), UNO_QUERY_THROW);
        Reference<css::container::XEnumerationAccess> access(merged, UNO_QUERY_THROW);
        // The emptied cell leaves an empty paragraph in the merged one: remove it.
        Reference<css::container::XEnumeration> e = access->createEnumeration();
        std::vector<Reference<css::text::XTextRange>> paragraphs;
        while (e->hasMoreElements()) paragraphs.emplace_back(e->nextElement(), UNO_QUERY_THROW);
        if (paragraphs.size() > 1) {
            auto& emptied = last ? paragraphs.back() : paragraphs.front();
            if (emptied->getString().isEmpty()) {
                if (last) {
                    // Join the trailing empty paragraph into the one before it.
                    Reference<css::text::XTextCursor> c = merged->createTextCursorByRange(paragraphs[paragraphs.size() - 2]->getEnd());
                    c->gotoEnd(true);
                    c->setString(OUString());
                } else {
                    removeFirstParagraph(merged);
                }
            }
        }
    }, true);
}

bool WordDocument::printDocument(const WordApplication& app, const std::string& fileName)
{
    WordJob* job = app.m_job.get();
    if (!job) return false;
    const std::string printer = platform().defaultPrinter();
    if (printer.empty()) return false;
    // The active document when it is the file named, else the file itself.
    if (!(job->doc.hasDocument() && samePath(job->activeName, fileName))) {
        if (!openDocument(fileName)) return false;
    }
    // The office renders every page to PDF and the printing system takes the file: the office
    // build of this platform has no printing system of its own.
    std::error_code ec;
    std::string pattern = (std::filesystem::temp_directory_path(ec) / "ostrel-print-XXXXXX.pdf").string();
    const int fd = mkstemps(pattern.data(), 4);
    if (fd < 0) return false;
    close(fd);
    const std::string pdf = pattern;
    bool ok = storePdf(*job, pdf);
    if (ok) ok = printPdfFile(pdf, std::filesystem::path(fileName).stem().string());
    std::filesystem::remove(pdf, ec);
    return ok;
}

} // namespace ostrel
