#pragma once
// Whether an absent database server answers again, asked on a thread of its own so that nobody
// waits for a server that does not answer.  A store that lost its server asks answered() before
// each call: true (once) when a check found the server answering, after which the store connects
// again; otherwise a new check starts when none runs and `retryAfter` has passed since the last
// try.  The thread is never joined; it holds only the check's shared state.
#include <chrono>
#include <memory>
#include <string>

namespace ostrel {

class ServerCheck {
public:
    ServerCheck(std::string uri, std::string password, int connectSeconds, std::chrono::milliseconds retryAfter);
    ~ServerCheck();

    bool answered();
    // The store tried the server itself just now: the next check waits `retryAfter` from here.
    void tried();
    // Waits until a running check has its answer.
    void wait();

private:
    struct State;
    std::shared_ptr<State> m_state;
    std::string m_uri;
    std::string m_password;
    int m_connectSeconds;
    std::chrono::milliseconds m_retryAfter;
};

} // namespace ostrel
