/*
 * Maps template records to the record form's boxes by form name and back. kTemplateBoxes drives
 * both directions for fields 1 to 18, and templateBoxTexts adds the composed boxes 编辑框58 and
 * 编辑框59.
 */
#include "record/TemplateRecord.h"

namespace ostrel {

const std::array<const char*, kTemplateFieldCount> kTemplateFieldNames = {
    "入院诊断", "属于系统", "主诉",     "现病史",   "入院体查", "辅助检查",   "既往史",
    "个人史",   "月经婚育史", "家族史", "体温",     "脉搏",     "呼吸",       "血压",
    "诊疗经过", "出院时情况", "出院诊断", "出院医嘱", "ID",       "FID",        "模板名称",
};

// Index is field number minus 1; for example index 2, field 3 主诉, fills 编辑框8. The empty entry for
// field 2 makes both loops skip it.
const std::array<const char*, 18> kTemplateBoxes = {
    "编辑框30", "", "编辑框8", "编辑框19", "编辑框28", "编辑框29", "编辑框20", "编辑框21", "编辑框22",
    "编辑框23", "编辑框24", "编辑框25", "编辑框26", "编辑框27", "编辑框60", "编辑框61", "编辑框62", "编辑框63",
};

const std::array<const char*, 19> kAppliedBoxes = {
    "编辑框8",  "编辑框19", "编辑框20", "编辑框21", "编辑框22", "编辑框23", "编辑框24",
    "编辑框25", "编辑框26", "编辑框27", "编辑框28", "编辑框29", "编辑框30", "编辑框58",
    "编辑框59", "编辑框60", "编辑框61", "编辑框62", "编辑框63",
};

FormTexts templateBoxTexts(const TemplateRecord& r, bool networkEdition, const FormTexts& pages,
                           std::int32_t ageYears, const DateTime& admissionMoment)
{
    FormTexts out;
    // A non-empty box name is told apart by its first character.
    for (int f = 1; f <= 18; ++f)
        if (*kTemplateBoxes[f - 1]) out[kTemplateBoxes[f - 1]] = r.texts[f - 1];
    // Replaces the field-9 text that the loop put in 编辑框22.
    if (networkEdition)
        out["编辑框22"] = composedMenstrualHistory(formText(pages, "编辑框14"), formText(pages, "编辑框13"), ageYears,
                                                   admissionMoment);
    out["编辑框58"] = r.text(F_入院诊断);
    out["编辑框59"] = admissionConditionSentence({r.text(F_主诉), r.text(F_体温), r.text(F_脉搏), r.text(F_呼吸),
                                                  r.text(F_血压), r.text(F_入院体查)});
    return out;
}

TemplateRecord templateFromForm(const FormTexts& form, std::int64_t categoryId, const std::string& categoryName)
{
    TemplateRecord r;
    // id and version stay 0; the store assigns the ID.
    for (int f = 1; f <= 18; ++f)
        if (*kTemplateBoxes[f - 1]) r.texts[f - 1] = formText(form, kTemplateBoxes[f - 1]);
    r.text(F_属于系统) = categoryName;
    r.fid = categoryId;
    r.name = formText(form, "编辑框31");
    return r;
}

} // namespace ostrel
