#pragma once
// UNO side of the office session: the process, the bridge, the desktop, the watchdog that bounds
// every call, and the job lock.  Only the office module includes this header.
#include "office/OfficeSession.h"

#include <com/sun/star/frame/XDesktop2.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <rtl/ustring.hxx>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace ostrel {

namespace css = com::sun::star;
using rtl::OUString;
using rtl::OString;

enum class CallResult { Ok, Failed, OfficeDied };

class OfficeSessionImpl {
public:
    explicit OfficeSessionImpl(OfficeOptions options);
    ~OfficeSessionImpl();

    bool ensureRunning();
    void shutdown();
    // Ends the office process without any call to it and without releasing the references to
    // it (for the end of the program, when the office runtime may already be unloaded).
    void abandon();
    int pid() const;
    int starts() const;
    const OfficeOptions& options() const { return m_options; }

    // The desktop of the running office; null before ensureRunning succeeded.
    css::uno::Reference<css::frame::XDesktop2> desktop();
    css::uno::Reference<css::uno::XComponentContext> remoteContext();

    // Runs `op` bounded by the call time-out: an office that does not answer in time is ended,
    // which makes the call return.  Exceptions become Failed, or OfficeDied when the office
    // process or its bridge is gone.
    CallResult call(const std::function<void()>& op);
    CallResult call(const std::function<void()>& op, std::chrono::milliseconds timeout);

    // Job lock (recursive, so one thread may nest jobs); bounded wait.
    bool beginJob();
    void endJob();

private:
    bool startLocked();
    void stopLocked(bool graceful);
    bool aliveLocked();
    void killProcess();
    void watchdogLoop();
    void arm(std::chrono::steady_clock::time_point deadline);
    void disarm();
    void recycle();
    // Both with m_processMutex held.
    void guardLocked(int pid);
    void endGuardLocked(bool wait);

    OfficeOptions m_options;
    mutable std::recursive_mutex m_stateMutex;
    std::atomic<int> m_pid{0};
    int m_starts = 0;
    std::string m_profile;
    std::string m_pipeName;
    // The guard: a small shell of our own holding the other end of m_guardSocket.  Whenever this
    // process ends (even by SIGKILL) the kernel closes our end; the guard then ends the office's
    // process group and removes the profile folder.
    int m_guardSocket = -1;
    int m_guardPid = 0;
    // Held while the office process is spawned and its guard told, and by the end of the program
    // (abandon): a program that ends while its office starts waits only for the spawn to be
    // complete, so it finds the process to end, and no office is started after it.
    std::mutex m_processMutex;
    bool m_abandoned = false;
    css::uno::Reference<css::uno::XComponentContext> m_remote;
    css::uno::Reference<css::frame::XDesktop2> m_desktop;

    std::recursive_timed_mutex m_jobMutex;
    int m_jobDepth = 0;
    int m_jobsSinceStart = 0;
    std::thread m_recycler;

    std::mutex m_watchMutex;
    std::condition_variable m_watchCv;
    std::optional<std::chrono::steady_clock::time_point> m_deadline;
    bool m_watchStop = false;
    bool m_watchFired = false;   // the watchdog ended the office during the current call
    std::thread m_watchdog;
};

// Conversions between the program's UTF-8 texts and UNO strings, and file URLs.
OUString toOU(const std::string& text);
std::string fromOU(const OUString& text);
OUString fileUrl(const std::string& path);

// Holds the session's job lock for one job and tells whether the office is reachable.
class OfficeJob {
public:
    explicit OfficeJob(OfficeSessionImpl& session) : m_session(session), m_locked(session.beginJob()) {}
    ~OfficeJob() { if (m_locked) m_session.endJob(); }
    OfficeJob(const OfficeJob&) = delete;
    OfficeJob& operator=(const OfficeJob&) = delete;
    bool locked() const { return m_locked; }

private:
    OfficeSessionImpl& m_session;
    bool m_locked;
};

} // namespace ostrel
