#pragma once
// One record of the template table: a category (FID 0) or a template.  Qt-free.
#include "record/Composition.h"

#include <array>
#include <cstdint>
#include <string>

namespace ostrel {

// The 21 fields of mydata/muban.edb, numbered from 1 in this order.
enum TemplateField : int {
    F_入院诊断 = 1, F_属于系统, F_主诉, F_现病史, F_入院体查, F_辅助检查, F_既往史, F_个人史, F_月经婚育史,
    F_家族史, F_体温, F_脉搏, F_呼吸, F_血压, F_诊疗经过, F_出院时情况, F_出院诊断, F_出院医嘱,
    F_ID, F_FID, F_模板名称,
};
inline constexpr int kTemplateFieldCount = 21;
// Field names as the table carries them, index = field number - 1.
extern const std::array<const char*, kTemplateFieldCount> kTemplateFieldNames;
inline constexpr const char* kCategoryMark = "——————";

struct TemplateRecord {
    std::array<std::string, 18> texts;   // fields 1 to 18
    std::int64_t id = 0;
    std::int64_t fid = 0;
    std::string name;                     // 模板名称
    std::int64_t version = 0;             // the store's version when read (0: unversioned)

    std::string& text(TemplateField f) { return texts[f - 1]; }
    const std::string& text(TemplateField f) const { return texts[f - 1]; }
    bool isCategory() const { return fid == 0; }
};

// Record box (form name) of each text field 1 to 18, except 属于系统 (field 2), which comes from
// the system box.
extern const std::array<const char*, 18> kTemplateBoxes;

// The record boxes a template fills, with their texts.  `networkEdition` selects the composed
// menstrual and marital history from the admission page's sex and marital boxes (read from
// `pages`), the age in years and the admission moment; otherwise the template's own text.
FormTexts templateBoxTexts(const TemplateRecord& r, bool networkEdition, const FormTexts& pages,
                           std::int32_t ageYears, const DateTime& admissionMoment);
// Every box a template fills; "applying" a category empties these and fills nothing.
extern const std::array<const char*, 19> kAppliedBoxes;

// A new template record from the record boxes, the chosen category and the name.
TemplateRecord templateFromForm(const FormTexts& form, std::int64_t categoryId, const std::string& categoryName);

} // namespace ostrel
