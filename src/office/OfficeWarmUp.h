#pragma once
// Starts an office session's office on a worker, so that the first document job finds it running
// (or already starting, when the job then waits only for the rest of the start).  The worker takes
// no job: a job that comes meanwhile goes ahead as soon as the office is up.
#include <future>

namespace ostrel {

class OfficeSession;

class OfficeWarmUp {
public:
    explicit OfficeWarmUp(OfficeSession& session);
    ~OfficeWarmUp();   // waits for a start under way
    OfficeWarmUp(const OfficeWarmUp&) = delete;
    OfficeWarmUp& operator=(const OfficeWarmUp&) = delete;

    // Returns at once; does nothing while a start of this warm-up is still under way.
    void start();
    // Waits for the start; true when the office is running (false also when never started).
    bool wait();

private:
    OfficeSession& m_session;
    std::future<bool> m_started;
};

// The program's warm-up, on the program's session: called once the user has logged in.
void warmProgramOffice();

} // namespace ostrel
