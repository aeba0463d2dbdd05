/*
 * Tests the text composers for admission records: the admission-condition sentence, the menstrual
 * and marital history, age-based defaults, padding of inpatient numbers, and filling a patient
 * form from a row read through a lookup function. Each test compares exact texts, so spacing and
 * punctuation matter.
 */
#include "record/Composition.h"

#include <gtest/gtest.h>

#include <map>

using namespace ostrel;

namespace {

const std::string kMarriedWithChildren = "已婚已育，配偶及1子1女均体健，夫妻关系和睦。";
const std::string kCycle = "，月经量中等，无痛经史，白带无异常。";

TEST(AdmissionCondition, SpacingWithAndWithoutBloodPressure)
{
    // Without a blood pressure two spaces stand before the last field; with one, the Bp part and
    // three spaces.
    ConditionFields f{"发热3天", "38.5", "90", "20", "", "神清"};
    EXPECT_EQ(admissionConditionSentence(f), "因发热3天入院，入院时体查：T38.5℃ P90次/分 R20次/分  神清");
    f.bloodPressure = "120/80";
    EXPECT_EQ(admissionConditionSentence(f),
              "因发热3天入院，入院时体查：T38.5℃ P90次/分 R20次/分 Bp120/80mmHg   神清");
}

TEST(MenstrualHistory, ComposedFromSexMaritalAgeAndAdmission)
{
    const DateTime admitted{2015, 12, 12, 8, 0, 0};
    const std::string withLmp = "14岁月经初潮，3-5天/28-30天，2015/12/12" + kCycle;
    struct Case {
        const char* sex;
        const char* marital;
        int age;
        std::string expected;
    };
    // Women at 26, 30 and 52 get the text with the last period on the admission date; 53 gets the
    // menopause text. The status 已 gives married without children, an empty one counts as
    // unmarried, an unmarried girl of 14 gets nothing. Men get text only when married, different
    // at 30 and 25; any other sex gets nothing.
    const Case cases[] = {
        {"女", "已婚", 30, withLmp + kMarriedWithChildren},
        {"女", "已婚", 26, withLmp + kMarriedWithChildren},
        {"女", "已婚", 52, withLmp + kMarriedWithChildren},
        {"女", "已婚", 53, "14岁月经初潮，52岁绝经。已婚已育，配偶及2子1女均体健，夫妻关系和睦。"},
        {"女", "已", 25, withLmp + "已婚未育，配偶体健，夫妻关系和睦。"},
        {"女", "未婚", 15, withLmp + "未婚未育。"},
        {"女", "未婚", 14, ""},
        {"女", "", 40, withLmp + "未婚未育。"},
        {"男", "已婚", 30, "22岁结婚，生1子1女，爱人及子女均健。"},
        {"男", "已婚", 25, "已婚，未育，爱人体健。"},
        {"男", "未婚", 40, ""},
        {"", "已婚", 30, ""},
        {"未知", "已婚", 30, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(composedMenstrualHistory(c.sex, c.marital, c.age, admitted), c.expected)
            << c.sex << "/" << c.marital << "/" << c.age;
}

TEST(MenstrualHistory, QuickButtonsUseTheLastAdmissionStamp)
{
    // 1449878400000 ms is midnight UTC on 2015-12-12; dates are written without zero padding, as
    // 1970/1/1 shows.
    EXPECT_EQ(menstrualQuickText("1449878400000"),
              "14岁月经初潮，3-5天/28-30天，2015/12/12" + kCycle + kMarriedWithChildren);
    // Before any lookup the stamp is empty and the date reads as the epoch.
    EXPECT_EQ(menstrualQuickText(""), "14岁月经初潮，3-5天/28-30天，1970/1/1" + kCycle + kMarriedWithChildren);
    EXPECT_EQ(menopauseQuickText(), "14岁月经初潮，52岁绝经。已婚已育，配偶及2子1女均体健，夫妻关系和睦。");
}

TEST(AgeDefaults, RulesInOrder)
{
    struct Case {
        const char* age;
        const char* occupation;   // nullptr: no defaults
        const char* marital;
        const char* narrator;
        int years;
    };
    // The leading number is taken whatever the unit, so 8个月 and 20天 give 8 and 20 while the
    // defaults are infant ones; a bare 岁 gives 0, and a number with no unit gives years but no
    // defaults.
    const Case cases[] = {
        {"35岁", "农民", "已婚", "患者本人", 35},   {"20岁", "农民", "已婚", "患者本人", 20},
        {"19岁", "农民", "未婚", "患者本人", 19},   {"18岁", "学生", "未婚", "患者本人", 18},
        {"12岁", "学生", "未婚", "患者本人", 12},   {"11岁", "学生", "未婚", "患儿家属", 11},
        {"7岁", "学生", "未婚", "患儿家属", 7},     {"6岁", "学龄前儿童", "未婚", "患儿家属", 6},
        {"4岁", "学龄前儿童", "未婚", "患儿家属", 4}, {"3岁", "幼儿", "未婚", "患儿家属", 3},
        {"2岁", "幼儿", "未婚", "患儿家属", 2},     {"1岁", "婴儿", "未婚", "患儿家属", 1},
        {"岁", "婴儿", "未婚", "患儿家属", 0},      {"8个月", "婴儿", "未婚", "患儿家属", 8},
        {"20天", "婴儿", "未婚", "患儿家属", 20},  
        {"35", nullptr, nullptr, nullptr, 35},      {"", nullptr, nullptr, nullptr, 0},
    };
    for (const auto& c : cases) {
        const auto d = ageDefaults(c.age);
        EXPECT_EQ(ageYearsOf(c.age), c.years) << c.age;
        if (!c.occupation) {
            EXPECT_FALSE(d.has_value()) << c.age;
            continue;
        }
        ASSERT_TRUE(d.has_value()) << c.age;
        EXPECT_EQ(d->occupation, c.occupation) << c.age;
        EXPECT_EQ(d->maritalStatus, c.marital) << c.age;
        EXPECT_EQ(d->historyNarrator, c.narrator) << c.age;
    }
}

TEST(InpatientNumber, PaddedToTenBytesThenHalfWidth)
{
    // Shorter than ten bytes gets leading zeros, longer is kept; four full-width digits count as 8
    // bytes, so two zeros go in front: 001234.
    EXPECT_EQ(padInpatientNumber("1234"), "0000001234");
    EXPECT_EQ(padInpatientNumber("123456789012"), "123456789012");
    EXPECT_EQ(padInpatientNumber("0123456789"), "0123456789");
    // Full-width digits count two bytes each before they become half-width.
    EXPECT_EQ(padInpatientNumber("１２３４"), "001234");
}

TEST(PatientFill, FromHisRow)
{
    std::map<std::string, std::string, std::less<>> row = {
        {"PATIENTNAME", "张三"}, {"SEXCODE", "2"},          {"AGE", "35岁"},
        {"BEDNO", "12"},         {"INDATE", "1449878400000"}, {"OUT_DATE", "1450137600123"},
        {"CLINICDIAGNOSE", "肺炎"},
    };
    const auto get = [&](std::string_view name) {
        const auto it = row.find(name);
        return it == row.end() ? std::string() : it->second;
    };
    PatientFill f = patientFillFromRow(get);
    EXPECT_EQ(f.name, "张三");
    EXPECT_EQ(f.sexIndex, 1);
    EXPECT_EQ(f.ageYears, 35);
    ASSERT_TRUE(f.defaults.has_value());
    EXPECT_EQ(f.defaults->maritalStatus, "已婚");
    EXPECT_EQ(f.bedNumber, "12");
    EXPECT_EQ(f.diagnosis, "肺炎");
    // Midnight UTC shows as 8:0, eight hours ahead, minutes unpadded; OUT_DATE is three days plus
    // 123 ms later, giving 3 days.
    EXPECT_EQ(f.admissionTime, "2015/12/12 8:0");
    EXPECT_EQ(f.recordTime, "2015/12/12 19:00");
    EXPECT_EQ(f.admissionMoment, (DateTime{2015, 12, 12, 8, 0, 0}));
    EXPECT_EQ(f.dischargeTime, "2015/12/15 8:0");
    EXPECT_EQ(f.daysInHospital, "3");
    EXPECT_FALSE(f.stillInWard);

    // Hours do not count: 23:00 to 01:00 of the next day is one day.
    row["INDATE"] = "1449932400000";   // 2015-12-12 23:00
    row["OUT_DATE"] = "1449939600000"; // 2015-12-13 01:00
    EXPECT_EQ(patientFillFromRow(get).daysInHospital, "1");

    struct SexCase { const char* code; int index; };
    // Code 1 gives index 0, 2 gives 1, and every other code, empty included, gives 2.
    for (const SexCase c : {SexCase{"1", 0}, SexCase{"2", 1}, SexCase{"0", 2}, SexCase{"", 2}, SexCase{"9", 2}}) {
        row["SEXCODE"] = c.code;
        EXPECT_EQ(patientFillFromRow(get).sexIndex, c.index) << c.code;
    }

    // Not discharged yet: nothing is made up for the discharge boxes.
    row["OUT_DATE"] = "";
    f = patientFillFromRow(get);
    EXPECT_EQ(f.dischargeTime, "");
    EXPECT_EQ(f.daysInHospital, "");
    EXPECT_TRUE(f.stillInWard);
    EXPECT_EQ(f.admissionTime, "2015/12/12 23:0");
}

} // namespace
