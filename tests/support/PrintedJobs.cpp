/*
 * Reads back what a CUPS queue did with a print job. A test takes lastJobId before printing, then
 * waitForPrintedJob polls the server until the next newer job completes and the CUPS-PDF backend's
 * file for it has a page count. It then fetches the job's first document back from the server. PDF
 * text and page counts come from the pdftotext and pdfinfo commands, run through the shell.
 */
#include "PrintedJobs.h"

#include <cups/cups.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <thread>

namespace ostrel::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Standard output of a command run through the shell; each argument is single-quoted.
std::string commandOutput(std::initializer_list<std::string> words)
{
    // Each word is single-quoted, and an inner quote becomes '\'' (close, escaped quote, reopen),
    // so "it's" is passed as 'it'\''s'.
    std::string line;
    for (const std::string& word : words) {
        line += " '";
        for (char c : word) line += c == '\'' ? std::string("'\\''") : std::string(1, c);
        line += "'";
    }
    // Errors are discarded, so only standard output is returned; the command's exit status is
    // never looked at.
    line += " 2>/dev/null";
    std::string out;
    // When popen fails, the result is an empty string, the same as for a command that prints
    // nothing.
    if (FILE* pipe = popen(line.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

// State of job `id` (0 when the server does not know it).
ipp_jstate_t jobState(const std::string& printer, int id)
{
    cups_job_t* jobs = nullptr;
    // Owner filter 0 and CUPS_WHICHJOBS_ALL list every user's jobs, finished ones included.
    const int count = cupsGetJobs(&jobs, printer.c_str(), 0, CUPS_WHICHJOBS_ALL);
    // No IPP job state is 0, so it stands for a job not found.
    ipp_jstate_t state = ipp_jstate_t(0);
    for (int i = 0; i < count; ++i)
        if (jobs[i].id == id) state = jobs[i].state;
    cupsFreeJobs(count, jobs);
    return state;
}

// The first document of job `id`, through CUPS-Get-Document (the server keeps job files after
// printing unless told otherwise).
std::string jobDocument(int id)
{
    std::string path = (fs::temp_directory_path() / "ostrel-job-XXXXXX").string();
    // mkstemp rewrites the XXXXXX in place, so `path` then names the file actually made.
    const int fd = mkstemp(path.data());
    if (fd < 0) return {};
    ipp_t* request = ippNewRequest(IPP_OP_CUPS_GET_DOCUMENT);
    const std::string uri = "ipp://localhost/jobs/" + std::to_string(id);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.c_str());
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "document-number", 1);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    // The response's document data is written into `fd`; -1 means there is no request body to
    // send.
    ipp_t* response = cupsDoIORequest(CUPS_HTTP_DEFAULT, request, "/", -1, fd);
    // Any status up to successful-ok-conflicting counts as success.
    const bool ok = response && ippGetStatusCode(response) <= IPP_STATUS_OK_CONFLICTING;
    ippDelete(response);
    close(fd);
    std::string bytes;
    if (ok) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        bytes = s.str();
    }
    // The temporary file is removed whether or not the document came back.
    fs::remove(path);
    return bytes;
}

// The backend's PDF of job `id`: with the queue's "Label" option at its default, the file name
// ends with "-job_<id>.pdf".
std::string backendOutput(int id)
{
    const char* home = std::getenv("HOME");
    const fs::path folder = fs::path(home ? home : "/root") / "PDF";
    const std::string suffix = "-job_" + std::to_string(id) + ".pdf";
    std::error_code ec;
    // The error_code overload turns a missing folder into an empty loop instead of an exception.
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        // The leading dash keeps ids apart: "x-job_11.pdf" does not end with "-job_1.pdf".
        if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            return entry.path().string();
    }
    return {};
}

} // namespace

int lastJobId(const std::string& printer)
{
    cups_job_t* jobs = nullptr;
    const int count = cupsGetJobs(&jobs, printer.c_str(), 0, CUPS_WHICHJOBS_ALL);
    int last = 0;
    // An empty queue, or a failed query that lists nothing, leaves 0.
    for (int i = 0; i < count; ++i)
        if (jobs[i].id > last) last = jobs[i].id;
    cupsFreeJobs(count, jobs);
    return last;
}

std::optional<PrintedJob> waitForPrintedJob(const std::string& printer, int after, std::chrono::seconds timeout,
                                            std::string& why)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int id = 0;
    ipp_jstate_t state = ipp_jstate_t(0);
    std::string output;
    while (std::chrono::steady_clock::now() < deadline) {
        if (!id) {
            cups_job_t* jobs = nullptr;
            const int count = cupsGetJobs(&jobs, printer.c_str(), 0, CUPS_WHICHJOBS_ALL);
            for (int i = 0; i < count; ++i)
                if (jobs[i].id > after && (!id || jobs[i].id < id)) id = jobs[i].id;
            cupsFreeJobs(count, jobs);
        }
        if (id) {
            state = jobState(printer, id);
            if (state == IPP_JSTATE_ABORTED || state == IPP_JSTATE_CANCELED) break;
            // Completion alone is not enough, because the backend's file can appear later; a
            // positive page count keeps a half-written file from being taken.
            if (state == IPP_JSTATE_COMPLETED && !(output = backendOutput(id)).empty() && pdfPageCount(output) > 0)
                break;
        }
        std::this_thread::sleep_for(200ms);
    }
    // The reasons follow the job's progress: never queued, not completed, no readable backend PDF.
    if (!id) {
        why = "no job newer than " + std::to_string(after) + " reached the queue " + printer;
        return std::nullopt;
    }
    if (state != IPP_JSTATE_COMPLETED) {
        why = "job " + std::to_string(id) + " did not complete (state " + std::to_string(int(state)) + ")";
        return std::nullopt;
    }
    if (output.empty() || pdfPageCount(output) <= 0) {
        why = "the queue made no readable PDF of job " + std::to_string(id);
        return std::nullopt;
    }
    PrintedJob job{id, jobDocument(id), output};
    if (job.document.empty()) {
        why = "the queue does not give back the document of job " + std::to_string(id);
        return std::nullopt;
    }
    return job;
}

// The "-" argument makes pdftotext write to standard output.
std::string pdfTextOfFile(const std::string& path) { return commandOutput({"pdftotext", "-enc", "UTF-8", path, "-"}); }

std::string pdfTextOfBytes(const std::string& pdf)
{
    std::string path = (fs::temp_directory_path() / "ostrel-pdf-XXXXXX").string();
    const int fd = mkstemp(path.data());
    if (fd < 0) return {};
    // A single write that writes fewer bytes than asked counts as failure, and the text is then
    // empty.
    const bool written = ::write(fd, pdf.data(), pdf.size()) == static_cast<ssize_t>(pdf.size());
    close(fd);
    std::string text = written ? pdfTextOfFile(path) : std::string();
    fs::remove(path);
    return text;
}

int pdfPageCount(const std::string& path)
{
    std::istringstream info(commandOutput({"pdfinfo", path}));
    for (std::string line; std::getline(info, line);)
        if (line.rfind("Pages:", 0) == 0) return std::atoi(line.c_str() + 6);
    return 0;
}

} // namespace ostrel::test
