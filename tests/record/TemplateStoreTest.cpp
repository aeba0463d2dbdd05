#include "core/TableFile.h"
#include "record/TemplateStore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

using namespace ostrel;
namespace fs = std::filesystem;

namespace {

class TemplateStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = fs::temp_directory_path() / ("record-store-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    TemplateRecord templateNamed(const std::string& name, std::int64_t category)
    {
        TemplateRecord r;
        r.text(F_主诉) = name + "的主诉";
        r.fid = category;
        r.name = name;
        return r;
    }

    fs::path folder;
};

TEST_F(TemplateStoreTest, FirstOpenMakesTheFolderAndAnEmptyTableOfTwentyOneFields)
{
    TemplateStore store;
    ASSERT_TRUE(store.open(folder.string()));
    EXPECT_TRUE(fs::exists(folder / "mydata" / "muban.edb"));
    EXPECT_EQ(store.recordCount(), 0);
    EXPECT_TRUE(store.items().empty());

    TableFile raw;
    ASSERT_TRUE(raw.open((folder / "mydata" / "muban.edb").string(), "raw"));
    const auto fields = raw.fields();
    ASSERT_EQ(fields.size(), 21u);
    for (int f = 0; f < 21; ++f) EXPECT_EQ(fields[f].name, kTemplateFieldNames[f]);
    EXPECT_EQ(fields[F_ID - 1].type, FieldType::Integer);
    EXPECT_EQ(fields[F_FID - 1].type, FieldType::Integer);
}

TEST_F(TemplateStoreTest, CategoriesAndTemplatesAsStored)
{
    TemplateStore store;
    ASSERT_TRUE(store.open(folder.string()));
    ASSERT_TRUE(store.addCategory("  呼吸系统 "));
    ASSERT_TRUE(store.addTemplate(templateNamed("肺炎", 1)));

    const auto cat = store.recordById(1);
    ASSERT_TRUE(cat);
    EXPECT_EQ(cat->name, "  呼吸系统 ");
    EXPECT_EQ(cat->text(F_属于系统), "——————");
    EXPECT_TRUE(cat->isCategory());
    const auto tpl = store.recordById(2);
    ASSERT_TRUE(tpl);
    EXPECT_EQ(tpl->fid, 1);
    EXPECT_EQ(tpl->text(F_主诉), "肺炎的主诉");

    EXPECT_TRUE(store.nameTaken("肺炎"));
    EXPECT_TRUE(store.nameTaken("  呼吸系统 "));
    EXPECT_FALSE(store.nameTaken("呼吸系统"));
}

TEST_F(TemplateStoreTest, AfterADeletionIdsStillReachTheirOwnRecords)
{
    TemplateStore store;
    ASSERT_TRUE(store.open(folder.string()));
    store.addCategory("甲");             // 1
    store.addTemplate(templateNamed("一", 1));   // 2
    store.addTemplate(templateNamed("二", 1));   // 3
    ASSERT_TRUE(store.remove(2));
    EXPECT_EQ(store.recordCount(), 2);
    store.addTemplate(templateNamed("三", 1));
    // The new record takes a fresh ID, not the record count + 1 that "二" still holds.
    const auto items = store.items();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[1].id, 3);
    EXPECT_EQ(items[2].id, 4);
    EXPECT_EQ(store.recordById(3)->name, "二");
    EXPECT_EQ(store.recordById(4)->name, "三");
    EXPECT_FALSE(store.recordById(2));

    EXPECT_EQ(store.rename(3, "二改"), std::optional<std::string>("二"));
    EXPECT_EQ(store.recordById(3)->name, "二改");
    EXPECT_EQ(store.recordById(4)->name, "三");
    EXPECT_FALSE(store.rename(2, "无"));
    EXPECT_FALSE(store.remove(2));
}

TEST_F(TemplateStoreTest, RecordsNamedInTableOrder)
{
    TemplateStore store;
    ASSERT_TRUE(store.open(folder.string()));
    store.addCategory("甲");
    auto a = templateNamed("同名", 1);
    a.text(F_主诉) = "第一";
    auto b = templateNamed("另一", 1);
    store.addTemplate(a);
    store.addTemplate(b);
    store.rename(3, "同名");
    const auto named = store.recordsNamed("同名");
    ASSERT_EQ(named.size(), 2u);
    EXPECT_EQ(named[0].text(F_主诉), "第一");
    EXPECT_EQ(named[1].text(F_主诉), "另一的主诉");
}

} // namespace
