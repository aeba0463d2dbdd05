#include "record/RecordOutput.h"

#include "core/SettingsFile.h"
#include "office/WordDocument.h"

#include <filesystem>

namespace ostrel {

bool writeRecordDocument(const RecordDocumentPlan& plan)
{
    WordDocument word;
    word.connect();
    word.openDocument(runPath(plan.templateName));
    for (const DocumentCell& cell : plan.cells) {
        const WordApplication app = word.application();
        if (cell.header)
            word.setHeaderCellText(app, cell.row, cell.column, cell.text);
        else
            word.setCellText(app, 1, cell.row, cell.column, cell.text);
    }
    if (plan.removeHistoryRow) {
        // The label cell goes first; the text cell then stands in its place and goes too.
        word.deleteCell(word.application(), 1, 10, 1);
        word.deleteCell(word.application(), 1, 10, 1);
    }
    const std::string output = runPath(plan.outputName);
    const bool saved = word.saveDocumentAs(output);
    // The PDF copy always matches the record beside it: when it cannot be made, an older copy
    // (another patient's, perhaps) is removed rather than left next to the new record.
    const std::string pdf = pdfBeside(output);
    if (!saved || !word.exportPdf(pdf)) {
        std::error_code ec;
        std::filesystem::remove(pdf, ec);
    }
    word.closeDocument();
    word.quit();
    return saved;
}

std::string recordPatientName(const std::string& documentName)
{
    WordDocument word;
    word.connect();
    word.openDocument(runPath(documentName));
    std::string name = word.getHeaderCellText(word.application(), 3, 2);
    word.closeDocument();
    word.quit();
    return name;
}

std::string pdfBeside(const std::string& documentPath)
{
    return std::filesystem::path(documentPath).replace_extension(".pdf").string();
}

bool printRecordDocument(const std::string& documentName) { return printDocumentFile(runPath(documentName)); }

bool printDocumentFile(const std::string& path)
{
    WordDocument word;
    word.connect();
    word.openDocument(path);
    const bool printed = word.printDocument(word.application(), path);
    word.closeDocument();
    word.quit();
    return printed;
}

} // namespace ostrel
