/*
 * Checks how the program brings a PostgreSQL database's schema up to date from its numbered schema
 * steps, each holding a version, a name and its SQL. Every test connects through `SetUp`, which
 * skips when no PostgreSQL is available. `bringSchemaUpToDate` applies the missing steps and
 * records each one as a row in `schema_version`. It refuses a database whose version is newer than
 * the steps it knows. A failing step undoes the whole run, earlier steps included.
 */
#include "db/Schema.h"

#include "TestDatabase.h"

#include <gtest/gtest.h>

using namespace ostrel;
using ostrel::test::TestDatabase;

namespace {

class SchemaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OSTREL_NEED_POSTGRES();
        ASSERT_TRUE(database.ready()) << database.error();
        ASSERT_TRUE(db.connect(database.uri(), database.password())) << db.error();
    }
    // Looks the table up in information_schema by name; the count in row 0, column 0 is 0 when the
    // table is absent.
    int tableCount(const char* name)
    {
        return static_cast<int>(
            db.exec("SELECT count(*) FROM information_schema.tables WHERE table_name = $1", {name}).number(0, 0));
    }
    TestDatabase database;
    PgConnection db;
};

TEST_F(SchemaTest, TheShippedFilesAreNumberedInOrder)
{
    const auto& steps = schemaSteps();
    ASSERT_FALSE(steps.empty());
    for (std::size_t i = 0; i < steps.size(); ++i) {
        // Versions must run 1, 2, 3 … with no gap, so the step at index 2 must be version 3.
        EXPECT_EQ(steps[i].version, static_cast<int>(i) + 1) << steps[i].name;
        EXPECT_FALSE(steps[i].sql.empty()) << steps[i].name;
    }
}

TEST_F(SchemaTest, AFreshDatabaseGetsEveryStepOnceAndASecondStartChangesNothing)
{
    const SchemaCheck first = bringSchemaUpToDate(db);
    ASSERT_TRUE(first.ok) << first.message;
    EXPECT_EQ(first.version, schemaSteps().back().version);
    EXPECT_EQ(tableCount("templates"), 1);
    const SchemaCheck again = bringSchemaUpToDate(db);
    ASSERT_TRUE(again.ok) << again.message;
    EXPECT_EQ(again.version, first.version);
    // One `schema_version` row per step: the second call added none.
    EXPECT_EQ(db.exec("SELECT count(*) FROM schema_version").number(0, 0), static_cast<std::int64_t>(schemaSteps().size()));
}

TEST_F(SchemaTest, AnOlderDatabaseIsBroughtUpAndKeepsItsRows)
{
    // Only the first step, as an older program would have applied it.
    const std::vector<SchemaStep> older(schemaSteps().begin(), schemaSteps().begin() + 1);
    ASSERT_TRUE(bringSchemaUpToDate(db, older).ok);
    ASSERT_TRUE(db.exec("INSERT INTO templates (\"模板名称\") VALUES ($1)", {"旧模板"}).ok());
    // The second step's column is not there yet.
    EXPECT_FALSE(db.exec("SELECT import_key FROM templates").ok());

    const SchemaCheck now = bringSchemaUpToDate(db);
    ASSERT_TRUE(now.ok) << now.message;
    EXPECT_EQ(now.version, schemaSteps().back().version);
    const PgResult rows = db.exec("SELECT \"模板名称\", import_key FROM templates");
    ASSERT_TRUE(rows.ok()) << rows.error();
    ASSERT_EQ(rows.rows(), 1);
    EXPECT_EQ(rows.text(0, 0), "旧模板");
}

TEST_F(SchemaTest, ANewerDatabaseIsRefusedWithItsMessageAndNothingWritten)
{
    ASSERT_TRUE(bringSchemaUpToDate(db).ok);
    // One past the last known step, e.g. version 3 when the steps end at 2; the message then names
    // 3 and 2.
    const int newer = schemaSteps().back().version + 1;
    ASSERT_TRUE(db.exec("INSERT INTO schema_version (version, name) VALUES ($1, 'from a newer program')", {newer}).ok());

    const SchemaCheck refused = bringSchemaUpToDate(db, schemaSteps());
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.version, newer);
    EXPECT_EQ(refused.message, "共享数据库的结构版本为 " + std::to_string(newer) + "，本程序只认识到版本 " +
                                   std::to_string(newer - 1) + "。请先把本程序升级到新版本，在此之前不会写入共享数据库。");
    EXPECT_TRUE(db.exec("SELECT 1").ok());   // the refusal left no transaction open

    const std::vector<SchemaStep> older(schemaSteps().begin(), schemaSteps().begin() + 1);
    // An older step list is also refused, and the row count stays at steps + 1.
    EXPECT_FALSE(bringSchemaUpToDate(db, older).ok);
    EXPECT_EQ(db.exec("SELECT count(*) FROM schema_version").number(0, 0),
              static_cast<std::int64_t>(schemaSteps().size()) + 1);
}

TEST_F(SchemaTest, AFailingStepLeavesTheDatabaseAtTheStepBefore)
{
    std::vector<SchemaStep> steps(schemaSteps().begin(), schemaSteps().begin() + 1);
    // A valid CREATE followed by a syntax error, so the step fails partway through.
    steps.push_back({2, "002_broken.sql", "CREATE TABLE half (x int); SELEC 1;"});
    const SchemaCheck failed = bringSchemaUpToDate(db, steps);
    EXPECT_FALSE(failed.ok);
    EXPECT_NE(failed.message.find("002_broken.sql"), std::string::npos);
    EXPECT_EQ(tableCount("half"), 0);
    EXPECT_EQ(tableCount("templates"), 0);   // one transaction: the first step went back as well
}

} // namespace
