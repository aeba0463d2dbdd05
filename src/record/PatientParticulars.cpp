/*
 * Moves the patient particulars between the panel's boxes, PatientInfo, data.ini and drafts.
 * kPanel is the single table that pairs each panel box with its settings key and PatientInfo
 * member. readPanel, keepPanel and keptPanel all walk it, so an entry added there is read, kept
 * and restored together. The sex and the two check boxes sit outside the table. data.ini keeps
 * them under their own keys. Drafts hold them under form names in the same text map: draftTexts
 * folds them in and panelOfDraft splits them back out. pagesOfPatient and panelOfLookup return
 * ordered box lists for the window to apply.
 */
#include "record/PatientParticulars.h"

#include "core/Settings.h"
#include "core/SettingsFile.h"

#include <QString>

#include <cstdlib>

namespace ostrel {
namespace {

// The draft's keys of the controls that are not boxes.
constexpr const char* kDraftSex = "组合框4";
constexpr const char* kDraftAdmission = "选择框1";
constexpr const char* kDraftDischarge = "选择框2";

// Panel boxes, their settings keys and the PatientInfo field each holds, in the Enter chain order.
struct PanelBox {
    const char* box;
    TextKey key;
    // A pointer to member lets one loop read or write each field through info.*p.field.
    std::string PatientInfo::*field;
};
const PanelBox kPanel[] = {
    {"编辑框45", setting::patient::InpatientNumber, &PatientInfo::inpatientNumber},
    {"编辑框37", setting::patient::Name, &PatientInfo::patientName},
    {"编辑框39", setting::patient::Age, &PatientInfo::age},
    {"编辑框40", setting::patient::Occupation, &PatientInfo::occupation},
    {"编辑框41", setting::patient::MaritalStatus, &PatientInfo::maritalStatus},
    {"编辑框42", setting::patient::Nation, &PatientInfo::nation},
    {"编辑框50", setting::patient::Birthplace, &PatientInfo::birthplace},
    {"编辑框43", setting::patient::HistoryNarrator, &PatientInfo::historyNarrator},
    {"编辑框44", setting::patient::BedNumber, &PatientInfo::bedNumber},
    {"编辑框46", setting::patient::AdmissionTime, &PatientInfo::admissionTime},
    {"编辑框51", setting::patient::RecordTime, &PatientInfo::recordTime},
    {"编辑框47", setting::patient::DischargeTime, &PatientInfo::dischargeTime},
    {"编辑框48", setting::patient::DaysInHospital, &PatientInfo::daysInHospital},
};

// A whole number as a box or data.ini holds it, blanks around it allowed; nothing when the text
// is not one.
std::optional<int> wholeNumber(std::string_view text)
{
    bool ok = false;
    // " 12 " gives 12; "", "12a" or "abc" give nothing.
    const int value = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

} // namespace

void readPanel(PatientInfo& info, const FormTexts& boxes, const std::string& sex)
{
    // Only the table's fields and the sex are set. ageYears, admissionMoment, print and the other
    // fields keep their values.
    for (const PanelBox& p : kPanel) info.*p.field = formText(boxes, p.box);
    info.sex = sex;
}

BoxFill pagesOfPatient(const PatientInfo& p)
{
    // One field can fill several boxes; the name, for example, goes to 编辑框_姓名, 编辑框9, 编辑框2 and
    // 编辑框52.
    return {
        {"编辑框_姓名", p.patientName}, {"编辑框_性别", p.sex},     {"编辑框_年龄", p.age},
        {"编辑框_床号", p.bedNumber},   {"编辑框_住院号", p.inpatientNumber},
        {"编辑框9", p.patientName},     {"编辑框14", p.sex},        {"编辑框10", p.age},
        {"编辑框15", p.birthplace},     {"编辑框11", p.occupation}, {"编辑框13", p.maritalStatus},
        {"编辑框12", p.nation},         {"编辑框18", p.historyNarrator},
        {"编辑框16", p.admissionTime},  {"编辑框17", p.recordTime},
        {"编辑框2", p.patientName},     {"编辑框33", p.sex},        {"编辑框34", p.age},
        {"编辑框35", p.bedNumber},      {"编辑框36", p.inpatientNumber},
        {"编辑框52", p.patientName},    {"编辑框53", p.age},        {"编辑框54", p.sex},
        {"编辑框55", p.admissionTime},  {"编辑框56", p.dischargeTime},
        {"编辑框57", p.daysInHospital},
    };
}

void keepPanel(const SettingsFile& settings, const PatientInfo& info, int sexIndex)
{
    for (const PanelBox& b : kPanel) settings.write(b.key, info.*b.field);
    // The sex is kept as its item position, not as its text.
    settings.write(setting::patient::Sex, sexIndex);
}

BoxFill panelOfLookup(const PatientFill& fill)
{
    // The name and age come first, and the three default boxes follow only when defaults exist.
    // The number, nation and birthplace boxes are not listed, so they keep what was typed.
    BoxFill boxes{{"编辑框37", fill.name}, {"编辑框39", fill.age}};
    if (fill.defaults) {
        boxes.emplace_back("编辑框40", fill.defaults->occupation);
        boxes.emplace_back("编辑框41", fill.defaults->maritalStatus);
        boxes.emplace_back("编辑框43", fill.defaults->historyNarrator);
    }
    boxes.insert(boxes.end(), {{"编辑框44", fill.bedNumber},
                               {"编辑框46", fill.admissionTime},
                               {"编辑框51", fill.recordTime},
                               {"编辑框47", fill.dischargeTime},
                               {"编辑框48", fill.daysInHospital}});
    return boxes;
}

RecordNotice noSuchPatient() { return {"无此住院号信息，请确认住院号！", "错误", RecordNotice::Icon::Error}; }

std::optional<RecordNotice> lookupQuestion(const PatientFill& fill)
{
    // The question is only asked for a patient still in the ward.
    if (!fill.stillInWard) return std::nullopt;
    return RecordNotice{"患者" + fill.name + "尚未出院，要继续吗？", "提示"};
}

PanelShown keptPanel(const SettingsFile& settings)
{
    PanelShown shown;
    for (const PanelBox& b : kPanel) shown.boxes[b.box] = settings.read(b.key);
    // The raw stored text is parsed, so " 2" gives 2, while an absent or non-numeric value gives
    // 0.
    shown.sexIndex = wholeNumber(settings.stored(setting::patient::Sex)).value_or(0);
    shown.admission = settings.read(setting::WriteAdmission);
    shown.discharge = settings.read(setting::WriteDischarge);
    return shown;
}

void keepChoice(const SettingsFile& settings, bool admission, bool on)
{
    settings.write(admission ? setting::WriteAdmission : setting::WriteDischarge, on);
}

std::optional<std::pair<int, int>> keptPlace(const SettingsFile& settings, int screenWidth, int screenHeight)
{
    const auto x = wholeNumber(settings.stored(setting::WriterLeft));
    const auto y = wholeNumber(settings.stored(setting::WriterTop));
    // Both coordinates must parse. Because the absolute value is compared, negative positions are
    // allowed: with width 1920, x = -1920 is accepted and 1921 is not.
    if (!x || !y || std::abs(*x) > screenWidth || std::abs(*y) > screenHeight) return std::nullopt;
    return std::pair{*x, *y};
}

void keepPlace(const SettingsFile& settings, int x, int y)
{
    settings.write(setting::WriterLeft, x);
    settings.write(setting::WriterTop, y);
}

FormTexts draftTexts(FormTexts boxes, int sexIndex, bool admission, bool discharge)
{
    // These entries overwrite any box with the same names. A sex index of -1 is stored as "-1".
    boxes[kDraftSex] = std::to_string(sexIndex);
    boxes[kDraftAdmission] = admission ? "1" : "0";
    boxes[kDraftDischarge] = discharge ? "1" : "0";
    return boxes;
}

PanelShown panelOfDraft(const Draft& draft)
{
    PanelShown shown;
    shown.boxes = draft.texts;
    // The control entries are removed so that boxes holds only box texts.
    for (const char* control : {kDraftSex, kDraftAdmission, kDraftDischarge}) shown.boxes.erase(control);
    shown.sexIndex = wholeNumber(formText(draft.texts, kDraftSex)).value_or(0);
    // Only the exact text "1" ticks a box; anything else, absence included, leaves it unticked.
    shown.admission = formText(draft.texts, kDraftAdmission) == "1";
    shown.discharge = formText(draft.texts, kDraftDischarge) == "1";
    return shown;
}

std::string draftNotice(const Draft& draft) { return "已恢复上次未写完的病历（" + draft.savedAt + "）"; }

} // namespace ostrel
