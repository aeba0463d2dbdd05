// Spreadsheets on the real office: the export into the shipped report workbooks, the import of
// compensation lists in the three workbook formats, and the failures the callers rely on.
#include "office/ExcelTable.h"
#include "reports/ReportWorkbooks.h"
#include "office/UnoDocument.h"

#include "OfficeTestSupport.h"

#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/container/XNamed.hpp>
#include <com/sun/star/frame/XComponentLoader.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/lang/Locale.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/table/XCellRange.hpp>
#include <com/sun/star/table/XColumnRowRange.hpp>
#include <com/sun/star/table/XTableColumns.hpp>
#include <com/sun/star/table/XTableRows.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <com/sun/star/util/XMergeable.hpp>
#include <com/sun/star/util/XNumberFormatTypes.hpp>
#include <com/sun/star/util/XNumberFormatsSupplier.hpp>
#include <com/sun/star/util/NumberFormat.hpp>

#include <cmath>
#include <vector>

namespace ostrel {
namespace {

using css::uno::Any;
using css::uno::Reference;
using css::uno::UNO_QUERY_THROW;
using test::TempFolder;

// The 23 headings of the inpatient report, left to right from column A. The export test writes 23
// columns to match and reads back the first and the last of them. The layout test compares them
// with sheet row 3.
const char* const kInpatientHeadings[] = {"序号", "日期", "姓名", "天数", "西药费", "中成药", "床位费", "诊疗费",
                                          "检查费", "治疗费", "护理费", "手术费", "化验费", "材料费", "输血费", "中草药",
                                          "煎药费", "其他费", "总费用", "补偿费用", "医疗帮扶", "自付费用", "发票号"};
// The 8 headings of the outpatient report, compared with the cells of sheet row 3 (row index 2) of
// the outpatient workbook.
const char* const kOutpatientHeadings[] = {"序号", "日期", "病历号", "姓名", "门诊费用", "补偿费用", "自费费用", "发票号"};

// Opens a document directly on the session's office (fixtures and layout checks).
Reference<css::lang::XComponent> load(OfficeSession& session, const std::string& url)
{
    // Stays an empty reference if the lambda never reaches the assignment, so callers assert
    // doc.is() before using it.
    Reference<css::lang::XComponent> doc;
    // Every UNO call goes through the session's call wrapper. Here its result is dropped, and only
    // the returned reference tells the caller whether the load worked.
    session.impl().call([&] {
        Reference<css::frame::XComponentLoader> loader(session.impl().desktop(), UNO_QUERY_THROW);
        // The "_blank" target with Hidden set to true opens the document as a new component
        // without a visible window.
        doc = loader->loadComponentFromURL(toOU(url), "_blank", 0, properties({{"Hidden", Any(true)}}));
    });
    return doc;
}

void closeDoc(OfficeSession& session, const Reference<css::lang::XComponent>& doc)
{
    // Like load, this ignores the result of call, so a failed close raises no error in the test.
    session.impl().call([&] { Reference<css::util::XCloseable>(doc, UNO_QUERY_THROW)->close(true); });
}

// Writes three rows of 23 texts into the shipped inpatient workbook, then reopens the file with
// another provider. The check is that the rows sit right under the headings and that nothing else
// was stored. Example: text(2, 5) is "行2列5", while text(1, 20) and text(r, 19) are empty.
TEST(ExcelTable, ExportAppendsRowsBelowTheHeadingsOfTheReportWorkbook)
{
    TempFolder folder;
    const std::string path = folder.file("住院发票.xls");
    test::writeFile(path, inpatientReportWorkbook());
    OfficeSession session(test::installedOffice());
    auto text = [](int row, int column) {
        // Column 19 of every row and every cell of the middle row's column 20 stay empty.
        if (column == 19 || (row == 1 && column == 20)) return std::string();
        return "行" + std::to_string(row) + "列" + std::to_string(column);
    };
    {
        ExcelTable table(session);
        ASSERT_TRUE(table.openWorkbook(excelConnectionText(kAceProvider, path, true)));
        ASSERT_TRUE(table.openSheet("select * from [Sheet1$]"));
        // Moves to the last existing row first, so the appended rows follow the headings. The
        // read-back below checks this.
        table.lastRow();
        for (int row = 0; row < 3; ++row) {
            table.appendRow();
            for (int column = 0; column < 23; ++column) table.writeText(column, text(row, column));
        }
        table.appendRow();   // stores the last row; the empty one it starts is discarded
        // This text goes into the discarded row, so it must not show up after reopening.
        table.writeText(0, "未存的行");
        // Closes the sheet before the workbook, and the table is destroyed at the end of the block
        // before the file is read again.
        table.closeSheet();
        table.closeWorkbook();
    }
    // The first four bytes of the saved file must equal a fixed signature. This shows the export
    // kept the workbook's binary format.
    EXPECT_EQ(test::readFile(path).substr(0, 4), std::string("\xD0\xCF\x11\xE0", 4)) << "saved as Excel 97";

    ExcelTable table(session);
    // The read-back uses the other provider and a false flag, so the stored rows must be readable
    // independently of the connection that wrote them.
    ASSERT_TRUE(table.openWorkbook(excelConnectionText(kJetProvider, path, false)));
    ASSERT_TRUE(table.openSheet("select * from [Sheet1$]"));
    // Sheet row 1 serves as field names, so the data starts at sheet row 2. That gives the title's
    // second row, the headings and the three rows: 5. If the discarded row had been stored, the
    // count would be 6.
    EXPECT_EQ(table.rowCount(), 5) << "sheet rows 2 to 6: the title's second row, the headings, 3 rows";
    // The table starts on the title's second row, so one step reaches the headings.
    table.nextRow();
    EXPECT_EQ(table.readText(0), "序号");
    EXPECT_EQ(table.readText(22), "发票号");
    for (int row = 0; row < 3; ++row) {
        table.nextRow();
        for (int column = 0; column < 23; ++column)
            EXPECT_EQ(table.readText(column), text(row, column)) << row << "," << column;
        // readNumber must fail on the empty column 19 and leave the output untouched. The -1
        // sentinel shows whether it was written.
        double number = -1;
        EXPECT_FALSE(table.readNumber(19, number));
        EXPECT_EQ(number, -1);
    }
    // One step past the three rows must read an empty text, which confirms that "未存的行" was never
    // stored.
    table.nextRow();
    EXPECT_EQ(table.readText(0), "") << "nothing below the appended rows";
}

// Loads each shipped report workbook directly and checks it: its three sheet names, the merged
// title, the heading row, the heights of the first three rows, and column widths relative to
// column B.
TEST(ExcelTable, ReportWorkbooksHoldTheirTitlesHeadingsAndLayout)
{
    struct Case {
        std::string_view bytes;
        const char* title;
        const char* mergedRange;
        std::vector<std::string> headings;
        // Listed widths are in characters. Entries of 0 are skipped by the width comparison.
        std::vector<double> widths;   // characters, 0 for the standard width
    };
    const Case cases[] = {
        {inpatientReportWorkbook(), "XX院农合病人住院明细表XXXX年XX月", "A1:W2",
         {std::begin(kInpatientHeadings), std::end(kInpatientHeadings)},
         {5.125, 5.125, 0, 5.25, 8.125, 8.125, 8.125, 8.125, 8.125, 8.125, 8.125, 8.125, 8.125, 8.125, 8.125,
          8.125, 8.125, 8.125, 8.125, 8.625, 8.5, 8.5, 0}},
        {outpatientReportWorkbook(), "XX院门诊病人明细表XXXX年XX月", "A1:H2",
         {std::begin(kOutpatientHeadings), std::end(kOutpatientHeadings)},
         {5.5, 6.875, 12.875, 10.125, 9.375, 9.125, 9.875, 17}},
    };
    TempFolder folder;
    OfficeSession session(test::installedOffice());
    // load talks to the desktop directly, so the office must already be running.
    ASSERT_TRUE(session.ensureRunning());
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.title);
        // Each case overwrites the same file.
        const std::string path = folder.file("report.xls");
        test::writeFile(path, tc.bytes);
        Reference<css::lang::XComponent> doc = load(session, fromOU(fileUrl(path)));
        ASSERT_TRUE(doc.is());
        std::vector<std::string> names;
        std::string title, merged;
        std::vector<std::string> headings;
        std::vector<double> heights, widths;
        // All UNO reads happen inside one call and are copied into plain strings and numbers, so
        // the checks below run after the document is closed.
        ASSERT_EQ(session.impl().call([&] {
            Reference<css::sheet::XSpreadsheetDocument> book(doc, UNO_QUERY_THROW);
            for (const OUString& n : book->getSheets()->getElementNames()) names.push_back(fromOU(n));
            Reference<css::sheet::XSpreadsheet> sheet(book->getSheets()->getByName("Sheet1"), UNO_QUERY_THROW);
            title = fromOU(Reference<css::text::XText>(sheet->getCellByPosition(0, 0), UNO_QUERY_THROW)->getString());
            Reference<css::util::XMergeable> range(sheet->getCellRangeByName(toOU(tc.mergedRange)), UNO_QUERY_THROW);
            // Records the range only if the whole range reports itself merged, so a partial merge
            // compares as empty.
            merged = range->getIsMerged() ? tc.mergedRange : "";
            // Headings come from row index 2, the row under the two-row merged title.
            for (size_t c = 0; c < tc.headings.size(); ++c)
                headings.push_back(fromOU(Reference<css::text::XText>(
                    sheet->getCellByPosition(static_cast<sal_Int32>(c), 2), UNO_QUERY_THROW)->getString()));
            Reference<css::table::XColumnRowRange> colRow(sheet, UNO_QUERY_THROW);
            for (sal_Int32 r = 0; r < 3; ++r) {
                sal_Int32 h = 0;
                Reference<css::beans::XPropertySet>(colRow->getRows()->getByIndex(r), UNO_QUERY_THROW)
                    ->getPropertyValue("Height") >>= h;
                // Height is in 1/100 mm, with 2540 per inch and 72 points per inch. For example, a
                // height of 688 gives 688 / 2540 × 72 ≈ 19.5 points.
                heights.push_back(h / 2540.0 * 72.0);   // 1/100 mm to points
            }
            for (size_t c = 0; c < tc.widths.size(); ++c) {
                sal_Int32 w = 0;
                Reference<css::beans::XPropertySet>(colRow->getColumns()->getByIndex(static_cast<sal_Int32>(c)), UNO_QUERY_THROW)
                    ->getPropertyValue("Width") >>= w;
                // Widths stay in 1/100 mm. Only their ratios are compared.
                widths.push_back(w);
            }
        }), CallResult::Ok);
        closeDoc(session, doc);
        EXPECT_EQ(names, (std::vector<std::string>{"Sheet1", "Sheet2", "Sheet3"}));
        EXPECT_EQ(title, tc.title);
        EXPECT_EQ(merged, tc.mergedRange);
        EXPECT_EQ(headings, tc.headings);
        // Both workbooks share these row heights, checked to 0.1 point.
        const double expectedHeights[] = {15.75, 19.5, 14.25};
        for (int r = 0; r < 3; ++r) EXPECT_NEAR(heights[static_cast<size_t>(r)], expectedHeights[r], 0.1) << "row " << r + 1;
        // Widths in characters relate to each other as listed: compare against column B.
        const double unit = widths[1] / tc.widths[1];
        for (size_t c = 0; c < tc.widths.size(); ++c) {
            // A width of 0 marks a standard-width column, which is not checked.
            if (tc.widths[c] > 0) {
                EXPECT_NEAR(widths[c] / unit, tc.widths[c], 0.08) << "column " << c;
            }
        }
    }
}

// A compensation list: field names, a title row, then patients.
struct ImportFixture {
    // Creates a new Calc document, fills the first sheet, stores a copy under the given filter
    // name, and closes the document. The import test calls it once per file format.
    static void build(OfficeSession& session, const std::string& path, const char* filter)
    {
        Reference<css::lang::XComponent> doc = load(session, "private:factory/scalc");
        ASSERT_TRUE(doc.is());
        ASSERT_EQ(session.impl().call([&] {
            Reference<css::sheet::XSpreadsheetDocument> book(doc, UNO_QUERY_THROW);
            Reference<css::container::XIndexAccess> sheets(book->getSheets(), UNO_QUERY_THROW);
            Reference<css::sheet::XSpreadsheet> sheet(sheets->getByIndex(0), UNO_QUERY_THROW);
            // The import opens the sheet by this name as "[补偿表$]", and it expects "[Sheet1$]" to
            // fail.
            Reference<css::container::XNamed>(sheet, UNO_QUERY_THROW)->setName(toOU("补偿表"));
            auto setText = [&](int c, int r, const char* t) {
                Reference<css::text::XText>(sheet->getCellByPosition(c, r), UNO_QUERY_THROW)->setString(toOU(t));
            };
            auto setNumber = [&](int c, int r, double v) { sheet->getCellByPosition(c, r)->setValue(v); };
            const char* fields[] = {"姓名", "总费用", "补偿", "备注", "日期", "合计"};
            for (int c = 0; c < 6; ++c) setText(c, 0, fields[c]);
            // The title row is the first data row, because row 0 holds the field names.
            setText(0, 1, "二〇二六年十一月补偿明细");
            setText(0, 2, "张三");
            setNumber(1, 2, 1234.5);
            setNumber(2, 2, 833.3);
            // Stored as text, so readNumber must refuse it even though it looks like a number.
            setText(3, 2, "12");
            // A date serial. With the date format applied below, the import must not report it as
            // a number.
            setNumber(4, 2, 46023);   // 2026-01-01
            // Evaluates to 1234.5 − 833.3 = 401.2, which the import reads as text "401.2" and as a
            // number.
            sheet->getCellByPosition(5, 2)->setFormula("=B3-C3");
            setText(0, 3, "李四");
            // The second patient has only a name and a total. The round 100 must read back as
            // "100".
            setNumber(1, 3, 100);
            // Currency and date formats.
            Reference<css::util::XNumberFormatsSupplier> supplier(doc, UNO_QUERY_THROW);
            css::lang::Locale china("zh", "CN", "");
            Reference<css::util::XNumberFormatTypes> types(supplier->getNumberFormats(), UNO_QUERY_THROW);
            // Standard format keys for the zh-CN locale. Currency goes on C3 and the date format
            // on E3.
            sal_Int32 currency = types->getStandardFormat(css::util::NumberFormat::CURRENCY, china);
            sal_Int32 date = types->getStandardFormat(css::util::NumberFormat::DATE, china);
            Reference<css::beans::XPropertySet>(sheet->getCellByPosition(2, 2), UNO_QUERY_THROW)
                ->setPropertyValue("NumberFormat", Any(currency));
            Reference<css::beans::XPropertySet>(sheet->getCellByPosition(4, 2), UNO_QUERY_THROW)
                ->setPropertyValue("NumberFormat", Any(date));
            // storeToURL writes a copy in the requested format without changing the document's own
            // location.
            Reference<css::frame::XStorable>(doc, UNO_QUERY_THROW)
                ->storeToURL(fileUrl(path), properties({{"FilterName", Any(OUString::createFromAscii(filter))}}));
        }), CallResult::Ok);
        closeDoc(session, doc);
    }
};

// Builds the same compensation list in three formats, each under a .xls name. It then checks
// through ACE that sheet lookup, the row count, texts, numbers and the end row behave identically.
TEST(ExcelTable, ImportReadsTextsAndNumbersWhateverTheFileFormat)
{
    struct Format {
        const char* filter;
        const char* name;   // the extension says .xls for every format
    };
    const Format formats[] = {
        {"MS Excel 97", "补偿97.xls"}, {"Calc MS Excel 2007 XML", "补偿2007.xls"}, {"calc8", "补偿ods.xls"}};
    struct Read {
        int position;
        const char* text;
        bool numeric;
        double number;
    };
    // Sheet row 3 (the first patient).
    const Read reads[] = {
        {0, "张三", false, 0},     {1, "1234.5", true, 1234.5}, {2, nullptr, true, 833.3},   // currency
        {3, "12", false, 0},       {4, nullptr, false, 0},      // a date is no number
        {5, "401.2", true, 401.2}, {6, "", false, 0},           // empty cell
    };
    TempFolder folder;
    OfficeSession session(test::installedOffice());
    ASSERT_TRUE(session.ensureRunning());
    for (const auto& format : formats) {
        SCOPED_TRACE(format.filter);
        const std::string path = folder.file(format.name);
        ImportFixture::build(session, path, format.filter);
        ExcelTable table(session);
        ASSERT_TRUE(table.openWorkbook(excelConnectionText(kAceProvider, path, false)));
        EXPECT_FALSE(table.openSheet("select * from [Sheet1$]")) << "no such sheet";
        ASSERT_TRUE(table.openSheet("select * from [补偿表$]"));
        EXPECT_EQ(table.rowCount(), 3) << "title row and two patients; the field names are no data";
        // After openSheet, the table sits on the title row.
        EXPECT_EQ(table.readText(0), "二〇二六年十一月补偿明细");
        table.nextRow();
        for (const Read& r : reads) {
            SCOPED_TRACE(r.position);
            if (r.text) {
                EXPECT_EQ(table.readText(r.position), r.text);
            }
            // The -7 sentinel must survive every failed readNumber.
            double number = -7;
            EXPECT_EQ(table.readNumber(r.position, number), r.numeric);
            if (r.numeric) {
                EXPECT_NEAR(number, r.number, 1e-9);
            } else {
                EXPECT_EQ(number, -7) << "left unchanged";
            }
        }
        // lastRow moves to the second patient, the final row of data.
        table.lastRow();
        EXPECT_EQ(table.readText(0), "李四");
        EXPECT_EQ(table.readText(1), "100") << "a round number reads as the sheet shows it, not as 1e+02";
        table.closeSheet();
        table.closeWorkbook();
    }
}

// A missing file and an unreadable file must fail to open with an empty providerError. Only an
// unknown provider must set it. In every case, a sheet must not open afterwards.
TEST(ExcelTable, OpenFailuresTellAMissingProviderFromAnUnreadableFile)
{
    TempFolder folder;
    // Twenty bytes that no provider can read as a workbook.
    test::writeFile(folder.file("不是表格.xls"), std::string("\x01\x02 not a workbook \xff\xfe", 20));
    test::writeFile(folder.file("报表.xls"), outpatientReportWorkbook());
    struct Case {
        std::string connection;
        bool providerMissing;
    };
    const Case cases[] = {
        {excelConnectionText(kAceProvider, folder.file("没有这个文件.xls"), false), false},
        {excelConnectionText(kJetProvider, folder.file("不是表格.xls"), false), false},
        {"Provider=Microsoft.Unknown.OLEDB.1.0;Data Source=" + folder.file("报表.xls") + ";", true},
    };
    OfficeSession session(test::installedOffice());
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.connection);
        ExcelTable table(session);
        EXPECT_FALSE(table.openWorkbook(tc.connection));
        // Only the unknown-provider case expects a non-empty providerError.
        EXPECT_EQ(table.providerError().empty(), tc.providerMissing);
        // A failed openWorkbook must leave openSheet failing as well.
        EXPECT_FALSE(table.openSheet("select * from [Sheet1$]"));
    }
}

} // namespace
} // namespace ostrel
