/*
 * Runs one parameterised suite against the workstation's own table and the shared database, so
 * both engines must give the same answers for names, IDs, order and record contents. SetUp builds
 * the engine named by the parameter in a fresh folder, and the shared engine must also be online.
 * TearDown releases the store, then the database, then removes the folder. A separate local-only
 * test opens the table file directly to check the layout that the first open creates.
 */
#include "core/TableFile.h"
#include "record/LocalTemplateStore.h"
#include "record/SharedTemplateStore.h"

#include "TemplateSamples.h"
#include "TestDatabase.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

using namespace ostrel;
using ostrel::test::TestDatabase;
using ostrel::test::templateNamed;
namespace fs = std::filesystem;

namespace {

// Parameterised names contain '/', such as suite "Engines/TemplateStoreTest" and test
// "CategoriesAndTemplatesAsStored/local"; each '/' becomes '-' so the name stays one path
// component, and the pid keeps concurrent runs in separate folders.
fs::path testFolder(const std::string& tag)
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "-" + info->name();
    for (char& c : name)
        if (c == '/') c = '-';
    return fs::temp_directory_path() / ("record-store-" + std::to_string(::getpid()) + "-" + name + tag);
}

// One store test table for every engine: the workstation's own table and the shared database.
class TemplateStoreTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        folder = testFolder("");
        // Clears leftovers from an earlier run with the same pid and name, so every test starts
        // with an empty table.
        fs::remove_all(folder);
        fs::create_directories(folder);
        // The local engine needs only the folder and returns early, so it never reaches the
        // PostgreSQL guard below.
        if (std::string(GetParam()) == "local") {
            auto local = std::make_unique<LocalTemplateStore>();
            ASSERT_TRUE(local->open(folder.string()));
            store = std::move(local);
            return;
        }
        OSTREL_NEED_POSTGRES();
        database = std::make_unique<TestDatabase>();
        ASSERT_TRUE(database->ready()) << database->error();
        auto shared = std::make_unique<SharedTemplateStore>(
            SharedStoreOptions{database->uri(), database->password(), folder.string()});
        ASSERT_TRUE(shared->open());
        // An open that fell back to the read-only copy would still pass open(), so online() is
        // required; the status text explains a failure.
        ASSERT_TRUE(shared->online()) << shared->status().text;
        store = std::move(shared);
    }
    void TearDown() override
    {
        // The store is reset first because it may still hold the database connection or files in
        // the folder.
        store.reset();
        database.reset();
        fs::remove_all(folder);
    }

    // The IDs of the store's items, in table order.
    std::vector<std::int64_t> ids()
    {
        std::vector<std::int64_t> out;
        for (const auto& item : store->items()) out.push_back(item.id);
        return out;
    }

    fs::path folder;
    std::unique_ptr<TestDatabase> database;
    std::unique_ptr<TemplateStore> store;
};

// Names are kept exactly as given, spaces included, and nameTaken compares them exactly, so "呼吸系统"
// without its spaces is not taken.
TEST_P(TemplateStoreTest, CategoriesAndTemplatesAsStored)
{
    EXPECT_EQ(store->recordCount(), 0);
    EXPECT_TRUE(store->items().empty());
    ASSERT_TRUE(store->addCategory("  呼吸系统 "));
    const std::int64_t category = store->items().at(0).id;
    ASSERT_TRUE(store->addTemplate(templateNamed("肺炎", category)));
    EXPECT_EQ(store->recordCount(), 2);

    const auto items = store->items();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1].fid, category);
    EXPECT_NE(items[1].id, category);
    const auto cat = store->recordById(category);
    ASSERT_TRUE(cat);
    EXPECT_EQ(cat->name, "  呼吸系统 ");
    // A category is marked by this text in its F_属于系统 field, which isCategory reads.
    EXPECT_EQ(cat->text(F_属于系统), "——————");
    EXPECT_TRUE(cat->isCategory());
    const auto tpl = store->recordById(items[1].id);
    ASSERT_TRUE(tpl);
    EXPECT_EQ(tpl->fid, category);
    EXPECT_EQ(tpl->text(F_主诉), "肺炎的主诉");
    EXPECT_EQ(tpl->name, "肺炎");

    EXPECT_TRUE(store->nameTaken("肺炎"));
    EXPECT_TRUE(store->nameTaken("  呼吸系统 "));
    EXPECT_FALSE(store->nameTaken("呼吸系统"));
    const auto all = store->records();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1].text(F_主诉), "肺炎的主诉");
}

TEST_P(TemplateStoreTest, AfterADeletionIdsStillReachTheirOwnRecords)
{
    store->addCategory("甲");
    const std::int64_t category = ids().at(0);
    store->addTemplate(templateNamed("一", category));
    store->addTemplate(templateNamed("二", category));
    // The category was added first, so it sits at position 0 and the two templates at positions 1
    // and 2.
    const std::int64_t one = ids().at(1), two = ids().at(2);
    ASSERT_EQ(store->remove(one), StoreEdit::Done);
    EXPECT_EQ(store->recordCount(), 2);
    store->addTemplate(templateNamed("三", category));
    // The new record takes a fresh ID, never one a record still holds or the deleted one.
    const auto now = ids();
    ASSERT_EQ(now.size(), 3u);
    const std::int64_t three = now[2];
    EXPECT_NE(three, one);
    EXPECT_NE(three, two);
    EXPECT_NE(three, category);
    EXPECT_EQ(store->recordById(two)->name, "二");
    EXPECT_EQ(store->recordById(three)->name, "三");
    EXPECT_FALSE(store->recordById(one));

    EXPECT_EQ(store->rename(two, "二改"), StoreEdit::Done);
    EXPECT_EQ(store->recordById(two)->name, "二改");
    EXPECT_EQ(store->recordById(three)->name, "三");
    // Edits on a deleted ID report Missing rather than reaching another record.
    EXPECT_EQ(store->rename(one, "无"), StoreEdit::Missing);
    EXPECT_EQ(store->remove(one), StoreEdit::Missing);
}

TEST_P(TemplateStoreTest, RecordsNamedInTableOrder)
{
    store->addCategory("甲");
    const std::int64_t category = ids().at(0);
    auto a = templateNamed("同名", category);
    a.text(F_主诉) = "第一";
    store->addTemplate(a);
    store->addTemplate(templateNamed("另一", category));
    // Renaming to a name already in use is allowed, so recordsNamed can return duplicates; they
    // come back in table order, and the first added comes first.
    store->rename(ids().at(2), "同名");
    const auto named = store->recordsNamed("同名");
    ASSERT_EQ(named.size(), 2u);
    EXPECT_EQ(named[0].text(F_主诉), "第一");
    EXPECT_EQ(named[1].text(F_主诉), "另一的主诉");
}

// The name generator appends the parameter, "local" or "shared", to each test name, and testFolder
// uses that name.
INSTANTIATE_TEST_SUITE_P(Engines, TemplateStoreTest, ::testing::Values("local", "shared"),
                         [](const auto& info) { return std::string(info.param); });

// The local table's own file, as it always was.
TEST(LocalTemplateStoreTest, FirstOpenMakesTheFolderAndAnEmptyTableOfTwentyOneFields)
{
    const fs::path folder = testFolder("");
    // The folder is removed first, so open() has to create it together with mydata/muban.edb.
    fs::remove_all(folder);
    {
        LocalTemplateStore store;
        ASSERT_TRUE(store.open(folder.string()));
        EXPECT_TRUE(fs::exists(folder / "mydata" / "muban.edb"));
        EXPECT_EQ(store.recordCount(), 0);
        EXPECT_TRUE(store.status().text.empty());

        // A second, independent handle on the file checks the stored schema rather than what the
        // store reports.
        TableFile raw;
        ASSERT_TRUE(raw.open((folder / "mydata" / "muban.edb").string(), "raw"));
        const auto fields = raw.fields();
        ASSERT_EQ(fields.size(), 21u);
        for (int f = 0; f < 21; ++f) EXPECT_EQ(fields[f].name, kTemplateFieldNames[f]);
        // Field numbers such as F_ID are 1-based, while fields() is a 0-based vector.
        EXPECT_EQ(fields[F_ID - 1].type, FieldType::Integer);
        EXPECT_EQ(fields[F_FID - 1].type, FieldType::Integer);
    }
    fs::remove_all(folder);
}

} // namespace
