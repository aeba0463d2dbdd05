#include "record/LocalTemplateStore.h"
#include "record/TemplateEditing.h"

#include "TemplateSamples.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <filesystem>
#include <set>
#include <unistd.h>

using namespace ostrel;
using ostrel::test::templateNamed;
namespace fs = std::filesystem;

namespace {

using Icon = RecordNotice::Icon;

// The workstation's own table, standing where the shared store would: it can be made a read-only
// copy, and records another workstation changed refuse an edit made with the version read before.
// The server can also go away at the next read or write: that call fails, and the store turns
// into its read-only copy (or, `failsQuietly`, stays as it was, a write that failed on its own).
class WorkstationStore : public LocalTemplateStore {
public:
    enum class Away { Never, AtRead, AtWrite };
    static constexpr const char* kAwayText = "共享数据库没有应答，模板为只读副本（2026-12-14 08:00）";

    std::string copyText;                 // non-empty: a read-only copy, saying this
    std::set<std::int64_t> changedElsewhere;
    Away away = Away::Never;
    bool failsQuietly = false;

    StoreStatus status() override { return copyText.empty() ? LocalTemplateStore::status() : StoreStatus{true, copyText}; }
    bool nameTaken(std::string_view name) override { return !fails(Away::AtRead) && LocalTemplateStore::nameTaken(name); }
    std::optional<TemplateRecord> recordById(std::int64_t id) override
    {
        return fails(Away::AtRead) ? std::nullopt : LocalTemplateStore::recordById(id);
    }
    bool addCategory(const std::string& name) override
    {
        return !fails(Away::AtWrite) && LocalTemplateStore::addCategory(name);
    }
    bool addTemplate(const TemplateRecord& record) override
    {
        return !fails(Away::AtWrite) && LocalTemplateStore::addTemplate(record);
    }
    StoreEdit rename(std::int64_t id, const std::string& name, std::int64_t seen) override
    {
        if (fails(Away::AtWrite)) return StoreEdit::Refused;
        if (seen != kAnyVersion && changedElsewhere.count(id)) return StoreEdit::Changed;
        return LocalTemplateStore::rename(id, name, seen);
    }
    StoreEdit remove(std::int64_t id, std::int64_t seen) override
    {
        if (fails(Away::AtWrite)) return StoreEdit::Refused;
        if (seen != kAnyVersion && changedElsewhere.count(id)) return StoreEdit::Changed;
        return LocalTemplateStore::remove(id, seen);
    }

private:
    bool fails(Away at)
    {
        if (away != at) return false;
        away = Away::Never;
        if (!failsQuietly) copyText = kAwayText;
        return true;
    }
};

// A folder in /tmp, gone with the test (after the store that has its table open).
struct Folder {
    fs::path path = fs::temp_directory_path() / ("record-editing-" + std::to_string(::getpid()) + "-" +
                                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    Folder() { fs::remove_all(path), fs::create_directories(path); }
    ~Folder() { fs::remove_all(path); }
};

class TemplateEditingTest : public ::testing::Test {
protected:
    Folder folder;
    WorkstationStore store;
    std::vector<RecordNotice> told, asked;
    std::deque<bool> answers;   // Yes when none is left
    TemplateEditing editing{store, {[this](const RecordNotice& n) { told.push_back(n); },
                                    [this](const RecordNotice& n) {
                                        asked.push_back(n);
                                        const bool yes = answers.empty() || answers.front();
                                        if (!answers.empty()) answers.pop_front();
                                        return yes;
                                    }}};

    void SetUp() override
    {
        ASSERT_TRUE(store.open(folder.path.string()));
        ASSERT_TRUE(store.addCategory("呼吸"));               // ID 1
        ASSERT_TRUE(store.addTemplate(templateNamed("肺炎", 1)));   // ID 2
    }

    std::string nameOf(std::int64_t id) { return store.recordById(id) ? store.recordById(id)->name : "(gone)"; }
};

const EditEnd kReload{true, false, {}};

// Every box a template save checks, filled.
FormTexts fullForm(const std::string& name)
{
    FormTexts form{{"编辑框30", "肺炎"}, {"编辑框31", name}, {"编辑框22", "x"}, {"编辑框27", "x"}};
    for (const char* box : {"编辑框8", "编辑框19", "编辑框28", "编辑框29", "编辑框20", "编辑框21", "编辑框23",
                            "编辑框24", "编辑框25", "编辑框26", "编辑框60", "编辑框61", "编辑框62", "编辑框63"})
        form[box] = "x";
    return form;
}
const RecordNotice kReadOnly{"服务器无法连接，模板为只读副本（2026-12-14 08:00），暂时不能修改模板。", "提示",
                             Icon::Information};

TEST_F(TemplateEditingTest, RenameAndDeleteAskBeforeOverwritingAnotherWorkstationsChange)
{
    struct Case {
        bool changedElsewhere;
        std::deque<bool> answers;
        bool done;   // renamed or deleted
    };
    const Case cases[] = {{false, {}, true}, {true, {true}, true}, {true, {false}, false}};
    for (const auto& c : cases) {
        const std::string name = "模板" + std::to_string(&c - cases);
        ASSERT_TRUE(store.addTemplate(templateNamed(name, 1)));
        const std::int64_t id = store.recordsNamed(name).at(0).id;
        told.clear();
        asked.clear();
        answers = c.answers;
        if (c.changedElsewhere) store.changedElsewhere.insert(id);

        EXPECT_EQ(editing.rename(id, 7, name + "改"), kReload);
        EXPECT_EQ(nameOf(id), c.done ? name + "改" : name) << c.changedElsewhere;
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0], RecordNotice{name});   // the stored name comes first
        ASSERT_EQ(asked.size(), c.changedElsewhere ? 1u : 0u);
        if (c.changedElsewhere) {
            EXPECT_EQ(asked[0], (RecordNotice{"此模板在您打开后已被其他工作站修改。\r\n仍要改为新名称吗？\r\n（否：重新载入模板）",
                                              "提示", Icon::Question}));
        }

        asked.clear();
        answers = c.answers;
        EXPECT_EQ(editing.remove(id, 7, "x", false), kReload);
        EXPECT_EQ(store.recordById(id).has_value(), !c.done);
        ASSERT_EQ(asked.size(), c.changedElsewhere ? 1u : 0u);
        if (c.changedElsewhere) {
            EXPECT_EQ(asked[0].text, "此模板在您打开后已被其他工作站修改。\r\n仍要删除吗？\r\n（否：重新载入模板）");
        }
    }
    EXPECT_EQ(nameOf(2), "肺炎");
}

TEST_F(TemplateEditingTest, AReadOnlyCopyIsNeverWrittenAndSaysWhy)
{
    store.copyText = "服务器无法连接，模板为只读副本（2026-12-14 08:00）";
    const FormTexts form = fullForm("新模板");

    EXPECT_EQ(editing.addCategory("消化"), kReload);
    EXPECT_EQ(editing.saveTemplate(form, true, 1, "呼吸"), kReload);
    EXPECT_EQ(editing.rename(2, 0, "大叶性肺炎"), kReload);
    EXPECT_EQ(editing.remove(2, 0, "肺炎", false), kReload);
    EXPECT_EQ(told, std::vector<RecordNotice>(4, kReadOnly));
    EXPECT_EQ(store.recordCount(), 2);
    EXPECT_EQ(nameOf(2), "肺炎");

    // Once written to, the same form is saved and the count shown again.
    store.copyText.clear();
    told.clear();
    EXPECT_EQ(editing.saveTemplate(form, true, 1, "呼吸"), (EditEnd{true, true, {}}));
    EXPECT_EQ(told, std::vector<RecordNotice>{{"数据成功保存"}});
    EXPECT_EQ(store.recordCount(), 3);
    EXPECT_EQ(store.recordsNamed("新模板").at(0).fid, 1);
}

TEST_F(TemplateEditingTest, AnEditTheStoreFailsSaysSoAndWhy)
{
    using Away = WorkstationStore::Away;
    const std::string away = WorkstationStore::kAwayText;
    const auto error = [](const std::string& text) { return RecordNotice{text, "错误", Icon::Error}; };
    struct Case {
        const char* edit;
        Away at;
        bool quietly;
        std::function<EditEnd(TemplateEditing&)> run;
        EditEnd end;
        std::vector<RecordNotice> told;
    };
    const Case cases[] = {
        {"add category", Away::AtWrite, false, [](TemplateEditing& e) { return e.addCategory("消化"); }, kReload,
         {error("新分类添加失败\r\n" + away)}},
        {"save", Away::AtWrite, false, [](TemplateEditing& e) { return e.saveTemplate(fullForm("新模板"), true, 1, "呼吸"); },
         kReload, {error("模板保存失败，填写的内容仍在原处\r\n" + away)}},
        // A write that fails while the store stays writable has no more to say.
        {"save, the table alone", Away::AtWrite, true,
         [](TemplateEditing& e) { return e.saveTemplate(fullForm("新模板"), true, 1, "呼吸"); }, kReload,
         {error("模板保存失败，填写的内容仍在原处")}},
        // The server gone at the name check: the copy answers it, and the save stops as read-only.
        {"save, away at the check", Away::AtRead, false,
         [](TemplateEditing& e) { return e.saveTemplate(fullForm("新模板"), true, 1, "呼吸"); }, kReload,
         {{away + "，暂时不能修改模板。", "提示", Icon::Information}}},
        {"rename", Away::AtWrite, false, [](TemplateEditing& e) { return e.rename(2, 0, "大叶性肺炎"); }, kReload,
         {{"肺炎"}, error("名称修改失败\r\n" + away)}},
        // The record could not be read: no "missing" in silence.
        {"rename, away at the read", Away::AtRead, false, [](TemplateEditing& e) { return e.rename(2, 0, "大叶性肺炎"); },
         kReload, {error("名称修改失败\r\n" + away)}},
        {"delete", Away::AtWrite, false, [](TemplateEditing& e) { return e.remove(2, 0, "肺炎", false); }, kReload,
         {error("模板删除失败\r\n" + away)}},
    };
    for (const Case& c : cases) {
        store.copyText.clear();
        store.away = c.at;
        store.failsQuietly = c.quietly;
        told.clear();
        EXPECT_EQ(c.run(editing), c.end) << c.edit;
        EXPECT_EQ(told, c.told) << c.edit;
        EXPECT_EQ(store.recordCount(), 2) << c.edit;
        EXPECT_EQ(nameOf(2), "肺炎") << c.edit;
    }
}

TEST_F(TemplateEditingTest, WhatEachEditTellsAndWhereItEnds)
{
    // Names of only spaces do nothing at all.
    EXPECT_EQ(editing.addCategory("   "), EditEnd{});
    EXPECT_EQ(editing.rename(2, 0, " "), EditEnd{});
    EXPECT_TRUE(told.empty());
    EXPECT_EQ(store.recordCount(), 2);

    EXPECT_EQ(editing.addCategory(" 消化 "), kReload);
    EXPECT_EQ(told.back(), (RecordNotice{"新分类添加成功", "恭喜"}));
    EXPECT_TRUE(store.nameTaken(" 消化 "));

    // A category with templates stays, and the tree is left as it is.
    EXPECT_EQ(editing.remove(1, 0, "呼吸", true), EditEnd{});
    EXPECT_EQ(told.back(), (RecordNotice{"呼吸有模板，此项不能删除!\r\n如需删除,请先删除其下的模板!", "提示"}));
    EXPECT_TRUE(store.recordById(1).has_value());

    // A record gone meanwhile: nothing to say, the tree is read again.
    told.clear();
    EXPECT_EQ(editing.rename(99, 0, "新名"), kReload);
    EXPECT_TRUE(told.empty());

    // A stopped save: its message, its box, and the count when the diagnosis was missing.
    EXPECT_EQ(editing.saveTemplate({{"编辑框31", "新模板"}}, true, 1, "呼吸"), (EditEnd{true, true, "编辑框30"}));
    EXPECT_EQ(told.back(), RecordNotice{"[入院诊断] 不能为空"});
    answers = {false};
    FormTexts noHistory{{"编辑框30", "肺炎"}, {"编辑框31", "新模板"}};
    for (const char* box : {"编辑框8", "编辑框19", "编辑框28", "编辑框29", "编辑框20", "编辑框21"}) noHistory[box] = "x";
    told.clear();
    EXPECT_EQ(editing.saveTemplate(noHistory, true, 1, "呼吸"), (EditEnd{true, false, "编辑框22"}));
    EXPECT_TRUE(told.empty());   // a No says nothing more
    EXPECT_EQ(asked.back(), (RecordNotice{"[月经婚育史] 是否留空？", "", Icon::Question}));
    EXPECT_EQ(store.recordCount(), 3);
}

} // namespace
