#pragma once
// One private headless office process shared by the whole program.  It runs with a profile
// folder of its own under the temporary folder and an accept pipe whose name is unique to this
// process, is started the first time a job needs it, is restarted when it died, is recycled
// after a number of jobs and is ended with the program.  Jobs (a WordDocument or ExcelTable from
// connect/open to quit/close) are serialised.  This header is free of UNO; the UNO side lives in
// office/UnoSession.h.
#include <chrono>
#include <memory>
#include <string>

namespace ostrel {

struct OfficeOptions {
    std::string program;                                 // the office launcher (soffice)
    std::chrono::milliseconds startTimeout{60000};       // start and bridge connection
    std::chrono::milliseconds callTimeout{60000};        // any single office call
    std::chrono::milliseconds jobWait{120000};           // waiting for another job to finish
    int recycleAfter = 200;                              // jobs before a fresh office
};

// Options from the installation settings (the office program) with the built-in time-outs.
OfficeOptions defaultOfficeOptions();

class OfficeSessionImpl;

class OfficeSession {
public:
    explicit OfficeSession(OfficeOptions options = defaultOfficeOptions());
    ~OfficeSession();   // ends the office process and removes its profile folder
    OfficeSession(const OfficeSession&) = delete;
    OfficeSession& operator=(const OfficeSession&) = delete;

    // Starts the office when it is not running and connects; false when it cannot be reached
    // within the start time-out (no office program, a crash at start, ...).
    bool ensureRunning();
    // Ends the office process now (a later job starts a fresh one).
    void shutdown();
    // For a program that ends at once (the session is ending): kills the office process and
    // removes its profile folder without an office call and without waiting for a running job.
    // The session takes no further jobs.
    void endForExit();
    // Process id of the running office launcher, 0 when none (tests end it to see the restart).
    int officePid() const;
    // Number of office processes started so far.
    int starts() const;
    const OfficeOptions& options() const;

    OfficeSessionImpl& impl() { return *m_impl; }

private:
    std::unique_ptr<OfficeSessionImpl> m_impl;
};

// The session of the program (created on first use).
OfficeSession& officeSession();
// Points the program's session at other options (tests); ends the current office.
void resetOfficeSession(OfficeOptions options);
// The program's last step before it ends at once (_exit): ends the program's office, if it has
// one, as endForExit() does.  An office being started meanwhile is ended as soon as its process
// exists; none is started afterwards.
void endProgramOffice();

} // namespace ostrel
