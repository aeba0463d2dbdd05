#pragma once
// The PostgreSQL cluster a shared-database benchmark runs on: the one OSTREL_TEST_PG_URI names
// (scripts/start-postgres), else a private cluster of the benchmark's own, started in a temporary
// folder with the same script and removed at the end.
#include "TestDatabase.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace ostrel::bench {

class BenchCluster {
public:
    BenchCluster()
    {
        if (test::postgresAvailable()) {
            m_uri = test::envText("OSTREL_TEST_PG_URI");
            m_password = test::envText("OSTREL_TEST_PG_PASSWORD");
            return;
        }
        // PrivateServer finds the scripts through OSTREL_SOURCE_DIR, as the tests do.
        ::setenv("OSTREL_SOURCE_DIR", OSTREL_SOURCE_DIR, 0);
        const auto folder = std::filesystem::temp_directory_path() / ("ostrel-bench-pg-" + std::to_string(::getpid()));
        m_server = std::make_unique<test::PrivateServer>(folder.string());
        m_uri = m_server->uri();
        m_password = m_server->password();
    }

    bool ready() const { return !m_uri.empty(); }
    // The superuser's connection (a database of the cluster's own).
    const std::string& uri() const { return m_uri; }
    const std::string& password() const { return m_password; }
    bool privateCluster() const { return m_server != nullptr; }

private:
    std::unique_ptr<test::PrivateServer> m_server;
    std::string m_uri;
    std::string m_password;
};

} // namespace ostrel::bench
