// Record documents on the real office: the shipped templates are filled, cells deleted, saved as
// Word 97 and read back by a fresh office.
#include "office/WordDocument.h"

#include "OfficeTestSupport.h"

#include <vector>

namespace ostrel {
namespace {

using test::TempFolder;
using test::templatePath;

// A 1-based row and column of a table, as setCellText and getCellText take them.
struct Cell {
    int row, column;
};

// Body cells of table 1 of the admission template that the test fills; the two row 10 cells are
// dropped later when dropRow10 is set.
const std::vector<Cell> kAdmissionBody = {
    {1, 2}, {1, 4}, {2, 2}, {2, 4}, {3, 2}, {3, 4}, {4, 2}, {4, 4}, {5, 2}, {5, 4}, {6, 2}, {7, 2}, {8, 2},
    {9, 2}, {10, 1}, {10, 2}, {11, 2}, {13, 1}, {13, 2}, {13, 3}, {13, 4}, {14, 1}, {16, 2}, {17, 3}, {18, 4}};
const std::vector<Cell> kDischargeBody = {
    {1, 2}, {1, 4}, {2, 2}, {2, 4}, {3, 2}, {3, 4}, {4, 2}, {5, 2}, {6, 2}, {7, 2}, {8, 2}, {9, 2}, {10, 4}};
// Cells of the page header table, written with setHeaderCellText, which takes no table number.
const std::vector<Cell> kHeader = {{1, 2}, {3, 2}, {3, 4}, {3, 6}, {3, 8}, {3, 10}};

// Row 7 carries two paragraphs, as the record boxes do.
std::string valueFor(const char* where, Cell c)
{
    // The value names its own place, e.g. "正文" with cell {3, 4} gives "正文值3-4", so a write that
    // lands in the wrong cell shows up on readback.
    std::string value = std::string(where) + "值" + std::to_string(c.row) + "-" + std::to_string(c.column);
    if (c.row == 7) value += "\r\n第二段";
    return value;
}

struct TemplateCase {
    const char* file;
    const std::vector<Cell>* body;
    bool dropRow10;   // the admission record without a menstrual and marital history
    const char* familyLabel;   // label of the row that follows row 10
};

TEST(WordDocument, FillsEveryTemplateCellSavesAndReadsBackInAFreshOffice)
{
    const TemplateCase cases[] = {
        {"入院模板.doc", &kAdmissionBody, true, "家族史："},
        {"出院模板.doc", &kDischargeBody, false, nullptr},
    };
    TempFolder folder;
    // The same output name serves both the writing half and the reading half.
    auto output = [&](const TemplateCase& tc) { return folder.file(std::string("写好的") + tc.file); };
    {
        // This session is destroyed at the end of the block, before the second session is made, so
        // the readback runs against a separate session.
        OfficeSession session(test::installedOffice());
        for (const auto& tc : cases) {
            SCOPED_TRACE(tc.file);
            WordDocument word(session);
            ASSERT_TRUE(word.connect());
            ASSERT_TRUE(word.openDocument(templatePath(tc.file)));
            for (Cell c : *tc.body) {
                WordApplication app = word.application();
                EXPECT_TRUE(word.setCellText(app, 1, c.row, c.column, valueFor("正文", c))) << c.row << "," << c.column;
            }
            for (Cell c : kHeader) {
                WordApplication app = word.application();
                EXPECT_TRUE(word.setHeaderCellText(app, c.row, c.column, valueFor("页眉", c)));
            }
            if (tc.dropRow10) {
                WordApplication app = word.application();
                // Row 10 has two cells; each delete of column 1 shifts the rest left, so two
                // deletes empty the row and row 11 moves up to row 10.
                EXPECT_TRUE(word.deleteCell(app, 1, 10, 1));
                EXPECT_TRUE(word.deleteCell(app, 1, 10, 1));
            }
            // Read back before saving, so a header write that went astray fails here and not only
            // after the reload.
            EXPECT_EQ(word.getHeaderCellText(word.application(), 3, 2), valueFor("页眉", {3, 2}));
            ASSERT_TRUE(word.saveDocumentAs(output(tc)));
            EXPECT_TRUE(word.closeDocument());
            word.quit();
            // Word 97 documents are OLE compound files.
            EXPECT_EQ(test::readFile(output(tc)).substr(0, 4), std::string("\xD0\xCF\x11\xE0", 4));
        }
    }
    OfficeSession fresh(test::installedOffice());
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.file);
        WordDocument word(fresh);
        ASSERT_TRUE(word.connect());
        ASSERT_TRUE(word.openDocument(output(tc)));
        WordApplication app = word.application();
        for (Cell c : *tc.body) {
            if (tc.dropRow10 && c.row == 10) continue;
            // With row 10 gone, later rows read one higher: cell {11, 2} is read at row 10, {13,
            // 1} at row 12.
            const int row = tc.dropRow10 && c.row > 10 ? c.row - 1 : c.row;
            EXPECT_EQ(word.getCellText(app, 1, row, c.column), valueFor("正文", c)) << c.row << "," << c.column;
        }
        for (Cell c : kHeader) EXPECT_EQ(word.getHeaderCellText(app, c.row, c.column), valueFor("页眉", c));
        // Fixed labels of the template stay.
        EXPECT_EQ(word.getCellText(app, 1, 1, 1), "姓名：");
        EXPECT_EQ(word.getHeaderCellText(app, 3, 1), "姓名：");
        if (tc.familyLabel) {
            // After the drop, row 10 holds what was row 11, the family history row.
            EXPECT_EQ(word.getCellText(app, 1, 10, 1), tc.familyLabel);
        }
    }
}

TEST(WordDocument, DeletingACellMovesTheRestOfTheRowLeft)
{
    struct Case {
        const char* what;
        int table, row, column;      // as passed to deleteCell
        int cells;                   // cells of the row before (filled with c1, c2, ...)
        std::vector<std::string> after;
    };
    const Case cases[] = {
        {"middle cell", 1, 1, 2, 4, {"c1", "c3", "c4"}},
        {"last cell", 1, 2, 4, 4, {"c1", "c2", "c3"}},
        {"table 0 and column 0 mean 1", 0, 6, 0, 2, {"c2"}},
    };
    OfficeSession session(test::installedOffice());
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.what);
        WordDocument word(session);
        ASSERT_TRUE(word.connect());
        ASSERT_TRUE(word.openDocument(templatePath("入院模板.doc")));
        WordApplication app = word.application();
        const int row = tc.row;
        // Cells are always written to table 1, so the case passing table 0 and column 0 shows that
        // both are read as 1.
        for (int c = 1; c <= tc.cells; ++c) ASSERT_TRUE(word.setCellText(app, 1, row, c, "c" + std::to_string(c)));
        ASSERT_TRUE(word.deleteCell(app, tc.table, row, tc.column));
        for (size_t i = 0; i < tc.after.size(); ++i)
            EXPECT_EQ(word.getCellText(app, 1, row, static_cast<int>(i) + 1), tc.after[i]);
        // A write one column past the new end must fail, which proves the cell was removed and not
        // merely blanked.
        EXPECT_FALSE(word.setCellText(app, 1, row, static_cast<int>(tc.after.size()) + 1, "x")) << "cell still there";
        word.quit();
    }

    WordDocument word(session);
    ASSERT_TRUE(word.connect());
    ASSERT_TRUE(word.openDocument(templatePath("入院模板.doc")));
    WordApplication app = word.application();
    // The only cell of a row: the row goes and the next one moves up.
    const std::string below = word.getCellText(app, 1, 15, 1);
    ASSERT_FALSE(below.empty());
    EXPECT_TRUE(word.deleteCell(app, 1, 14, 1));
    EXPECT_EQ(word.getCellText(app, 1, 14, 1), below);
    // Cells and tables that do not exist change nothing.
    EXPECT_FALSE(word.deleteCell(app, 1, 1, 5));
    EXPECT_FALSE(word.deleteCell(app, 2, 1, 1));
    // Column 3 of row 1 still holds its template label, so neither failed delete shifted any cell.
    EXPECT_EQ(word.getCellText(app, 1, 1, 3), "性别：");
}

TEST(WordDocument, AMissingTemplateLeavesEveryStepWithoutEffect)
{
    TempFolder folder;
    OfficeSession session(test::installedOffice());
    WordDocument word(session);
    ASSERT_TRUE(word.connect());
    // The folder is new and empty, so this template cannot exist.
    EXPECT_FALSE(word.openDocument(folder.file("没有这个模板.doc")));
    WordApplication app = word.application();
    EXPECT_FALSE(word.setCellText(app, 1, 1, 2, "张三"));
    EXPECT_FALSE(word.setHeaderCellText(app, 3, 2, "张三"));
    EXPECT_EQ(word.getHeaderCellText(app, 3, 2), "");
    EXPECT_FALSE(word.saveDocumentAs(folder.file("入院记录.doc")));
    // A failed save leaves no file behind.
    EXPECT_FALSE(std::filesystem::exists(folder.file("入院记录.doc")));
    EXPECT_FALSE(word.closeDocument());
    word.quit();
    // The session serves the next job as usual.
    WordDocument next(session);
    ASSERT_TRUE(next.connect());
    EXPECT_TRUE(next.openDocument(templatePath("出院模板.doc")));
}

} // namespace
} // namespace ostrel
