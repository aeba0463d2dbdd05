#include "office/OfficeWarmUp.h"

#include "core/Log.h"
#include "core/SettingsFile.h"
#include "office/OfficeSession.h"
#include "office/WordDocument.h"

#include <chrono>
#include <filesystem>

namespace ostrel {

OfficeWarmUp::OfficeWarmUp(OfficeSession& session, std::string primeDocument)
    : m_session(session), m_primeDocument(std::move(primeDocument))
{
}

OfficeWarmUp::~OfficeWarmUp()
{
    if (m_started.valid()) m_started.wait();
}

void OfficeWarmUp::start()
{
    if (m_started.valid() && m_started.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
    m_started = std::async(std::launch::async, [&session = m_session, prime = m_primeDocument] {
        const bool running = session.ensureRunning();
        if (!running) {
            logEvent("office", "warm start after login failed; the first document starts the office");
            return false;
        }
        std::error_code ec;
        if (!prime.empty() && std::filesystem::is_regular_file(prime, ec)) {
            WordDocument word(session);
            if (word.connect()) word.openDocument(prime);
            word.quit();
        }
        return true;
    });
}

bool OfficeWarmUp::wait() { return m_started.valid() && m_started.get(); }

void warmProgramOffice()
{
    // The program's session is never destroyed, and neither is its warm-up: the program ends with
    // _exit, and a start under way must not hold the exit up.
    static OfficeWarmUp* warmUp = new OfficeWarmUp(officeSession(), runPath("入院模板.doc"));
    warmUp->start();
}

} // namespace ostrel
