#include "db/PgConnection.h"

#include "TestDatabase.h"

#include <gtest/gtest.h>

using namespace ostrel;
using ostrel::test::TestDatabase;

namespace {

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

} // namespace
