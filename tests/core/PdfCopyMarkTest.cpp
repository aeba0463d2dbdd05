// Marked copies of archived PDFs: the footer is really drawn on every page (read back by poppler's
// pdftotext), the copy begins with the archived bytes, and a copy handed back is told apart from
// one changed afterwards, checked against a real local archive.
#include "core/LocalRecordArchive.h"
#include "core/PdfCopyMark.h"
#include "SamplePdf.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

using namespace ostrel;

namespace {

void writeFile(const std::string& path, const std::string& bytes)
{
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before pdftotext reads it.
    std::ofstream(path, std::ios::binary) << bytes;
}

// The text poppler reads off one page of a PDF file.
std::string pageText(const std::string& path, int page)
{
    // The -f and -l options limit the output to one page, -layout keeps the footer on one line so
    // find can match it whole, and "-" sends the text to standard output.
    const std::string command = "pdftotext -q -layout -f " + std::to_string(page) + " -l " + std::to_string(page) +
                                " '" + path + "' -";
    // pclose is the deleter, so the pipe is closed on every return path.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    std::string out;
    // If popen fails, the empty text makes the find checks below fail and print what was read.
    if (!pipe) return out;
    std::array<char, 4096> chunk{};
    while (const std::size_t n = std::fread(chunk.data(), 1, chunk.size(), pipe.get())) out.append(chunk.data(), n);
    return out;
}

// A chained place at position 1234; the footer built from it shows only the leading part of this
// hash.
const ArchivePlace kPlace{true, 1234, "3f2a9c01e4b7a8d2c3d4e5f60718293a4b5c6d7e8f9012345678"};

} // namespace

TEST(PdfCopyMark, EveryPageCarriesTheFooterAndTheCopyBeginsWithTheArchivedBytes)
{
    test::TempFolder dir("copymark");
    const std::string pdf = test::samplePdf();
    const auto copy = markedCopy(pdf, kPlace);
    ASSERT_TRUE(copy);
    // The archived bytes stay as an unchanged prefix, and the mark follows after them.
    EXPECT_EQ(copy->substr(0, pdf.size()), pdf);
    EXPECT_EQ(markedCopy(pdf, kPlace), copy) << "the same archived PDF is always marked the same way";

    const std::string path = dir.path().string() + "/copy.pdf";
    writeFile(path, *copy);
    const std::string footer = "Archive copy - chain position 1234 - chain hash 3f2a9c01e4b7a8d2";
    EXPECT_EQ(copyFooterText(kPlace), footer);
    const std::string first = pageText(path, 1), second = pageText(path, 2);
    EXPECT_NE(first.find("first page text"), std::string::npos) << first;
    EXPECT_NE(first.find(footer), std::string::npos) << first;
    EXPECT_NE(second.find("second page"), std::string::npos) << second;
    EXPECT_NE(second.find("more text"), std::string::npos) << second;
    EXPECT_NE(second.find(footer), std::string::npos) << second;

    const auto mark = readCopyMark(*copy);
    ASSERT_TRUE(mark);
    EXPECT_EQ(mark->place, kPlace);
    // markedLength records where the archived prefix ends, which here is the whole sample.
    EXPECT_EQ(mark->markedLength, pdf.size());
    // The archived PDF on its own carries no mark.
    EXPECT_FALSE(readCopyMark(pdf));
}

TEST(PdfCopyMark, WhatCannotBeExtendedIsLeftUnmarked)
{
    std::string stream = test::samplePdf();
    // A cross-reference stream where the table should be.
    const std::size_t xref = stream.rfind("xref\n0 11");
    // Replacing the xref keyword with an object header leaves a file with a cross-reference stream
    // instead of a classic table, which markedCopy has to refuse.
    stream.replace(xref, 4, "11 0 obj<</Type/XRef>>");
    std::string noPages = test::samplePdf();
    // The catalogue now points its page tree at object 99, which does not exist.
    noPages.replace(noPages.find("/Pages 2 0 R"), 12, "/Pages 99 0 R");
    const std::string whole = test::samplePdf();
    for (const auto& [what, bytes] : std::vector<std::pair<const char*, std::string>>{
             {"no PDF at all", ".pdf of 李小六"},
             {"cut short", whole.substr(0, whole.size() / 2)},
             {"a cross-reference stream", stream},
             {"a page tree that is not there", noPages},
         })
        EXPECT_FALSE(markedCopy(bytes, kPlace)) << what;
}

TEST(PdfCopyMark, ACopyHandedBackIsCheckedAgainstTheArchive)
{
    test::TempFolder dir("copymark");
    LocalRecordArchive archive(dir.path().string(), "key");
    // The same archive class the record tests use, opened with "key" as its password.
    ASSERT_TRUE(archive.open());
    writeFile(dir.path().string() + "/w.doc", "doc");
    writeFile(dir.path().string() + "/w.pdf", test::samplePdf());
    const auto kept = archive.add({"0000001234", "李四", "入院记录", "2026-12-14 09:00:00", "李医生", dir.path().string() + "/w.doc",
                                   dir.path().string() + "/w.pdf"});
    ASSERT_TRUE(kept);
    const auto place = archive.placeOf(*kept);
    ASSERT_TRUE(place);
    // A place taken from the local archive is not chained, and its number is the record's id, here
    // 1.
    EXPECT_FALSE(place->chained);
    EXPECT_EQ(place->number, kept->id);
    const auto copy = markedCopy(test::samplePdf(), *place);
    ASSERT_TRUE(copy);

    const CopyCheck good = checkCopy(archive, *copy);
    EXPECT_TRUE(good.archived) << good.message;
    EXPECT_EQ(good.message, "是存档的副本：住院号 0000001234，李四，入院记录，写于 2026-12-14 09:00:00（本工作站第 1 号）");

    std::string changed = *copy;
    // Changing 5 bytes of page text leaves the mark intact but makes the prefix differ from the
    // archived PDF.
    changed.replace(changed.find("first page text"), 5, "FIRST");
    std::string elsewhere = *copy;
    // An unchained place is written into the mark as "local <number> "; changing it to 9 points
    // the copy at a record the archive does not hold.
    elsewhere.replace(elsewhere.rfind("local 1 "), 8, "local 9 ");
    struct Case {
        const char* what;
        std::string copy;
        const char* message;
    };
    for (const Case& c : std::vector<Case>{
             {"changed after it was handed out", changed, "不是存档的副本：与存档的PDF不同（住院号 0000001234，李四，入院记录，写于 2026-12-14 09:00:00）"},
             {"the archived PDF itself, unmarked", test::samplePdf(), "这份PDF没有病历档案的副本标记，无法核对"},
             {"a record the archive does not hold", elsewhere, "本工作站的病历档案中没有第 9 号病历"},
         }) {
        const CopyCheck check = checkCopy(archive, c.copy);
        EXPECT_FALSE(check.archived) << c.what;
        EXPECT_EQ(check.message, c.message) << c.what;
    }

    // The archived PDF changed on disk: nothing can be vouched for.
    writeFile(dir.path().string() + "/" + kept->pdfFile, test::samplePdf(false));
    const CopyCheck broken = checkCopy(archive, *copy);
    EXPECT_FALSE(broken.archived);
    EXPECT_NE(broken.message.find("存档的PDF已被改动"), std::string::npos) << broken.message;
}
