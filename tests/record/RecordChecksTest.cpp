/*
 * Checks the rules that stop a record or template from being saved, written or printed, and the
 * cell plans that fill the admission and discharge documents. `checkTemplateForm` takes the form
 * texts, a flag, a name-taken predicate and a yes/no question callback. It returns an optional
 * stop carrying a message, a box to focus and a `refreshCount` flag. `Script` plays the doctor: it
 * answers the callback from a queue and keeps every question asked. The patient, write and print
 * checks take only the form data and return the same kind of stop. The plan tests look up single
 * cells by header flag, row and column.
 */
#include "record/RecordChecks.h"
#include "record/RecordDocuments.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace ostrel;

namespace {

// Boxes in the order "另存为模板" checks them, with the message of each.
const std::vector<std::pair<std::string, std::string>> kTemplateBoxes = {
    {"编辑框8", "[主诉] 不能为空"},       {"编辑框19", "[现病史] 不能为空"},
    {"编辑框28", "[体格检查] 不能为空"},  {"编辑框29", "[辅助检查] 不能为空"},
    {"编辑框20", "[既往史] 不能为空"},    {"编辑框21", "[个人史] 不能为空"},
    {"编辑框22", "?"},                    {"编辑框23", "[家族史] 不能为空"},
    {"编辑框24", "[体温] 不能为空"},      {"编辑框25", "[脉搏] 不能为空"},
    {"编辑框26", "[呼吸] 不能为空"},      {"编辑框27", "?"},
    {"编辑框60", "[诊疗经过] 不能为空"},  {"编辑框61", "[出院时情况] 不能为空"},
    {"编辑框62", "[出院诊断] 不能为空"},  {"编辑框63", "[出院医嘱] 不能为空"},
    {"编辑框31", "[模板名称] 不能为空"},
};

// Every box in `kTemplateBoxes` holds "x", including the two "?" boxes, so no question is asked.
// With a diagnosis and a template name as well, the form passes with no stop, as the last check of
// the first test shows.
FormTexts fullTemplateForm()
{
    FormTexts f{{"编辑框30", "肺炎"}};
    for (const auto& [box, msg] : kTemplateBoxes) f[box] = "x";
    f["编辑框31"] = "新模板";
    return f;
}

// Answers are used front first. Once the queue is empty, every further question gets Yes. `asked`
// keeps each question text in the order it came.
struct Script {
    std::vector<bool> answers;
    std::vector<std::string> asked;
    std::function<bool(const std::string&)> fn()
    {
        return [this](const std::string& q) {
            asked.push_back(q);
            // The answer is read before it is erased. An empty queue yields true without erasing
            // anything.
            const bool a = answers.empty() ? true : answers.front();
            if (!answers.empty()) answers.erase(answers.begin());
            return a;
        };
    }
};

// A name-taken predicate that reports every name as free, so the duplicate-name stop never fires.
const auto kFreeName = [](std::string_view) { return false; };

TEST(TemplateChecks, EachEmptyBoxStopsInOrderEvenWhenLaterOnesAreEmptyToo)
{
    // For box i, it and every later box with a real message are emptied. The stop must still name
    // box i, which shows that the earliest empty box wins. For example, i = 0 empties 编辑框8 and all
    // later boxes except 22 and 27, and expects "[主诉] 不能为空" with focus on 编辑框8.
    for (std::size_t i = 0; i < kTemplateBoxes.size(); ++i) {
        // The "?" boxes ask a question instead of stopping. They stay "x", so no question
        // interrupts this loop.
        if (kTemplateBoxes[i].second == "?") continue;
        FormTexts f = fullTemplateForm();
        for (std::size_t j = i; j < kTemplateBoxes.size(); ++j)
            if (kTemplateBoxes[j].second != "?") f[kTemplateBoxes[j].first] = "";
        Script s;
        const auto stop = checkTemplateForm(f, true, kFreeName, s.fn());
        ASSERT_TRUE(stop.has_value()) << kTemplateBoxes[i].first;
        EXPECT_EQ(stop->message, kTemplateBoxes[i].second);
        EXPECT_EQ(stop->focus, kTemplateBoxes[i].first);
        // Ordinary boxes do not set `refreshCount`; only the diagnosis stop further down does.
        EXPECT_FALSE(stop->refreshCount);
    }
    Script s;
    EXPECT_FALSE(checkTemplateForm(fullTemplateForm(), true, kFreeName, s.fn()).has_value());
    EXPECT_TRUE(s.asked.empty());
}

TEST(TemplateChecks, DiagnosisFirstThenDuplicateNameThenSystem)
{
    // Only the name is filled, yet the stop is the diagnosis and not 编辑框8. So the diagnosis is
    // checked before the box list.
    FormTexts f{{"编辑框31", "已有"}};   // everything else empty
    Script s;
    const auto taken = [](std::string_view name) { return name == "已有"; };
    auto stop = checkTemplateForm(f, false, taken, s.fn());
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->message, "[入院诊断] 不能为空");
    EXPECT_EQ(stop->focus, "编辑框30");
    EXPECT_TRUE(stop->refreshCount);

    f["编辑框30"] = "肺炎";
    stop = checkTemplateForm(f, false, taken, s.fn());
    ASSERT_TRUE(stop);
    // The duplicate-name stop carries no box to focus.
    EXPECT_EQ(stop->message, "该模板已经添加了！\r\n如确实需要添加请更改模板名称！");
    EXPECT_EQ(stop->focus, "");

    // A form that passes with the flag true stops on 组合框3 when the flag is false. That is the last
    // check of all.
    f = fullTemplateForm();
    stop = checkTemplateForm(f, false, kFreeName, s.fn());
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->message, "[属于系统] 不能为空");
    EXPECT_EQ(stop->focus, "组合框3");
}

TEST(TemplateChecks, QuestionsForMenstrualHistoryAndBloodPressure)
{
    struct Case {
        bool historyEmpty, pressureEmpty;
        std::vector<bool> answers;
        bool stops;
        const char* focus;
        std::size_t questions;
    };
    // In the fourth case, the history question gets Yes and the pressure question gets No, so the
    // check stops with focus on 编辑框27 after two questions. In every case a No stops with an empty
    // message.
    const Case cases[] = {
        {true, false, {false}, true, "编辑框22", 1},
        {true, false, {true}, false, "", 1},
        {true, true, {true, true}, false, "", 2},
        {true, true, {true, false}, true, "编辑框27", 2},
        // Without the first question, a No to the second leaves the focus where it was.
        {false, true, {false}, true, "", 1},
        {false, true, {true}, false, "", 1},
    };
    for (const auto& c : cases) {
        FormTexts f = fullTemplateForm();
        if (c.historyEmpty) f["编辑框22"] = "";
        if (c.pressureEmpty) f["编辑框27"] = "";
        Script s{c.answers, {}};
        const auto stop = checkTemplateForm(f, true, kFreeName, s.fn());
        EXPECT_EQ(stop.has_value(), c.stops);
        if (stop) {
            EXPECT_EQ(stop->message, "");
            EXPECT_EQ(stop->focus, c.focus);
        }
        ASSERT_EQ(s.asked.size(), c.questions);
        if (c.historyEmpty) EXPECT_EQ(s.asked[0], "[月经婚育史] 是否留空？");
        if (c.pressureEmpty && s.asked.size() == c.questions) EXPECT_EQ(s.asked.back(), "[血压] 是否留空？");
    }
}

TEST(PatientChecks, FirstEmptyFieldInOrder)
{
    PatientInfo full{"张三", "男", "35岁", "已婚", "农民", "湖北", "土家族", "患者本人", "3", "0000001234",
                     "2015/12/12 8:0", "2015/12/12 19:00", "2015/12/15 8:0"};
    // The thirteen positional values end before `daysInHospital`, so it is set separately; the
    // full record must pass.
    full.daysInHospital = "3";
    EXPECT_FALSE(checkPatientInfo(full).has_value());

    // Three fields are cleared, and birthplace is the one reported, so it is checked before the
    // bed number and the days.
    PatientInfo p = full;
    p.birthplace.clear();
    p.bedNumber.clear();
    p.daysInHospital.clear();
    auto stop = checkPatientInfo(p);
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->message, "出生地不能为空");
    EXPECT_EQ(stop->focus, "编辑框50");

    // A member pointer lets one loop clear each field in turn on a fresh copy of the full record.
    struct Case { std::string PatientInfo::*field; const char* message; const char* focus; };
    const Case cases[] = {
        {&PatientInfo::patientName, "姓名不能为空", "编辑框37"},
        {&PatientInfo::sex, "性别不能为空", "组合框4"},
        {&PatientInfo::historyNarrator, "病史陈述者不能为空", "编辑框43"},
        {&PatientInfo::inpatientNumber, "住院号不能为空", "编辑框45"},
        {&PatientInfo::dischargeTime, "出院时间不能为空", "编辑框47"},
        {&PatientInfo::daysInHospital, "住院天数不能为空", "编辑框48"},
    };
    for (const auto& c : cases) {
        p = full;
        p.*c.field = "";
        stop = checkPatientInfo(p);
        ASSERT_TRUE(stop) << c.message;
        EXPECT_EQ(stop->message, c.message);
        EXPECT_EQ(stop->focus, c.focus);
    }
}

TEST(RecordChecks, WriteAndPrintPreconditions)
{
    const FormTexts ready{{"编辑框_姓名", "王芳"}, {"编辑框8", "发热"}};
    struct Case {
        FormTexts pages;
        bool admission, discharge;
        const char* message;   // empty: nothing stops the writing
        const char* focus;
    };
    // In the third case 编辑框8 is absent altogether and still gets the complaint message, so a
    // missing key counts as empty.
    const Case cases[] = {
        {{}, true, true, "患者基本信息不能为空，请输入患者基本信息并单击‘填信息’按钮！", "编辑框37"},
        {{{"编辑框_姓名", ""}, {"编辑框8", "发热"}}, true, false,
         "患者基本信息不能为空，请输入患者基本信息并单击‘填信息’按钮！", "编辑框37"},
        {{{"编辑框_姓名", "王芳"}}, false, true, "主诉不能为空，请填写主诉，或者选择相关模板！", ""},
        {{{"编辑框_姓名", "王芳"}, {"编辑框8", ""}}, true, true, "主诉不能为空，请填写主诉，或者选择相关模板！", ""},
        // The patient is checked before the choice of records.
        {{}, false, false, "患者基本信息不能为空，请输入患者基本信息并单击‘填信息’按钮！", "编辑框37"},
        {ready, false, false, "需要写入的入院记录或者出院记录，都没有选择，请选择！", ""},
        {ready, true, false, "", ""},
        {ready, false, true, "", ""},
        {ready, true, true, "", ""},
    };
    for (const auto& c : cases) {
        const auto stop = checkWriteRecords(c.pages, c.admission, c.discharge);
        const std::string expected = c.message;
        // An empty expected message means no stop. Comparing against an empty string covers both
        // outcomes in one line.
        EXPECT_EQ(stop ? stop->message : std::string(), expected) << c.admission << c.discharge;
        if (stop) EXPECT_EQ(stop->focus, c.focus) << expected;
    }

    struct PrintCase { bool admission, discharge, stops; };
    // Only printing with neither record chosen is refused.
    for (const auto& c : {PrintCase{false, false, true}, PrintCase{true, false, false}, PrintCase{false, true, false},
                          PrintCase{true, true, false}}) {
        const auto stop = checkPrintRecords(c.admission, c.discharge);
        EXPECT_EQ(stop.has_value(), c.stops) << c.admission << c.discharge;
        if (stop) EXPECT_EQ(stop->message, "你未选择打印入院或者出院记录，请选择！");
    }
}

// Returns the first cell matching the header flag, row and column, or nullptr when no cell
// matches.
const DocumentCell* findCell(const RecordDocumentPlan& plan, bool header, int row, int column)
{
    const auto it = std::find_if(plan.cells.begin(), plan.cells.end(), [&](const DocumentCell& c) {
        return c.header == header && c.row == row && c.column == column;
    });
    return it == plan.cells.end() ? nullptr : &*it;
}

TEST(RecordPlans, HistoryLabelUnitsAndRowRemoval)
{
    struct Case { const char* sex; const char* history; const char* label; bool removed; };
    // The label in body row 10, column 1 depends on sex. "男" gives "婚育史：", and any other value,
    // even empty, gives "月经婚育史：". The row is marked for removal only when the history is empty.
    const Case cases[] = {
        {"男", "22岁结婚", "婚育史：", false},
        {"女", "14岁月经初潮", "月经婚育史：", false},
        {"", "x", "月经婚育史：", false},
        {"男", "", "婚育史：", true},
    };
    for (const auto& c : cases) {
        const auto plan = admissionPlan({{"编辑框14", c.sex}, {"编辑框22", c.history}});
        const auto* label = findCell(plan, false, 10, 1);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text, c.label);
        EXPECT_EQ(plan.removeHistoryRow, c.removed);
    }

    // Row 13 appends units to the vital signs: 36.5 becomes "36.5℃". Pulse, respiration and
    // pressure are absent here yet still get their units alone.
    const auto plan = admissionPlan({{"编辑框24", "36.5"}, {"标签_医生姓名", "李医生"}, {"编辑框_姓名", "张三"}});
    EXPECT_EQ(findCell(plan, false, 13, 1)->text, "36.5℃");
    EXPECT_EQ(findCell(plan, false, 13, 2)->text, "次/分");
    EXPECT_EQ(findCell(plan, false, 13, 3)->text, "次/分");
    EXPECT_EQ(findCell(plan, false, 13, 4)->text, "mmHg");
    EXPECT_EQ(findCell(plan, false, 18, 4)->text, "李医生");
    EXPECT_EQ(findCell(plan, true, 3, 2)->text, "张三");
    // The body is filled before the page head.
    const auto firstHeader = std::find_if(plan.cells.begin(), plan.cells.end(), [](auto& c) { return c.header; });
    EXPECT_TRUE(std::all_of(firstHeader, plan.cells.end(), [](auto& c) { return c.header; }));

    // In the discharge plan, the hospital from 标签35 goes to header row 1, column 2. No history row
    // is ever removed.
    const auto out = dischargePlan({{"标签35", "县医院"}, {"编辑框59", "因发热入院"}, {"标签_医生姓名", "李医生"}});
    EXPECT_EQ(findCell(out, true, 1, 2)->text, "县医院");
    EXPECT_EQ(findCell(out, false, 5, 2)->text, "因发热入院");
    EXPECT_EQ(findCell(out, false, 10, 4)->text, "李医生");
    EXPECT_FALSE(out.removeHistoryRow);
}

} // namespace
