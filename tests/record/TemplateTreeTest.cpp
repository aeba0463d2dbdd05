/*
 * Tests the building of a template tree from flat ID/FID records, the keyword search over template
 * names, and the copying of a template record into form boxes and back. The tree tests compare a
 * whole tree at once by flattening it in tree order. Each name is prefixed with one ">" per
 * ancestor, so a single vector comparison checks both order and nesting.
 */
#include "record/TemplateRecord.h"
#include "record/TemplateTree.h"

#include <gtest/gtest.h>

using namespace ostrel;

namespace {

std::vector<std::string> namesInTreeOrder(const TemplateTree& t)
{
    std::vector<std::string> out;
    for (int i : t.treeOrder()) {
        std::string depth;
        // Depth is counted by following parent links until a negative parent. A top-level node
        // gets no prefix, and 重症肺炎 (under 肺炎, under 呼吸系统) gets ">>".
        for (int p = t.nodes[i].parent; p >= 0; p = t.nodes[p].parent) depth += ">";
        out.push_back(depth + t.nodes[i].item.name);
    }
    return out;
}

TEST(TemplateTree, PlacesRecordsUnderTheFirstMatchingItemInTreeOrder)
{
    const std::vector<TemplateItem> records = {
        {1, 0, "呼吸系统"},
        {2, 1, "肺炎"},
        {3, 5, "胃炎"},          // its category comes later in the table: top level
        {4, 1, "支气管炎"},
        {5, 0, "消化系统"},
        {6, 5, "肠炎"},
        {7, 99, "孤儿"},         // no such category: top level
        {8, 2, "重症肺炎"},      // FID of a template: a child of that template
    };
    const TemplateTree t = buildTemplateTree(records);
    // 胃炎 names category 5, which only appears later in the table, so it stays top level. It
    // therefore sorts between the 呼吸系统 subtree and 消化系统.
    EXPECT_EQ(namesInTreeOrder(t), (std::vector<std::string>{"呼吸系统", ">肺炎", ">>重症肺炎", ">支气管炎", "胃炎",
                                                             "消化系统", ">肠炎", "孤儿"}));
    // Only the two FID-0 records are expected here; 孤儿 is top level but is not listed as a
    // category.
    ASSERT_EQ(t.categories.size(), 2u);
    EXPECT_EQ(t.nodes[t.categories[1]].item.name, "消化系统");
}

TEST(TemplateTree, RepeatedIdsFromOlderTablesUseTheFirstItemInTreeOrder)
{
    // Two records with ID 3: the template (3) placed under category 1 comes first in tree order,
    // although category 3 was added to the table before it.
    const std::vector<TemplateItem> records = {
        {1, 0, "甲"}, {3, 0, "丙"}, {3, 1, "甲下"}, {4, 3, "子"},
    };
    EXPECT_EQ(namesInTreeOrder(buildTemplateTree(records)),
              (std::vector<std::string>{"甲", ">甲下", ">>子", "丙"}));
}

TEST(TemplateTree, FindIsCaseSensitiveFromTheFirstItem)
{
    const std::vector<std::string> names = {"", "呼吸系统", "Pneumonia 肺炎", "肺炎重症"};
    struct Case { const char* keyword; int hit; };
    // Index 0 is never expected as a hit: even the empty keyword lands on index 1. "pneumonia"
    // misses because the stored name starts with a capital P.
    for (const Case c : {Case{"肺炎", 2}, Case{"pneumonia", -1}, Case{"Pneu", 2}, Case{"", 1},
                         Case{"系", 1}, Case{"心", -1}}) {
        EXPECT_EQ(findTemplate(names, c.keyword), c.hit) << c.keyword;
    }
}

TEST(TemplateRecord, BoxesFilledByATemplate)
{
    TemplateRecord r;
    // Each field holds "t" plus its own number, so a box's value shows which field it came from.
    for (int f = 1; f <= 18; ++f) r.texts[f - 1] = std::string("t") + std::to_string(f);
    r.text(F_月经婚育史) = "模板婚育史";
    r.text(F_血压) = "";
    const FormTexts pages = {{"编辑框14", "男"}, {"编辑框13", "已婚"}};

    const FormTexts local = templateBoxTexts(r, false, pages, 30, {2015, 12, 12});
    EXPECT_EQ(local.size(), kAppliedBoxes.size());
    EXPECT_EQ(formText(local, "编辑框8"), "t3");
    EXPECT_EQ(formText(local, "编辑框28"), "t5");
    EXPECT_EQ(formText(local, "编辑框22"), "模板婚育史");
    EXPECT_EQ(formText(local, "编辑框30"), "t1");
    EXPECT_EQ(formText(local, "编辑框58"), "t1");
    EXPECT_EQ(formText(local, "编辑框63"), "t18");
    // The admission summary is built from fields 3, 11, 12, 13 and 5, in that order.
    EXPECT_EQ(formText(local, "编辑框59"), "因t3入院，入院时体查：Tt11℃ Pt12次/分 Rt13次/分  t5");

    const FormTexts net = templateBoxTexts(r, true, pages, 30, {2015, 12, 12});
    // With the network flag, box 22 is built from the page texts, the number and the date instead
    // of the template's own text. With no pages and an empty date it stays empty.
    EXPECT_EQ(formText(net, "编辑框22"), "22岁结婚，生1子1女，爱人及子女均健。");
    EXPECT_EQ(formText(templateBoxTexts(r, true, {}, 30, {}), "编辑框22"), "");

    // Saving reads the same boxes back, with the category from the system box.
    TemplateRecord back = templateFromForm(local, 7, "呼吸系统");
    EXPECT_EQ(back.fid, 7);
    EXPECT_EQ(back.text(F_属于系统), "呼吸系统");
    // Only these fields are expected to come back unchanged from the boxes read by the save.
    for (int f : {1, 3, 4, 5, 6, 9, 18}) EXPECT_EQ(back.texts[f - 1], r.texts[f - 1]) << f;
}

} // namespace
