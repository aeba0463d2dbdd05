#pragma once
// Starts an office session's office on a worker, so that the first document job finds it running
// (or already starting, when the job then waits only for the rest of the start).  With a document
// named, the worker then opens it read-only and closes it again, so that the word processor's
// module and filters are loaded too; that one short job is the only one the warm-up takes.
#include <future>
#include <string>

namespace ostrel {

class OfficeSession;

class OfficeWarmUp {
public:
    explicit OfficeWarmUp(OfficeSession& session, std::string primeDocument = {});
    ~OfficeWarmUp();   // waits for a start under way
    OfficeWarmUp(const OfficeWarmUp&) = delete;
    OfficeWarmUp& operator=(const OfficeWarmUp&) = delete;

    // Returns at once; does nothing while a start of this warm-up is still under way.
    void start();
    // Waits for the start; true when the office is running (false also when never started).
    bool wait();

private:
    OfficeSession& m_session;
    std::string m_primeDocument;
    std::future<bool> m_started;
};

// The program's warm-up, on the program's session, primed with the admission template of the run
// folder: called once the user has logged in.
void warmProgramOffice();

} // namespace ostrel
