// Printing a written record on the default printer: the CUPS-PDF queue "PDF", read back with pdftotext.
#include "core/platform/Platform.h"
#include "office/WordDocument.h"

#include "OfficeTestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <set>
#include <thread>

namespace ostrel {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::set<std::string> pdfsIn(const fs::path& folder)
{
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.path().extension() == ".pdf") names.insert(entry.path().string());
    return names;
}

std::string pdfText(const std::string& pdf)
{
    std::string command = "pdftotext -enc UTF-8 '" + pdf + "' - 2>/dev/null";
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
        pclose(pipe);
    }
    return text;
}

TEST(WordDocumentPrint, AWrittenRecordPrintsOnTheDefaultPrinter)
{
    const std::string setup = "bash " + std::string(std::getenv("OSTREL_SOURCE_DIR") ? std::getenv("OSTREL_SOURCE_DIR") : ".") +
                              "/scripts/start-cups >/tmp/gen/startcups.log 2>&1";
    ASSERT_EQ(std::system(setup.c_str()), 0) << "CUPS with the PDF queue";
    ASSERT_EQ(platform().defaultPrinter(), "PDF");
    const fs::path outFolder = fs::path(std::getenv("HOME") ? std::getenv("HOME") : "/root") / "PDF";
    const std::set<std::string> before = pdfsIn(outFolder);

    test::TempFolder folder;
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
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + 90s;
    while (std::chrono::steady_clock::now() < deadline && text.find("欧阳明远") == std::string::npos) {
        for (const std::string& pdf : pdfsIn(outFolder))
            if (!before.count(pdf)) text = pdfText(pdf);
        if (text.find("欧阳明远") == std::string::npos) std::this_thread::sleep_for(200ms);
    }
    EXPECT_NE(text.find("欧阳明远"), std::string::npos) << "PDF text: " << text;
    EXPECT_NE(text.find("Cough"), std::string::npos);
}

} // namespace
} // namespace ostrel
