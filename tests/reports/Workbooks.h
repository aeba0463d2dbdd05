#pragma once
// Workbooks written as the insurance hands them out: Excel 97, made by the office itself.
#include "ReportsTestSupport.h"
#include "office/UnoDocument.h"

#include <com/sun/star/frame/XComponentLoader.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/util/XCloseable.hpp>

#include <variant>

namespace ostrel::test {

// A cell: a text, a number, or empty.
struct Empty {};
using Cell = std::variant<Empty, std::string, double>;
using SheetRows = std::vector<std::vector<Cell>>;

inline std::string xmlEscape(const std::string& s)
{
    std::string out;
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// Has the office read the flat spreadsheet `flat` and store it as an Excel 97 workbook at `path`.
// False when the office could not do it.
inline bool storeAsExcel(OfficeSession& session, const std::string& flat, const std::string& path)
{
    using css::uno::Any;
    using css::uno::Reference;
    using css::uno::UNO_QUERY_THROW;
    if (!session.ensureRunning()) return false;
    const CallResult stored = session.impl().call([&] {
        Reference<css::frame::XComponentLoader> loader(session.impl().desktop(), UNO_QUERY_THROW);
        Reference<css::lang::XComponent> doc =
            loader->loadComponentFromURL(fileUrl(flat), "_blank", 0, properties({{"Hidden", Any(true)}}));
        Reference<css::frame::XStorable>(doc, UNO_QUERY_THROW)
            ->storeToURL(fileUrl(path), properties({{"FilterName", Any(OUString::createFromAscii("MS Excel 97"))}}));
        Reference<css::util::XCloseable>(doc, UNO_QUERY_THROW)->close(true);
    });
    if (stored != CallResult::Ok) return false;
    return readBytes(path).rfind("\xD0\xCF\x11\xE0", 0) == 0;
}

// Writes a one-sheet workbook at `path` (rows from the sheet's first row, the field names) and has
// the office store it as an Excel 97 workbook.  False when the office could not do it.
inline bool writeWorkbook(OfficeSession& session, const std::string& path, const std::string& sheet, const SheetRows& rows)
{
    std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                    "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
                    "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" office:version=\"1.2\" "
                    "office:mimetype=\"application/vnd.oasis.opendocument.spreadsheet\">"
                    "<office:body><office:spreadsheet><table:table table:name=\"" + xmlEscape(sheet) + "\">";
    for (const auto& row : rows) {
        x += "<table:table-row>";
        for (const Cell& cell : row) {
            if (const auto* t = std::get_if<std::string>(&cell)) {
                x += "<table:table-cell office:value-type=\"string\"><text:p>" + xmlEscape(*t) + "</text:p></table:table-cell>";
            } else if (const auto* d = std::get_if<double>(&cell)) {
                char buf[64];
                std::snprintf(buf, sizeof buf, "%.17g", *d);
                x += std::string("<table:table-cell office:value-type=\"float\" office:value=\"") + buf + "\"><text:p>" +
                     buf + "</text:p></table:table-cell>";
            } else {
                x += "<table:table-cell/>";
            }
        }
        x += "</table:table-row>";
    }
    x += "</table:table></office:spreadsheet></office:body></office:document>\n";
    const std::string flat = path + ".fods";
    {
        std::ofstream out(flat, std::ios::binary | std::ios::trunc);
        out << x;
        if (!out) return false;
    }
    // The office reads the flat sheet and stores it as Excel 97.
    const bool stored = storeAsExcel(session, flat, path);
    std::filesystem::remove(flat);
    return stored;
}

} // namespace ostrel::test
