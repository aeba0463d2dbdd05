#pragma once
// A stand-in for the county HIS web server and the maker's update server, for tests and demos.
// It listens on one loopback address, answers the login, the pages read after it, the business
// endpoint for every request id the work-bench sends, the income report, and the /tovk/ files.
// Fixture data come from readable JSON files; faults and latency can be switched on; every
// request is logged with its headers in wire order and its body bytes.
#include "WardFixture.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace ostrel::sim {

struct LoggedRequest {
    std::string method;
    std::string target;                 // path and query as sent
    std::string version;
    std::vector<std::string> headerLines;   // "Name: value", in wire order
    std::string body;                   // raw bytes

    std::string path() const;           // target without the query
    std::string query(std::string_view name) const;   // a query value, as sent
    std::string header(std::string_view name) const;  // first header of that name (any case), trimmed
};

enum class Fault {
    None,
    DropConnection,   // read the request, close without answering
    ErrorStatus,      // 500 with a short body
    Garbage,          // bytes that are not HTTP, then close
    MissingCookie,    // answer normally but set no cookie
    DropMidAnswer,    // the status line, the headers and half the body, then close
    TruncatedGbk,     // a complete answer whose body ends inside a double-byte character
    Stall,            // answer only after the stall time (setStallTime, 10 s unless set)
};

// What the patient-information page carries.
enum class OrgPage {
    Pattern,   // the code in a script line the pattern finds
    Line229,   // only the fallback finds it: line 229, past byte 7550
    Short,     // 228 lines, no code anywhere
};

class HisSimulator {
public:
    // `dataDir` holds his.json and the folder tovk/; empty: the fixtures shipped with the source.
    explicit HisSimulator(std::string dataDir = {});
    ~HisSimulator();
    HisSimulator(const HisSimulator&) = delete;
    HisSimulator& operator=(const HisSimulator&) = delete;

    static std::string defaultDataDir();

    bool start(const std::string& address, int port = 8888);
    // Any free address of 127.0.0.0/8 at `port` (tests run side by side on port 8888).
    bool startOnFreeAddress(int port = 8888);
    void stop();
    bool running() const { return m_running.load(); }
    const std::string& address() const { return m_address; }
    int port() const { return m_port; }
    std::string base() const;   // "http://address:port"

    void setLatency(int milliseconds);
    // The fault hits requests whose path starts with `pathPrefix` (empty: all), `times` times (-1: always).
    void setFault(Fault fault, std::string pathPrefix = {}, int times = -1);
    void clearFaults();
    void setStallTime(int milliseconds);
    // Files of this folder are served under /tovk/, before the fixtures.
    void setExtraFolder(std::string folder);
    void setOrgPage(OrgPage page);
    // The inpatients answered besides the fixture's (in-ward list, admission ids, bill details);
    // none until set (the demo program sets the sample ward around its start day).
    void setWard(std::vector<WardPatient> ward);

    std::vector<LoggedRequest> requests() const;
    void clearLog();
    // Waits until at least `count` requests were logged; false at the deadline.
    bool waitForRequests(std::size_t count, int timeoutMs) const;

    // The fixture's organisation code (what a login followed by the page read should yield).
    std::string organisationCode() const;

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
    std::string m_address;
    int m_port = 0;
    std::atomic<bool> m_running{false};
};

} // namespace ostrel::sim
