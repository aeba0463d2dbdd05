#pragma once
// Starts an office session's office on a worker and readies it for the first record, so that the
// first document job finds the office running and the word processor's filters loaded (or finds it
// starting, when the job then waits only for the rest of the start).  With a document named, the
// worker does with it what writing a record does: opens it read-only, writes it as Word 97 and as
// PDF into a temporary folder of its own (removed at once) and closes it; that one job is the only
// one the warm-up takes.
#include <atomic>
#include <future>
#include <string>

namespace ostrel {

class OfficeSession;

class OfficeWarmUp {
public:
    explicit OfficeWarmUp(OfficeSession& session);
    ~OfficeWarmUp();   // waits for a warm-up under way
    OfficeWarmUp(const OfficeWarmUp&) = delete;
    OfficeWarmUp& operator=(const OfficeWarmUp&) = delete;

    // Returns at once.  Does nothing while a warm-up is under way.  Otherwise a worker starts the
    // office and readies it with `primeDocument` (when that file exists), unless the office this
    // warm-up readied before is still the one running: then the worker does nothing.
    void start(std::string primeDocument = {});
    // Waits for the warm-up under way (or the last one); true when it left the office running,
    // false when it could not start it or none was started.
    bool wait();

private:
    bool warm(const std::string& primeDocument);

    OfficeSession& m_session;
    std::shared_future<bool> m_done;
    // The office readied last: its process and the session's count of starts then (0: none).
    std::atomic<int> m_readiedPid{0};
    std::atomic<int> m_readiedStart{0};
};

// The program's warm-up, on the program's session, with the admission template of the run folder.
// The program calls it once its login window is on screen and again after each login; a call
// while the office is warm (or warming) starts nothing.  Returns at once; nothing waits for it.
// Failures go to the log only: the first document then starts the office itself.
void warmProgramOffice();
// Waits for the program's warm-up under way and forgets it, so that the next call warms the
// program's session as it is then (resetOfficeSession does this before it replaces the session).
void settleProgramWarmUp();

} // namespace ostrel
