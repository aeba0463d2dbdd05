#pragma once
// The inside of HisSimulator, shared by the files that serve its page families:
//   HisSimulator.cpp     connections, latency and faults, the request log, the route table
//   LoginPages.cpp       the login, the session, and the pages read after it
//   BusinessAnswers.cpp  the business endpoint (data-store queries, parameter calls)
//   StatisticsPages.cpp  the doctor list of the discharge statistics, the income report
//   UpdateFiles.cpp      the update server's /tovk/ files
#include "HisSimulator.h"
#include "ServerHelpers.h"

#include <nlohmann/json.hpp>

#include <map>
#include <random>

namespace ostrel::sim {

struct HisSimulator::Impl {
    std::string dataDir;
    nlohmann::json data;

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::vector<LoggedRequest> log;
    int latencyMs = 0;
    int stallMs = 10000;
    struct FaultRule {
        Fault fault;
        std::string prefix;
        int times;
    };
    std::vector<FaultRule> faults;
    std::string extraFolder;
    OrgPage orgPage = OrgPage::Pattern;
    std::vector<WardPatient> ward;
    nlohmann::json wardRows;   // the ward's view rows, made when the ward is set
    std::map<std::string, std::string> sessions;   // JSESSIONID -> account
    std::mt19937_64 random{std::random_device{}()};

    int listenFd = -1;
    int wakePipe[2] = {-1, -1};
    std::atomic<bool> stopping{false};
    std::thread acceptThread;
    struct Connection {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::vector<Connection> connections;

    // Serving (HisSimulator.cpp).
    bool loadData();
    void acceptLoop();
    bool readRequest(int fd, LoggedRequest& req);
    Fault takeFault(const std::string& path);
    void serveConnection(int fd);
    Response route(const LoggedRequest& r);

    // Login and session (LoginPages.cpp).
    std::string sessionAccount(const LoggedRequest& r);   // empty: no live session
    const nlohmann::json* userOf(const std::string& account) const;
    Response loginPage();   // what a request without a session gets
    Response login(const LoggedRequest& r);
    Response unitPage(const LoggedRequest& r);
    Response patientInfoPage(const LoggedRequest& r);
    Response patientBillPage(const LoggedRequest& r);

    // The business endpoint (BusinessAnswers.cpp).
    Response business(const LoggedRequest& r);

    // Statistics (StatisticsPages.cpp).
    Response doctorPage(const LoggedRequest& r);
    Response incomeReport(const LoggedRequest& r);

    // The update server (UpdateFiles.cpp): a file under /tovk/, by its path below it.
    Response serveFile(const std::string& relative);
};

} // namespace ostrel::sim
