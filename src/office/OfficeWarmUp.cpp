#include "office/OfficeWarmUp.h"

#include "core/Log.h"
#include "core/SettingsFile.h"
#include "office/OfficeSession.h"
#include "office/WordDocument.h"

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <mutex>

namespace ostrel {
namespace {

// What writing a record does with its template, on a copy in a folder of its own.
void rehearseRecord(OfficeSession& session, const std::string& document)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    std::string folder = (fs::temp_directory_path(ec) / "ostrel-warm-up-XXXXXX").string();
    if (!mkdtemp(folder.data())) return;
    {
        WordDocument word(session);
        if (word.connect() && word.openDocument(document)) {
            word.saveDocumentAs(folder + "/record.doc");
            word.exportPdf(folder + "/record.pdf");
            word.closeDocument();
        }
        word.quit();
    }
    fs::remove_all(folder, ec);
}

} // namespace

OfficeWarmUp::OfficeWarmUp(OfficeSession& session) : m_session(session) {}

OfficeWarmUp::~OfficeWarmUp()
{
    if (m_done.valid()) m_done.wait();
}

void OfficeWarmUp::start(std::string primeDocument)
{
    if (m_done.valid() && m_done.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
    m_done = std::async(std::launch::async, [this, prime = std::move(primeDocument)] { return warm(prime); }).share();
}

bool OfficeWarmUp::wait() { return m_done.valid() && m_done.get(); }

bool OfficeWarmUp::warm(const std::string& primeDocument)
{
    // The office readied before still runs: nothing to do (a job was quicker, or this is the
    // second call of a program).
    const int pid = m_session.officePid();
    if (pid != 0 && pid == m_readiedPid && m_session.starts() == m_readiedStart) {
        logEvent("office", "warm already: the office readied before still runs");
        return true;
    }
    const auto began = std::chrono::steady_clock::now();
    if (!m_session.ensureRunning()) {
        logEvent("office", "warm start failed; the first document starts the office");
        return false;
    }
    std::error_code ec;
    if (!primeDocument.empty() && std::filesystem::is_regular_file(primeDocument, ec))
        rehearseRecord(m_session, primeDocument);
    m_readiedPid = m_session.officePid();
    m_readiedStart = m_session.starts();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
    logEvent("office", "warm, ready for the first record (" + std::to_string(ms.count()) + " ms)");
    return true;
}

namespace {
std::mutex g_programMutex;
OfficeWarmUp* g_program = nullptr;
} // namespace

void warmProgramOffice()
{
    // Never destroyed in the program, as its session is not: the program ends with _exit, and a
    // warm-up under way must not hold the exit up.
    std::lock_guard lock(g_programMutex);
    if (!g_program) g_program = new OfficeWarmUp(officeSession());
    g_program->start(runPath("入院模板.doc"));
}

void settleProgramWarmUp()
{
    std::lock_guard lock(g_programMutex);
    if (!g_program) return;
    g_program->wait();
    delete g_program;
    g_program = nullptr;
}

} // namespace ostrel
