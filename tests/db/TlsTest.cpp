// A connection that cannot be intercepted: TLS verified against the hospital's CA, and a password
// that never goes to a server asking for it in clear text.  The CA, a second CA nobody trusts and
// the server's certificate are made by the test with the openssl command; the server is a cluster
// of the test's own.
#include "db/LoginGuard.h"
#include "db/PgConnection.h"
#include "db/SharedRecordArchive.h"

#include "TestDatabase.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace ostrel;
using ostrel::test::PrivateServer;
using ostrel::test::ServerSetup;
using ostrel::test::TestDatabase;
namespace fs = std::filesystem;

namespace {

constexpr const char* kClearUser = "clear_user";
constexpr const char* kClearPassword = "cleartext-test-4711";
constexpr const char* kTlsUser = "tls_user";
constexpr const char* kTlsPassword = "tls-only-test-0815";
constexpr const char* kServerName = "db.hospital.test";

// A folder of the test's own, removed at the end.
struct Folder {
    fs::path path;
    explicit Folder(const std::string& name)
        : path(fs::temp_directory_path() / (name + "-" + std::to_string(::getpid())))
    {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~Folder() { fs::remove_all(path); }
    std::string operator/(const std::string& name) const { return (path / name).string(); }
};

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The hospital's CA, another CA of the same name (only the signature tells them apart) and the
// server's certificate for 127.0.0.1 and db.hospital.test, signed by the hospital's CA (the
// commands of the README, with a shorter key).
bool makeCertificates(const Folder& f)
{
    const auto openssl = [](const std::string& arguments) {
        return std::system(("openssl " + arguments + " >/dev/null 2>&1").c_str()) == 0;
    };
    const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes ";
    std::ofstream(f / "server.ext") << "subjectAltName = DNS:" << kServerName << ", IP:127.0.0.1\n";
    return openssl("req -x509" + ec + "-days 3650 -subj '/CN=Hospital CA' -keyout '" + f / "ca.key" + "' -out '" +
                   f / "ca.crt" + "'") &&
           openssl("req -x509" + ec + "-days 3650 -subj '/CN=Hospital CA' -keyout '" + f / "other-ca.key" +
                   "' -out '" + f / "other-ca.crt" + "'") &&
           openssl("req" + ec + "-subj '/CN=" + kServerName + "' -keyout '" + f / "server.key" + "' -out '" +
                   f / "server.csr" + "'") &&
           openssl("x509 -req -in '" + f / "server.csr" + "' -CA '" + f / "ca.crt" + "' -CAkey '" + f / "ca.key" +
                   "' -CAcreateserial -days 825 -extfile '" + f / "server.ext" + "' -out '" + f / "server.crt" + "'");
}

// The port of a cluster's URI ("postgresql://user@127.0.0.1:PORT/db").
std::string portOf(const std::string& uri)
{
    const auto colon = uri.rfind(':');
    return uri.substr(colon + 1, uri.find('/', colon) - colon - 1);
}

// Libpq's words in another language than English for the test's life (de_DE.UTF-8, which
// scripts/setup makes): the causes must be named whatever the workstation's language.
struct GermanLocale {
    bool ok = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    ~GermanLocale() { std::setlocale(LC_ALL, "C"); }
};

TEST(TlsTest, TheRightCaWorksAndEveryUntrustedConnectionIsRefusedNamingItsCause)
{
    OSTREL_NEED_POSTGRES();
    Folder certificates("tls-certificates");
    ASSERT_TRUE(makeCertificates(certificates)) << "the openssl command failed (scripts/setup installs it)";
    // The server's folder, made and removed by PrivateServer (never one an earlier run left).
    const fs::path cluster = fs::temp_directory_path() / ("tls-cluster-" + std::to_string(::getpid()));
    fs::remove_all(cluster);

    ServerSetup setup;
    setup.files = {{"server.crt", readAll(certificates / "server.crt")},
                   {"server.key", readAll(certificates / "server.key")}};
    setup.conf = {"ssl = on", "ssl_cert_file = '" + (cluster / "server.crt").string() + "'",
                  "ssl_key_file = '" + (cluster / "server.key").string() + "'"};
    setup.hba = {std::string("hostssl   all ") + kClearUser + " 127.0.0.1/32 password",
                 std::string("host      all ") + kClearUser + " 127.0.0.1/32 password",
                 std::string("hostnossl all ") + kTlsUser + " 127.0.0.1/32 reject",
                 "host      all all 127.0.0.1/32 scram-sha-256"};
    PrivateServer server(cluster.string(), setup);
    ASSERT_FALSE(server.uri().empty()) << readAll((cluster / "server.log").string());
    {
        PgConnection admin;
        ASSERT_TRUE(admin.connect(server.uri(), server.password(), 10)) << admin.error();
        for (const std::string& sql : {std::string("CREATE ROLE ") + kClearUser + " LOGIN PASSWORD '" + kClearPassword + "'",
                                      std::string("CREATE ROLE ") + kTlsUser + " LOGIN PASSWORD '" + kTlsPassword + "'"})
            ASSERT_TRUE(admin.exec(sql).ok()) << sql;
    }
    // The test command's cluster speaks plain TCP only.
    TestDatabase plainOnly;
    ASSERT_TRUE(plainOnly.ready()) << plainOnly.error();

    const std::string port = portOf(server.uri());
    const auto at = [&port](const std::string& user, const std::string& query) {
        return "postgresql://" + user + "@127.0.0.1:" + port + "/postgres" + (query.empty() ? "" : "?" + query);
    };
    const std::string ca = "sslrootcert=" + certificates / "ca.crt";
    const std::string verified = "sslmode=verify-full&" + ca;
    const std::string admin = "postgres";
    struct Case {
        const char* what;
        std::string uri;
        std::string password;
        bool tls;                         // connects over TLS (when it connects)
        std::vector<std::string> named;   // empty: connects; else refused, and words the cause holds
    };
    const std::vector<Case> cases{
        {"the right CA, the server by its address", at(admin, verified), server.password(), true, {}},
        {"the right CA, the server by its name", at(admin, verified + "&host=" + kServerName + "&hostaddr=127.0.0.1"),
         server.password(), true, {}},
        {"a CA that did not sign the certificate", at(admin, "sslmode=verify-full&sslrootcert=" + certificates / "other-ca.crt"),
         server.password(), false, {"证书不可信", "sslrootcert"}},
        {"a host name the certificate does not name",
         at(admin, verified + "&host=other.hospital.test&hostaddr=127.0.0.1"), server.password(), false,
         {"other.hospital.test", "证书"}},
        {"no CA file", at(admin, "sslmode=verify-full&sslrootcert=" + certificates / "missing.crt"), server.password(),
         false, {"sslrootcert"}},
        {"TLS, the server asks for the password in clear text (hostssl ... password)", at(kClearUser, verified),
         kClearPassword, false, {"明文", "password"}},
        {"plain TCP, the server asks for the password in clear text (host ... password)",
         at(kClearUser, "sslmode=disable"), kClearPassword, false, {"明文", "password"}},
        {"no sslmode, the server asks for the password in clear text", at(kClearUser, ""), kClearPassword, false,
         {"明文", "password"}},
        {"TLS asked, the server offers none", plainOnly.uri() + "?" + verified, plainOnly.password(), false,
         {"TLS", "sslmode"}},
        {"plain TCP with scram-sha-256, today's installations", at(admin, "sslmode=disable"), server.password(), false, {}},
        {"no sslmode, a login taken over TLS only (the plain try is rejected by pg_hba.conf)", at(kTlsUser, ""),
         kTlsPassword, true, {}},
    };

    GermanLocale german;
    ASSERT_TRUE(german.ok) << "the locale de_DE.UTF-8 is missing: run scripts/setup";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool connects = c.named.empty();
        PgConnection db;
        // The second day: a workstation connecting again meets the same guard.
        for (int attempt = 0; attempt < 2; ++attempt) {
            const bool made = attempt == 0 ? db.connect(c.uri, c.password, 10) : db.reconnect();
            EXPECT_EQ(made, connects) << db.failureText();
            if (made != connects) break;
            if (connects) {
                const PgResult tls = db.exec("SELECT ssl FROM pg_stat_ssl WHERE pid = pg_backend_pid()");
                EXPECT_TRUE(tls.ok()) << tls.error();
                EXPECT_EQ(tls.text(0, 0), c.tls ? "t" : "f");
                EXPECT_TRUE(db.refusal().empty());
                continue;
            }
            for (const std::string& word : c.named) EXPECT_NE(db.refusal().find(word), std::string::npos) << db.refusal();
            // The cause in the program's words, with libpq's beside it, and never the password.
            EXPECT_EQ(db.failureText().find(db.refusal()), 0u) << db.failureText();
            EXPECT_NE(db.failureText().find(db.error()), std::string::npos) << db.failureText();
            EXPECT_EQ(db.failureText().find(c.password), std::string::npos);
            EXPECT_FALSE(db.connected());
        }
    }
}

// The user's status lines carry the cause: here the outbox of the record archive, whose address
// asks for TLS from a server that offers none.
TEST(TlsTest, AnArchiveRefusedAsUntrustedSaysWhyItsRecordsWait)
{
    OSTREL_NEED_POSTGRES();
    TestDatabase database;
    ASSERT_TRUE(database.ready()) << database.error();
    const Folder run("tls-archive");
    auto local = std::make_unique<LocalRecordArchive>(run.path.string(), "archive-test-key");
    ASSERT_TRUE(local->open());
    SharedArchiveOptions options;
    options.uri = database.uri() + "?sslmode=require";
    options.password = database.password();
    options.runFolder = run.path.string();
    options.connectSeconds = 10;
    SharedRecordArchive archive(std::move(options), std::move(local));
    const std::string doc = run / "入院记录.doc";
    const std::string pdf = run / "入院记录.pdf";
    std::ofstream(doc) << "DOC";
    std::ofstream(pdf) << "%PDF";
    ASSERT_TRUE(archive.add({"0000012345", "张三", "入院记录", "2024-03-01 08:00:00", "张医生", doc, pdf}));
    const SendCount count = archive.sendWaiting();
    ASSERT_EQ(count.unsent.size(), 1u);
    const OutboxState state{count.waiting, count.unsent.front().reason};
    EXPECT_EQ(outboxText(state).rfind("1 份病历尚未存入共享数据库：共享数据库无法连接：服务器不提供 TLS", 0), 0u)
        << outboxText(state);
    EXPECT_EQ(archive.checkArchive().report.rfind("共享数据库无法连接：服务器不提供 TLS", 0), 0u);
}

// Which safeguards an address gets, by the library's version (16 brings require_auth) and by what
// the address says itself.  Only 15 runs on Debian 12; the rows for 16 hold its branch.
TEST(TlsTest, TheSafeguardsFollowTheLibraryAndNeverOverrideTheAddress)
{
    for (const char* name : {"PGSSLMODE", "PGHOST", "PGHOSTADDR", "PGPORT", "PGCHANNELBINDING", "PGUSER", "PGDATABASE"})
        ::unsetenv(name);
    using Added = std::vector<std::pair<std::string, std::string>>;
    const Added cb{{"channel_binding", "require"}};
    const Added ra{{"require_auth", "scram-sha-256"}};
    const Added both{{"channel_binding", "require"}, {"require_auth", "scram-sha-256"}};
    const std::vector<LoginEndpoint> ward{{"10.0.0.5", "5432"}};
    struct Case {
        std::string address;
        int version;
        Added added;
        std::vector<LoginEndpoint> probed;   // empty: no probe
    };
    const std::string plain = "postgresql://ward1@10.0.0.5:5432/ostrel";
    const std::string verified = plain + "?sslmode=verify-full&sslrootcert=/etc/ostrel/ca.crt";
    const std::vector<Case> cases{
        {plain, 150018, {}, ward},
        {plain, 160000, ra, {}},
        {plain + "?sslmode=prefer", 150018, {}, ward},
        {verified, 150018, cb, {}},
        {plain + "?sslmode=require", 150018, cb, {}},
        {verified, 170002, both, {}},
        {verified + "&channel_binding=prefer", 150018, {}, {}},
        {verified + "&channel_binding=disable", 160000, ra, {}},
        {"postgresql://ward1@/ostrel?host=/var/run/postgresql", 150018, {}, {}},
        {"host=db1,db2 hostaddr=10.0.0.5,10.0.0.6 port=5433 user=ward1 dbname=ostrel", 150018, {},
         {{"10.0.0.5", "5433"}, {"10.0.0.6", "5433"}}},
        {"postgresql://ward1@db.hospital.test/ostrel", 150018, {}, {{"db.hospital.test", "5432"}}},
        {"postgresql://[", 150018, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address + " on " + std::to_string(c.version));
        const LoginPlan plan = planLogin(c.address, c.version);
        EXPECT_EQ(plan.added, c.added);
        EXPECT_EQ(plan.probe, !c.probed.empty());
        EXPECT_EQ(plan.endpoints, c.probed);
        if (plan.probe) {
            EXPECT_EQ(plan.user, "ward1");
            EXPECT_EQ(plan.database, "ostrel");
        }
    }
    // The library this program runs on is asked, not assumed.
    EXPECT_EQ(planLogin(plain, libpqVersion()).probe, libpqVersion() < 160000);
}

} // namespace
