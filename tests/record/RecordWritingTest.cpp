/*
 * Tests the planning of which record documents get written or printed again, and what happens
 * after each document is written. Each test loops over a table of cases and compares the plan's
 * document list and its stop message against what that case expects.
 */
#include "record/RecordWriting.h"

#include <gtest/gtest.h>

using namespace ostrel;

namespace {

TEST(RecordWriting, WhichDocumentsInWhichOrder)
{
    // Holds the fields that let writing go ahead. The last case keeps only 编辑框8, so it stops even
    // with both documents chosen.
    const FormTexts ready{{"编辑框_姓名", "王芳"}, {"编辑框8", "发热"}, {"编辑框_住院号", "0000001234"}};
    struct Case {
        FormTexts pages;
        bool admission, discharge;
        std::vector<std::string> kinds;   // empty with a stop
    };
    const Case cases[] = {
        {ready, true, true, {"入院记录", "出院记录"}},
        {ready, true, false, {"入院记录"}},
        {ready, false, true, {"出院记录"}},
        {ready, false, false, {}},
        {{{"编辑框8", "发热"}}, true, true, {}},
    };
    for (const auto& c : cases) {
        // The plan either carries documents or a stop; only the printKind of each document is
        // compared here.
        const WritingPlan plan = planWriting(c.pages, c.admission, c.discharge);
        std::vector<std::string> kinds;
        for (const auto& d : plan.documents) kinds.push_back(d.printKind);
        // Streaming both flags names the failing case, for example "10" for admission chosen
        // without discharge.
        EXPECT_EQ(kinds, c.kinds) << c.admission << c.discharge;
        // Exactly one of: a stop, or something to write.
        EXPECT_EQ(plan.stop.has_value(), c.kinds.empty());
    }
    // With neither document chosen, the stop carries a message rather than an empty plan with no
    // reason.
    EXPECT_EQ(planWriting(ready, false, false).stop->message, "需要写入的入院记录或者出院记录，都没有选择，请选择！");
}

TEST(RecordWriting, PrintingAgainWhatWasWrittenBefore)
{
    struct Case {
        bool admission, discharge;
        std::vector<std::string> prints;   // kind, mode and prompt of each print window
    };
    // Each expected line joins printKind, printMode and reprintPrompt with spaces; admission
    // prints with mode 1, discharge with mode 2.
    const std::string admitted = "入院记录 1 打印已写好的入院记录，确认打印？";
    const std::string discharged = "出院记录 2 打印已写好的出院记录，确认打印？";
    const Case cases[] = {
        {true, true, {admitted, discharged}}, {true, false, {admitted}}, {false, true, {discharged}}, {false, false, {}}};
    for (const auto& c : cases) {
        const WritingPlan plan = planReprint(c.admission, c.discharge);
        std::vector<std::string> prints;
        for (const auto& d : plan.documents)
            prints.push_back(d.printKind + " " + std::to_string(d.printMode) + " " + d.reprintPrompt);
        EXPECT_EQ(prints, c.prints) << c.admission << c.discharge;
        // Comparing against the empty string when documents exist checks in one expression both
        // that a stop appears only when nothing is chosen and what it says.
        EXPECT_EQ(plan.stop ? plan.stop->message : "", c.prints.empty() ? "你未选择打印入院或者出院记录，请选择！" : "");
    }
}

TEST(RecordWriting, WhatFollowsEachDocument)
{
    RecordDocumentPlan plan;
    plan.printKind = "出院记录";
    using Icon = RecordNotice::Icon;
    struct Case {
        bool written, kept;
        WrittenStep step;
    };
    // The flag in WrittenStep stays true when the document was written, whether or not it was
    // kept, and is false only when writing failed. A notice appears whenever either step failed: a
    // warning for not kept, an error for not written.
    const Case cases[] = {
        {true, true, {std::nullopt, true}},
        {true, false, {RecordNotice{"出院记录已写好，但未能存入病历档案！", "警告", Icon::Warning}, true}},
        // Never printing what was there before.
        {false, false, {RecordNotice{"出院记录写入失败，请检查办公软件和病历模板后重试！", "错误", Icon::Error}, false}},
    };
    // The same plan is reused, so each notice names the document by its printKind.
    for (const auto& c : cases) EXPECT_EQ(afterWriting(plan, c.written, c.kept), c.step) << c.written << c.kept;
}

} // namespace
