#pragma once
// What a CUPS queue did with a print job, for tests that print to the CUPS-PDF queue.
//
// A printed page is judged by the document the queue received (the PDF the program handed to
// CUPS, fetched back with the CUPS-Get-Document operation) and by the file the CUPS-PDF backend
// made of that very job ("…-job_<id>.pdf" in ~/PDF).  The backend's own PDF is not read for its
// text: it goes through PostScript and Ghostscript, which drop the text layer of some CJK fonts
// (for example the usual Noto CJK fonts), so its text depends on the fonts of the machine.
#include <chrono>
#include <optional>
#include <string>

namespace ostrel::test {

// The highest job id the CUPS server has handed out for `printer` so far (0 when none).
int lastJobId(const std::string& printer);

struct PrintedJob {
    int id = 0;
    std::string document; // bytes of the first document of the job, as the queue received them
    std::string output;   // path of the PDF the CUPS-PDF backend made of the job
};

// Waits for the first job on `printer` newer than `after` to complete and for the backend's PDF
// of it to appear.  Empty, with the reason in `why`, when that does not happen in `timeout`.
std::optional<PrintedJob> waitForPrintedJob(const std::string& printer, int after, std::chrono::seconds timeout,
                                            std::string& why);

// Text of a PDF given as bytes or as a file (pdftotext, UTF-8); empty when it cannot be read.
std::string pdfTextOfBytes(const std::string& pdf);
std::string pdfTextOfFile(const std::string& path);
// Number of pages of a PDF file (pdfinfo); 0 when it cannot be read.
int pdfPageCount(const std::string& path);

} // namespace ostrel::test
