#pragma once
// The office's job lock held on a thread of the test's own, so an office job started meanwhile
// waits for it: the way to have a workbook read "take long" without any timing.  Should the code
// under test wait for such a job, the holder lets go by itself after a minute, so the test fails
// (letGoByItself()) instead of hanging.  Link office_uno.
#include "office/OfficeSession.h"
#include "office/UnoSession.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

namespace ostrel::test {

class HeldOffice {
public:
    explicit HeldOffice(OfficeSession& session)
    {
        std::promise<bool> held;
        std::future<bool> locked = held.get_future();
        m_holder = std::jthread([&session, &held, this](std::stop_token stop) {
            OfficeJob job(session.impl());
            held.set_value(job.locked());
            std::mutex mutex;
            std::condition_variable_any never;
            std::unique_lock lock(mutex);
            never.wait_for(lock, stop, std::chrono::minutes(1), [] { return false; });
            m_byItself = !stop.stop_requested();
        });
        m_locked = locked.get();
    }
    ~HeldOffice() { letGo(); }
    HeldOffice(const HeldOffice&) = delete;
    HeldOffice& operator=(const HeldOffice&) = delete;

    bool locked() const { return m_locked; }
    bool letGoByItself() const { return m_byItself; }
    void letGo()
    {
        if (!m_holder.joinable()) return;
        m_holder.request_stop();
        m_holder.join();
    }
    // Waits until every office job started meanwhile has ended (the lock is free again).
    static bool waitForJobs(OfficeSession& session) { return OfficeJob(session.impl()).locked(); }

private:
    std::jthread m_holder;
    std::atomic<bool> m_byItself{false};
    bool m_locked = false;
};

} // namespace ostrel::test
