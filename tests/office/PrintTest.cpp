// Printing a written record on the default printer: the CUPS-PDF queue "PDF".  The job is judged
// by the document the queue received and by the PDF the queue made of that very job.
#include "core/platform/Platform.h"
#include "office/WordDocument.h"

#include "OfficeTestSupport.h"
#include "PrintedJobs.h"

#include <cstdlib>
#include <fstream>

namespace ostrel {
namespace {

using namespace std::chrono_literals;

TEST(WordDocumentPrint, AWrittenRecordPrintsOnTheDefaultPrinter)
{
    test::TempFolder folder;
    const char* source = std::getenv("OSTREL_SOURCE_DIR");
    const std::string setup = "bash '" + std::string(source ? source : ".") + "/scripts/start-cups' >'" +
                              folder.file("startcups.log") + "' 2>&1";
    ASSERT_EQ(std::system(setup.c_str()), 0) << "CUPS with the PDF queue";
    ASSERT_EQ(platform().defaultPrinter(), "PDF");
    const int lastJob = test::lastJobId("PDF");

    const std::string record = folder.file("入院记录.doc");
    OfficeSession session(test::installedOffice());
    {
        WordDocument word(session);
        ASSERT_TRUE(word.connect());
        ASSERT_TRUE(word.openDocument(test::templatePath("入院模板.doc")));
        ASSERT_TRUE(word.setHeaderCellText(word.application(), 3, 2, "欧阳明远"));
        ASSERT_TRUE(word.setCellText(word.application(), 1, 6, 2, "咳嗽三天 Cough"));
        ASSERT_TRUE(word.saveDocumentAs(record));
    }
    WordDocument word(session);
    ASSERT_TRUE(word.connect());
    ASSERT_TRUE(word.openDocument(record));
    EXPECT_EQ(word.getHeaderCellText(word.application(), 3, 2), "欧阳明远");
    ASSERT_TRUE(word.printDocument(word.application(), record));
    word.closeDocument();
    word.quit();

    // The queue turns the job into a PDF file a moment later.
    std::string why;
    const auto job = test::waitForPrintedJob("PDF", lastJob, 90s, why);
    ASSERT_TRUE(job) << why;
    const std::string sent = test::pdfTextOfBytes(job->document);
    EXPECT_NE(sent.find("欧阳明远"), std::string::npos) << "document text: " << sent;
    EXPECT_NE(sent.find("Cough"), std::string::npos);
    // The queue's PDF is that document, page for page.
    const std::string received = folder.file("received.pdf");
    std::ofstream(received, std::ios::binary) << job->document;
    EXPECT_EQ(test::pdfPageCount(job->output), test::pdfPageCount(received));
}

} // namespace
} // namespace ostrel
