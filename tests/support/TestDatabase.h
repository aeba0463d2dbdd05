#pragma once
// Databases on the private PostgreSQL cluster that the test command starts (scripts/start-postgres
// exports OSTREL_TEST_PG_URI and OSTREL_TEST_PG_PASSWORD).  Each TestDatabase is a fresh database of
// its own, dropped again at the end.  Without the cluster a test skips with a message, except under
// CI=true, where it fails: there the cluster must be there.
#include "db/PgConnection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/types.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace ostrel::test {

inline std::string envText(const char* name)
{
    const char* v = std::getenv(name);
    return v ? v : "";
}

inline bool postgresAvailable() { return !envText("OSTREL_TEST_PG_URI").empty(); }

// The same server, another database: the URI's path replaced.
inline std::string uriWithDatabase(const std::string& uri, const std::string& database)
{
    const auto scheme = uri.find("://");
    const auto slash = uri.find('/', scheme == std::string::npos ? 0 : scheme + 3);
    return (slash == std::string::npos ? uri : uri.substr(0, slash)) + "/" + database;
}

class TestDatabase {
public:
    explicit TestDatabase(std::string adminUri = envText("OSTREL_TEST_PG_URI"),
                          std::string password = envText("OSTREL_TEST_PG_PASSWORD"))
        : m_adminUri(std::move(adminUri)), m_password(std::move(password))
    {
        static std::atomic<int> serial{0};
        m_name = "ostrel_test_" + std::to_string(::getpid()) + "_" + std::to_string(++serial);
        PgConnection admin;
        if (!admin.connect(m_adminUri, m_password)) {
            m_error = admin.error();
            return;
        }
        const PgResult made = admin.exec("CREATE DATABASE " + m_name);
        if (!made.ok()) m_error = made.error();
    }
    ~TestDatabase()
    {
        PgConnection admin;
        if (admin.connect(m_adminUri, m_password)) admin.exec("DROP DATABASE IF EXISTS " + m_name + " WITH (FORCE)");
    }
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    bool ready() const { return m_error.empty(); }
    const std::string& error() const { return m_error; }
    std::string uri() const { return uriWithDatabase(m_adminUri, m_name); }
    const std::string& password() const { return m_password; }

private:
    std::string m_adminUri;
    std::string m_password;
    std::string m_name;
    std::string m_error;
};

// What a PrivateServer's cluster has beyond scripts/start-postgres's defaults (plain TCP on
// 127.0.0.1, scram-sha-256 for everyone).
struct ServerSetup {
    std::vector<std::string> conf;   // lines for postgresql.conf ("ssl = on", ...)
    std::vector<std::string> hba;    // pg_hba.conf in place of initdb's (empty: initdb's)
    // Files placed in the folder beside the cluster (certificates, the server's key), name and
    // content, readable by the server alone; conf lines name them by their path there.
    std::vector<std::pair<std::string, std::string>> files;
};

// A cluster of the test's own in `folder` (made and removed by the object), which the test may
// stop and start again: the server going away in the middle of a session.
class PrivateServer {
public:
    explicit PrivateServer(std::string folder, const ServerSetup& setup = {}) : m_folder(std::move(folder))
    {
        if (place(setup)) start();
    }
    ~PrivateServer() { run("stop-postgres", " --remove"); }
    PrivateServer(const PrivateServer&) = delete;
    PrivateServer& operator=(const PrivateServer&) = delete;

    bool start()
    {
        if (!run("start-postgres", " >/dev/null")) return false;
        std::ifstream env(m_folder + "/env");
        std::string line;
        while (std::getline(env, line)) {
            const auto eq = line.find('=');
            if (eq == std::string::npos) continue;
            const std::string key = line.substr(line.find(' ') + 1, eq - line.find(' ') - 1);
            if (key == "OSTREL_TEST_PG_URI") m_uri = line.substr(eq + 1);
            if (key == "OSTREL_TEST_PG_PASSWORD") m_password = line.substr(eq + 1);
        }
        return !m_uri.empty();
    }
    // `immediately`: as a crash or a power cut would, cutting the clients off.
    bool stop(bool immediately = false) { return run("stop-postgres", immediately ? " --immediate" : ""); }
    const std::string& uri() const { return m_uri; }
    const std::string& password() const { return m_password; }
    const std::string& folder() const { return m_folder; }
private:
    std::string file(const std::string& name) const { return m_folder + "/" + name; }

    // scripts/start-postgres includes postgresql.extra.conf of the folder, and hands the files of
    // the folder to the server's user.
    bool place(const ServerSetup& setup)
    {
        std::error_code ec;
        std::filesystem::create_directories(m_folder, ec);
        const auto write = [this](const std::string& name, const std::string& content) {
            const std::string path = file(name);
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out << content;
            out.close();
            std::error_code failed;
            std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                         failed);
            return out && !failed;
        };
        bool ok = true;
        for (const auto& [name, content] : setup.files) ok = write(name, content) && ok;
        std::string conf;
        for (const std::string& line : setup.conf) conf += line + "\n";
        if (!setup.hba.empty()) {
            std::string hba;
            for (const std::string& line : setup.hba) hba += line + "\n";
            ok = write("pg_hba.conf", hba) && ok;
            conf += "hba_file = '" + file("pg_hba.conf") + "'\n";
        }
        if (!conf.empty()) ok = write("postgresql.extra.conf", conf) && ok;
        return ok;
    }

    bool run(const char* script, const char* tail)
    {
        const std::string command =
            "bash '" + envText("OSTREL_SOURCE_DIR") + "/scripts/" + script + "' '" + m_folder + "'" + tail;
        return std::system(command.c_str()) == 0;
    }

    std::string m_folder;
    std::string m_uri;
    std::string m_password;
};

// A loopback server that takes connections (the system completes them) and never answers: a
// database server that hangs before its start-up.
struct SilentServer {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int port = 0;
    SilentServer()
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fd, 8);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
    }
    ~SilentServer() { ::close(fd); }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;
    std::string uri() const { return "postgresql://ostrel@127.0.0.1:" + std::to_string(port) + "/ostrel"; }
};

// The cluster in `folder` paused for the object's life: its postmaster and every process the
// postmaster started get SIGSTOP, so the server keeps its connections (the kernel still
// acknowledges TCP) and answers nothing.  SIGCONT follows at the end whatever the test did, or
// after `limit` at the latest, so that a call that waits for the server regardless returns (and
// fails its test) instead of hanging it.
class PausedServer {
public:
    explicit PausedServer(const std::string& folder, std::chrono::seconds limit = std::chrono::seconds(60))
    {
        std::ifstream pidFile(folder + "/data/postmaster.pid");
        pid_t postmaster = 0;
        if (!(pidFile >> postmaster) || postmaster <= 0 || ::kill(postmaster, SIGSTOP) != 0) return;
        // Stopped first, the postmaster starts no process while its children are gathered.
        m_stopped.push_back(postmaster);
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            std::ifstream stat(entry.path() / "stat");
            std::string line;
            if (!std::getline(stat, line)) continue;
            // "pid (name) state ppid ...": the name may hold anything but ends at the last ')'.
            const auto close = line.rfind(')');
            if (close == std::string::npos) continue;
            char state = 0;
            pid_t parent = 0;
            if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) != 2 || parent != postmaster) continue;
            const pid_t child = static_cast<pid_t>(std::atoi(entry.path().filename().c_str()));
            if (child > 0 && ::kill(child, SIGSTOP) == 0) m_stopped.push_back(child);
        }
        m_watchdog = std::thread([this, limit] {
            std::unique_lock lock(m_mutex);
            m_ended.wait_for(lock, limit, [this] { return m_stopped.empty(); });
            resumeLocked();
        });
    }
    ~PausedServer()
    {
        resume();
        if (m_watchdog.joinable()) m_watchdog.join();
    }
    PausedServer(const PausedServer&) = delete;
    PausedServer& operator=(const PausedServer&) = delete;

    // The postmaster and at least one process of its own (the server's workers) are stopped.
    bool paused() const
    {
        std::lock_guard lock(m_mutex);
        return m_stopped.size() > 1;
    }
    void resume()
    {
        std::lock_guard lock(m_mutex);
        resumeLocked();
        m_ended.notify_all();
    }

private:
    void resumeLocked()
    {
        for (pid_t pid : m_stopped) ::kill(pid, SIGCONT);
        m_stopped.clear();
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_ended;
    std::vector<pid_t> m_stopped;
    std::thread m_watchdog;
};

} // namespace ostrel::test

// At the start of a test that needs the PostgreSQL cluster.
#define OSTREL_NEED_POSTGRES()                                                                            \
    do {                                                                                                  \
        if (!::ostrel::test::postgresAvailable()) {                                                       \
            if (::ostrel::test::envText("CI") == "true")                                                  \
                FAIL() << "no PostgreSQL cluster: OSTREL_TEST_PG_URI is not set (scripts/test starts one)"; \
            GTEST_SKIP() << "no PostgreSQL cluster: run scripts/start-postgres and export what it prints"; \
        }                                                                                                 \
    } while (0)
