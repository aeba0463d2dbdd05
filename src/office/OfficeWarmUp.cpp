#include "office/OfficeWarmUp.h"

#include "core/Log.h"
#include "office/OfficeSession.h"

#include <chrono>

namespace ostrel {

OfficeWarmUp::OfficeWarmUp(OfficeSession& session) : m_session(session) {}

OfficeWarmUp::~OfficeWarmUp()
{
    if (m_started.valid()) m_started.wait();
}

void OfficeWarmUp::start()
{
    if (m_started.valid() && m_started.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
    m_started = std::async(std::launch::async, [&session = m_session] {
        const bool running = session.ensureRunning();
        if (!running) logEvent("office", "warm start after login failed; the first document starts the office");
        return running;
    });
}

bool OfficeWarmUp::wait() { return m_started.valid() && m_started.get(); }

void warmProgramOffice()
{
    // The program's session is never destroyed, and neither is its warm-up: the program ends with
    // _exit, and a start under way must not hold the exit up.
    static OfficeWarmUp* warmUp = new OfficeWarmUp(officeSession());
    warmUp->start();
}

} // namespace ostrel
