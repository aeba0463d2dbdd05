#pragma once
// The record texts the writer composes rather than stores, and the values the HIS lookup derives
// from a patient row.  Qt-free.
#include "core/TimeFormat.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

// Texts of the record boxes and labels, keyed by their form names ("编辑框8", "标签_医生姓名").
// An absent name reads as the empty text.
using FormTexts = std::map<std::string, std::string, std::less<>>;
std::string formText(const FormTexts& form, std::string_view name);

// The template fields that the admission-condition sentence is built from.
struct ConditionFields {
    std::string chiefComplaint;    // 主诉
    std::string temperature;       // 体温
    std::string pulse;             // 脉搏
    std::string respiration;       // 呼吸
    std::string bloodPressure;     // 血压
    std::string examination;       // 入院体查
};
std::string admissionConditionSentence(const ConditionFields& f);

// Menstrual and marital history of the health-network edition, from the admission page's sex and
// marital boxes, the age in years and the admission moment.
std::string composedMenstrualHistory(std::string_view sex, std::string_view marital, std::int32_t ageYears,
                                     const DateTime& admissionMoment);
// Quick button "月经婚育": the admission stamp's date stands for the last menstrual period.
std::string menstrualQuickText(std::string_view admissionStamp);
// Quick button "绝经婚育".
std::string menopauseQuickText();

// HIS time text -> moment: the first ten characters read as an integer (0 when none) of seconds
// since 1970-01-01 08:00 China time, so a millisecond stamp loses its milliseconds.
DateTime stampToDateTime(std::string_view stamp);

// The integer at the start of an AGE text after every "岁" is removed; 0 when it starts with none.
std::int32_t ageYearsOf(std::string_view age);

struct AgeDefaults {
    std::string occupation;
    std::string maritalStatus;
    std::string historyNarrator;
};
// The defaults the lookup puts into occupation, marital status and history narrator; nothing when
// the age text names no unit.
std::optional<AgeDefaults> ageDefaults(std::string_view age);

// Pads with "0" in front until ten GBK bytes long, then turns full-width characters half-width.
std::string padInpatientNumber(std::string_view typed);

// What a HIS patient row puts into the panel, in the order the panel is filled.
struct PatientFill {
    std::string name;
    int sexIndex = 2;                     // 0 "男", 1 "女", 2 "未知"
    std::string age;
    std::optional<AgeDefaults> defaults;
    std::int32_t ageYears = 0;
    std::string bedNumber;
    std::string admissionStamp;           // INDATE
    std::string dischargeStamp;           // OUT_DATE
    std::string diagnosis;                // CLINICDIAGNOSE, for the template keyword box
    std::string admissionTime;
    std::string recordTime;
    DateTime admissionMoment;
    std::string dischargeTime;            // empty when the patient is not discharged
    std::string daysInHospital;           // empty when the patient is not discharged
    bool stillInWard = false;             // no discharge yet: the doctor is asked before the fill
};
// `field` returns the text of a row field by its HIS name.
PatientFill patientFillFromRow(const std::function<std::string(std::string_view)>& field);

// Whole days between the dates of two moments.
int daysBetween(const DateTime& from, const DateTime& to);

} // namespace ostrel
