/*
 * Implements the record writer's checks as plain functions over form texts and patient
 * particulars. Each walks its fields in a fixed order and returns the first failure as a CheckStop
 * with a message and a focus target. Questions to the doctor go through the askYesNo callback, so
 * no check touches a widget.
 */
#include "record/RecordChecks.h"

namespace ostrel {
namespace {

struct Required {
    const char* box;
    const char* label;
};

// Boxes are tested in list order, and the first empty one gives a bracketed message. For example,
// an empty 编辑框19 gives "[现病史] 不能为空" with the focus on 编辑框19.
std::optional<CheckStop> firstEmpty(const FormTexts& form, std::initializer_list<Required> boxes)
{
    for (const auto& r : boxes)
        if (formText(form, r.box).empty()) return CheckStop{std::string("[") + r.label + "] 不能为空", r.box};
    return std::nullopt;
}

} // namespace

std::optional<CheckStop> checkTemplateForm(const FormTexts& form, bool systemChosen,
                                           const std::function<bool(std::string_view)>& nameTaken,
                                           const std::function<bool(const std::string&)>& askYesNo)
{
    // The diagnosis is checked first, and it is the only stop that asks for the template count
    // label to be refreshed.
    if (formText(form, "编辑框30").empty()) return CheckStop{"[入院诊断] 不能为空", "编辑框30", true};
    // The duplicate-name test runs before the name's own emptiness test at the end, so an empty
    // name is also offered to nameTaken.
    if (nameTaken(formText(form, "编辑框31")))
        return CheckStop{"该模板已经添加了！\r\n如确实需要添加请更改模板名称！", ""};
    if (auto stop = firstEmpty(form, {{"编辑框8", "主诉"},
                                      {"编辑框19", "现病史"},
                                      {"编辑框28", "体格检查"},
                                      {"编辑框29", "辅助检查"},
                                      {"编辑框20", "既往史"},
                                      {"编辑框21", "个人史"}}))
        return stop;
    const bool historyAsked = formText(form, "编辑框22").empty();
    // An empty history box passes only after a Yes. A No gives an empty message, so nothing is
    // shown, and the focus goes to the box.
    if (historyAsked && !askYesNo("[月经婚育史] 是否留空？")) return CheckStop{"", "编辑框22"};
    if (auto stop = firstEmpty(form, {{"编辑框23", "家族史"},
                                      {"编辑框24", "体温"},
                                      {"编辑框25", "脉搏"},
                                      {"编辑框26", "呼吸"}}))
        return stop;
    if (formText(form, "编辑框27").empty() && !askYesNo("[血压] 是否留空？"))
        return CheckStop{"", historyAsked ? "编辑框27" : ""};
    if (auto stop = firstEmpty(form, {{"编辑框60", "诊疗经过"},
                                      {"编辑框61", "出院时情况"},
                                      {"编辑框62", "出院诊断"},
                                      {"编辑框63", "出院医嘱"}}))
        return stop;
    // systemChosen is passed in by the caller; when it is false, the focus goes to 组合框3.
    if (!systemChosen) return CheckStop{"[属于系统] 不能为空", "组合框3"};
    if (formText(form, "编辑框31").empty()) return CheckStop{"[模板名称] 不能为空", "编辑框31"};
    return std::nullopt;
}

std::optional<CheckStop> checkPatientInfo(const PatientInfo& p)
{
    const std::pair<const std::string*, Required> fields[] = {
        {&p.patientName, {"编辑框37", "姓名不能为空"}},
        {&p.sex, {"组合框4", "性别不能为空"}},
        {&p.age, {"编辑框39", "年龄不能为空"}},
        {&p.occupation, {"编辑框40", "职业不能为空"}},
        {&p.maritalStatus, {"编辑框41", "婚姻不能为空"}},
        {&p.nation, {"编辑框42", "民族不能为空"}},
        {&p.birthplace, {"编辑框50", "出生地不能为空"}},
        {&p.historyNarrator, {"编辑框43", "病史陈述者不能为空"}},
        {&p.bedNumber, {"编辑框44", "床号不能为空"}},
        {&p.inpatientNumber, {"编辑框45", "住院号不能为空"}},
        {&p.admissionTime, {"编辑框46", "入院时间不能为空"}},
        {&p.recordTime, {"编辑框51", "记录时间不能为空"}},
        {&p.dischargeTime, {"编辑框47", "出院时间不能为空"}},
        {&p.daysInHospital, {"编辑框48", "住院天数不能为空"}},
    };
    // Fields are checked in the table's order, and each label is already the whole message. For
    // example, an empty age gives 年龄不能为空 with the focus on 编辑框39.
    for (const auto& [value, r] : fields)
        if (value->empty()) return CheckStop{r.label, r.box};
    return std::nullopt;
}

std::optional<CheckStop> checkWriteRecords(const FormTexts& pages, bool admission, bool discharge)
{
    // A box missing from the map counts as empty, just like one holding an empty string.
    const auto empty = [&pages](const char* box) {
        const auto it = pages.find(box);
        return it == pages.end() || it->second.empty();
    };
    if (empty("编辑框_姓名"))
        return CheckStop{"患者基本信息不能为空，请输入患者基本信息并单击‘填信息’按钮！", "编辑框37"};
    if (empty("编辑框8")) return CheckStop{"主诉不能为空，请填写主诉，或者选择相关模板！", ""};
    // The record choice is tested last, so a missing patient or complaint is reported first even
    // when neither record is chosen.
    if (!admission && !discharge) return CheckStop{"需要写入的入院记录或者出院记录，都没有选择，请选择！", ""};
    return std::nullopt;
}

std::optional<CheckStop> checkPrintRecords(bool admission, bool discharge)
{
    if (!admission && !discharge) return CheckStop{"你未选择打印入院或者出院记录，请选择！", ""};
    return std::nullopt;
}

} // namespace ostrel
