#pragma once
// Databases on the private PostgreSQL cluster that the test command starts (scripts/start-postgres
// exports OSTREL_TEST_PG_URI and OSTREL_TEST_PG_PASSWORD).  Each TestDatabase is a fresh database of
// its own, dropped again at the end.  Without the cluster a test skips with a message, except under
// CI=true, where it fails: there the cluster must be there.
#include "db/PgConnection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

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

// A cluster of the test's own in `folder` (made and removed by the object), which the test may
// stop and start again: the server going away in the middle of a session.
class PrivateServer {
public:
    explicit PrivateServer(std::string folder) : m_folder(std::move(folder)) { start(); }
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

private:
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
