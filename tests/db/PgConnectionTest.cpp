#include "db/PgConnection.h"

#include "TestDatabase.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <unistd.h>

using namespace ostrel;
using ostrel::test::PausedServer;
using ostrel::test::PrivateServer;
using ostrel::test::SilentServer;
using ostrel::test::TestDatabase;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// Far beyond every deadline the cases set, far below the minutes TCP would wait: a call that
// returns within it was ended by the deadline, not by the kernel.
constexpr auto kBound = 30s;

template <class F> Clock::duration timed(F f)
{
    const auto start = Clock::now();
    f();
    return Clock::now() - start;
}

TEST(PgConnectionTest, ValuesTravelAsParametersWhateverTheyHold)
{
    OSTREL_NEED_POSTGRES();
    TestDatabase database;
    ASSERT_TRUE(database.ready()) << database.error();
    PgConnection db;
    ASSERT_TRUE(db.connect(database.uri(), database.password())) << db.error();
    ASSERT_TRUE(db.exec("CREATE TABLE t (id bigint GENERATED ALWAYS AS IDENTITY, name text, data bytea)").ok());

    std::string binary("\0\x01\xff'\\x", 6);
    const std::string hostile = "x'); DROP TABLE t; --";
    for (const std::string& name : {std::string("张三"), hostile, std::string()}) {
        const PgResult added =
            db.exec("INSERT INTO t (name, data) VALUES ($1, $2) RETURNING id", {name, PgParam::bytes(binary)});
        ASSERT_TRUE(added.ok()) << added.error();
        EXPECT_GT(added.number(0, 0), 0);
    }
    ASSERT_TRUE(db.exec("INSERT INTO t (name, data) VALUES ($1, $2)", {PgParam::null(), PgParam::null()}).ok());

    const PgResult all = db.exec("SELECT name, data FROM t ORDER BY id");
    ASSERT_TRUE(all.ok()) << all.error();
    ASSERT_EQ(all.rows(), 4);
    EXPECT_EQ(all.text(0, 0), "张三");
    EXPECT_EQ(all.text(1, 0), hostile);
    EXPECT_FALSE(all.isNull(2, 0));
    EXPECT_TRUE(all.isNull(3, 0));
    EXPECT_EQ(all.bytes(0, 1), binary);
    EXPECT_TRUE(all.isNull(3, 1));
    EXPECT_EQ(all.text(9, 9), "");   // outside the result: empty, no crash
}

TEST(PgConnectionTest, FailuresComeBackAsResults)
{
    OSTREL_NEED_POSTGRES();
    TestDatabase database;
    ASSERT_TRUE(database.ready()) << database.error();
    PgConnection db;
    ASSERT_TRUE(db.connect(database.uri(), database.password()));
    ASSERT_TRUE(db.exec("CREATE TABLE u (k text UNIQUE)").ok());
    ASSERT_TRUE(db.exec("INSERT INTO u VALUES ($1)", {"a"}).ok());
    const PgResult twice = db.exec("INSERT INTO u VALUES ($1)", {"a"});
    EXPECT_FALSE(twice.ok());
    EXPECT_EQ(twice.sqlState(), "23505");
    EXPECT_FALSE(twice.connectionLost());
    EXPECT_FALSE(twice.timedOut());
    EXPECT_FALSE(twice.error().empty());
    const PgResult bad = db.exec("SELEC 1");
    EXPECT_FALSE(bad.ok());
    EXPECT_EQ(bad.sqlState(), "42601");
    EXPECT_TRUE(db.exec("SELECT 1").ok());   // the connection goes on after a failed statement

    // A wrong password is refused, and the refusal does not carry the password tried.
    PgConnection wrong;
    EXPECT_FALSE(wrong.connect(database.uri(), "not-the-password-4711"));
    EXPECT_FALSE(wrong.error().empty());
    EXPECT_EQ(wrong.error().find("not-the-password-4711"), std::string::npos);
    EXPECT_FALSE(wrong.connected());
    EXPECT_TRUE(wrong.exec("SELECT 1").connectionLost());
}

TEST(PgConnectionTest, AServerThatTakesTheConnectionButNeverStartsIsLeftAtTheConnectTime)
{
    SilentServer server;
    ASSERT_GT(server.port, 0);
    PgConnection db;
    bool made = true;
    const auto took = timed([&] { made = db.connect(server.uri(), "secret", 1); });
    EXPECT_FALSE(made);
    EXPECT_GE(took, 1s);
    EXPECT_LT(took, kBound);
    EXPECT_NE(db.error().find("timeout"), std::string::npos) << db.error();
    EXPECT_FALSE(db.connected());
    EXPECT_TRUE(db.exec("SELECT 1").connectionLost());
    // Trying the same server again is bounded the same way.
    const auto again = timed([&] { made = db.reconnect(); });
    EXPECT_FALSE(made);
    EXPECT_LT(again, kBound);
}

// A cluster of the test's own, since a paused server holds everyone who uses it.
TEST(PgConnectionTest, APausedServerEndsEveryCallAtItsDeadlineAndIsReachedAgainOnceItGoesOn)
{
    OSTREL_NEED_POSTGRES();
    const fs::path folder = fs::temp_directory_path() / ("pg-paused-" + std::to_string(::getpid()));
    PrivateServer server(folder.string());
    ASSERT_FALSE(server.uri().empty());
    PgConnection db;
    ASSERT_TRUE(db.connect(server.uri(), server.password())) << db.error();
    EXPECT_EQ(db.deadline(), PgConnection::kDefaultDeadline);
    db.setDeadline(1500ms);
    ASSERT_TRUE(db.exec("CREATE TABLE t (k text)").ok());
    ASSERT_TRUE(db.begin());
    ASSERT_TRUE(db.exec("INSERT INTO t VALUES ($1)", {"before"}).ok());
    {
        PausedServer paused(server.folder(), kBound);
        ASSERT_TRUE(paused.paused());
        PgResult insert;
        const auto took = timed([&] { insert = db.exec("INSERT INTO t VALUES ($1)", {"during"}); });
        EXPECT_FALSE(insert.ok());
        EXPECT_TRUE(insert.connectionLost());
        EXPECT_TRUE(insert.timedOut());
        EXPECT_NE(insert.error().find("timeout"), std::string::npos) << insert.error();
        EXPECT_GE(took, 1500ms);
        EXPECT_LT(took, kBound);
        EXPECT_FALSE(db.connected());   // dropped: nothing more is sent to a server in this state
        EXPECT_TRUE(db.exec("SELECT 1").connectionLost());

        // The postmaster takes the connection but never answers the start-up.
        PgConnection late;
        bool made = true;
        EXPECT_LT(timed([&] { made = late.connect(server.uri(), server.password(), 1); }), kBound);
        EXPECT_FALSE(made);
        EXPECT_NE(late.error().find("timeout"), std::string::npos) << late.error();
    }
    ASSERT_TRUE(db.reconnect()) << db.error();
    const PgResult after = db.exec("SELECT count(*) FROM t");
    ASSERT_TRUE(after.ok()) << after.error();
    // The transaction went with its connection: the row of before it is not there either way.
    EXPECT_EQ(after.number(0, 0), 0);
}

TEST(PgConnectionTest, AStatementPastItsDeadlineIsCancelledOnTheServer)
{
    OSTREL_NEED_POSTGRES();
    TestDatabase database;
    ASSERT_TRUE(database.ready()) << database.error();
    PgConnection db;
    ASSERT_TRUE(db.connect(database.uri(), database.password()));
    db.setDeadline(1s);
    // The sleep holds a lock of its transaction: it is free again only when the statement ended.
    const PgResult slow = db.execScript("SELECT pg_advisory_xact_lock(7202699); SELECT pg_sleep(600)");
    EXPECT_TRUE(slow.timedOut());
    EXPECT_TRUE(slow.connectionLost());

    // Without the cancel the server would sleep on for ten minutes: the connection's end alone
    // is not noticed while a statement runs.  The watcher waits for the lock itself, so it goes
    // on the moment the cancelled statement ends (and fails at its own deadline otherwise).
    PgConnection watcher;
    ASSERT_TRUE(watcher.connect(database.uri(), database.password()));
    watcher.setDeadline(kBound);
    const PgResult taken = watcher.exec("SELECT pg_advisory_xact_lock(7202699)");
    EXPECT_TRUE(taken.ok()) << taken.error();
    EXPECT_FALSE(taken.timedOut());
}

} // namespace
