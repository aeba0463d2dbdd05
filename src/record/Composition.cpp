/*
 * Builds the record texts that are composed rather than stored: the admission-condition sentence,
 * the menstrual and marital history chosen by sex, marital status and age, and the age-based
 * defaults. It also turns a HIS patient row into the values the panel shows. Stamps and ages
 * arrive as text, and both go through the one lenient integer reader. A stamp becomes a moment
 * through its first ten characters, and an age becomes whole years with every "岁" removed.
 */
#include "record/Composition.h"

#include "core/Gbk.h"
#include "core/TextRoutines.h"

#include <cctype>

namespace ostrel {
namespace {

constexpr const char* kMenarche = "14岁月经初潮，3-5天/28-30天，";
constexpr const char* kCycleTail = "，月经量中等，无痛经史，白带无异常。";

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Leading integer of a text, as a typed-number read: blanks skipped, an optional sign, digits.
std::int64_t leadingInteger(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    std::int64_t value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > 0x7fffffffLL * 1000) break;   // far beyond any stamp or age
    }
    return negative ? -value : value;
}

std::string withoutYears(std::string_view age)
{
    return ReplaceMany(age, {{"岁", ""}}, -1, 1, true);
}

std::string lmpText(const DateTime& moment) { return formatDate("yy/mm/dd", moment); }

} // namespace

std::string formText(const FormTexts& form, std::string_view name)
{
    const auto it = form.find(name);
    return it == form.end() ? std::string() : it->second;
}

// Without a blood pressure the "Bp…mmHg" part is dropped and two blanks follow "次/分"; with one,
// three blanks follow "mmHg". Either way the examination text comes last.
std::string admissionConditionSentence(const ConditionFields& f)
{
    std::string s = "因" + f.chiefComplaint + "入院，入院时体查：T" + f.temperature + "℃ P" + f.pulse + "次/分 R" +
                    f.respiration;
    if (f.bloodPressure.empty())
        s += "次/分  ";
    else
        s += "次/分 Bp" + f.bloodPressure + "mmHg   ";
    return s + f.examination;
}

std::string composedMenstrualHistory(std::string_view sex, std::string_view marital, std::int32_t ageYears,
                                     const DateTime& admissionMoment)
{
    // Any "已" in the marital text counts as married, so "已婚" and "已离" both do.
    const bool married = contains(marital, "已");
    if (sex == "女") {
        if (married) {
            // The order of the checks matters: 53 must be tested before 26, or older married women
            // would get the cycle text instead of the menopause one.
            if (ageYears >= 53) return menopauseQuickText();
            if (ageYears >= 26)
                return std::string(kMenarche) + lmpText(admissionMoment) + kCycleTail +
                       "已婚已育，配偶及1子1女均体健，夫妻关系和睦。";
            return std::string(kMenarche) + lmpText(admissionMoment) + kCycleTail + "已婚未育，配偶体健，夫妻关系和睦。";
        }
        // An unmarried woman of 15 or more gets the cycle text ending "未婚未育"; a younger one gets
        // nothing.
        if (ageYears >= 15) return std::string(kMenarche) + lmpText(admissionMoment) + kCycleTail + "未婚未育。";
        return {};
    }
    // Unmarried men and any other sex text get the empty text.
    if (sex == "男" && married)
        return ageYears >= 26 ? "22岁结婚，生1子1女，爱人及子女均健。" : "已婚，未育，爱人体健。";
    return {};
}

std::string menstrualQuickText(std::string_view admissionStamp)
{
    // This is the same text as the married branch for ages 26 to 52, but the date comes from a raw
    // stamp rather than from a moment.
    return std::string(kMenarche) + lmpText(stampToDateTime(admissionStamp)) + kCycleTail +
           "已婚已育，配偶及1子1女均体健，夫妻关系和睦。";
}

std::string menopauseQuickText() { return "14岁月经初潮，52岁绝经。已婚已育，配偶及2子1女均体健，夫妻关系和睦。"; }

DateTime stampToDateTime(std::string_view stamp)
{
    // A 13-digit millisecond stamp "1700000000123" is read as "1700000000". A stamp shorter than
    // ten characters is read whole.
    return fromTimestamp(leadingInteger(stamp.substr(0, std::min<std::size_t>(stamp.size(), 10))));
}

std::int32_t ageYearsOf(std::string_view age)
{
    const std::int64_t n = leadingInteger(withoutYears(age));
    // Clamps to the int32 range. Because only "岁" is removed, "3月" still reads as 3.
    if (n > 0x7fffffff) return 0x7fffffff;
    if (n < -0x7fffffff) return -0x7fffffff;
    return static_cast<std::int32_t>(n);
}

std::optional<AgeDefaults> ageDefaults(std::string_view age)
{
    static const AgeDefaults infant{"婴儿", "未婚", "患儿家属"};
    // "岁" is tested first, so "1岁3月" gives 1 year, which leads to the infant defaults. Zero or
    // negative years also fall in the first band.
    if (contains(age, "岁")) {
        const std::int32_t n = ageYearsOf(age);
        if (n <= 1) return infant;
        if (n <= 3) return AgeDefaults{"幼儿", "未婚", "患儿家属"};
        if (n <= 6) return AgeDefaults{"学龄前儿童", "未婚", "患儿家属"};
        if (n <= 11) return AgeDefaults{"学生", "未婚", "患儿家属"};
        if (n <= 18) return AgeDefaults{"学生", "未婚", "患者本人"};
        if (n == 19) return AgeDefaults{"农民", "未婚", "患者本人"};
        return AgeDefaults{"农民", "已婚", "患者本人"};
    }
    if (contains(age, "月") || contains(age, "天")) return infant;
    return std::nullopt;
}

std::string padInpatientNumber(std::string_view typed)
{
    std::string text(typed);
    // Length is counted in GBK bytes, so each Chinese character counts as two. "12345" becomes
    // "0000012345"; text of ten bytes or more is left as it is.
    const std::size_t bytes = gbk::fromUtf8(text).size();
    if (bytes < 10) text.insert(0, 10 - bytes, '0');
    return HalfWidth(text);
}

int daysBetween(const DateTime& from, const DateTime& to)
{
    // Only the dates count: the hours of both moments are dropped.
    return static_cast<int>(daysFromCivil(to.year, to.month, to.day) - daysFromCivil(from.year, from.month, from.day));
}

PatientFill patientFillFromRow(const std::function<std::string(std::string_view)>& field)
{
    PatientFill fill;
    fill.name = field("PATIENTNAME");
    const std::string sex = field("SEXCODE");
    // "2" maps to index 1 (女) and "1" to index 0 (男); any other code maps to 2 (未知).
    fill.sexIndex = sex == "2" ? 1 : sex == "1" ? 0 : 2;
    fill.age = field("AGE");
    fill.defaults = ageDefaults(fill.age);
    fill.ageYears = ageYearsOf(fill.age);
    fill.bedNumber = field("BEDNO");
    fill.admissionStamp = field("INDATE");
    fill.dischargeStamp = field("OUT_DATE");
    fill.stillInWard = fill.dischargeStamp.empty();
    fill.diagnosis = field("CLINICDIAGNOSE");

    const DateTime admitted = stampToDateTime(fill.admissionStamp);
    fill.admissionTime = formatDate("yy/mm/dd hh:tt", admitted);
    // The record time is the admission date with a fixed 19:00, whatever the admission hour.
    fill.recordTime = formatDate("yy/mm/dd ", admitted) + "19:00";
    fill.admissionMoment = admitted;
    // A patient still in the ward has no discharge stamp: the two boxes stay empty for the doctor
    // to type, rather than showing a discharge in 1970 and a negative stay.
    if (!fill.dischargeStamp.empty()) {
        const DateTime discharged = stampToDateTime(fill.dischargeStamp);
        fill.dischargeTime = formatDate("yy/mm/dd hh:tt", discharged);
        fill.daysInHospital = std::to_string(daysBetween(admitted, discharged));
    }
    return fill;
}

} // namespace ostrel
