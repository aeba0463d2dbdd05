/*
 * Reports whether an absent database server answers again without blocking the caller. answered()
 * hands back a found answer once; otherwise it starts a detached probe thread, but only when none
 * runs and retryAfter has passed since the last try. The thread holds its own copy of the shared
 * state and settings, so it never touches the object itself. tried() restarts the interval, and
 * wait() blocks until a running probe stores its answer.
 */
#include "db/ServerCheck.h"

#include "db/PgConnection.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace ostrel {

struct ServerCheck::State {
    std::mutex mutex;
    std::condition_variable done;
    bool running = false;
    bool answered = false;
    std::chrono::steady_clock::time_point lastTry{};
};

ServerCheck::ServerCheck(std::string uri, std::string password, int connectSeconds, std::chrono::milliseconds retryAfter)
    : m_state(std::make_shared<State>()), m_uri(std::move(uri)), m_password(std::move(password)),
      m_connectSeconds(connectSeconds), m_retryAfter(retryAfter)
{
}

ServerCheck::~ServerCheck() = default;

void ServerCheck::tried()
{
    std::lock_guard lock(m_state->mutex);
    m_state->lastTry = std::chrono::steady_clock::now();
}

bool ServerCheck::answered()
{
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->answered) {
            // Cleared so each positive answer is reported once.
            m_state->answered = false;
            return true;
        }
        const auto now = std::chrono::steady_clock::now();
        // Example: retryAfter 10000 ms, last try 4 s ago: returns false and starts no thread.
        if (m_state->running || now - m_state->lastTry < m_retryAfter) return false;
        m_state->lastTry = now;
        m_state->running = true;
    }
    std::thread([state = m_state, uri = m_uri, password = m_password, seconds = m_connectSeconds] {
        PgConnection probe;
        const bool answered = probe.connect(uri, password, seconds);
        probe.close();
        std::lock_guard lock(state->mutex);
        state->running = false;
        state->answered = answered;
        state->done.notify_all();
    }).detach();
    return false;
}

void ServerCheck::wait()
{
    std::unique_lock lock(m_state->mutex);
    m_state->done.wait(lock, [this] { return !m_state->running; });
}

} // namespace ostrel
