/*
 * Checks how a patient's particulars travel between the panel's boxes, the settings file, the
 * record pages, a saved draft and a lookup's result. The panel is read into a PatientInfo, which
 * is stored in settings and read back as the panel shown at opening. The same PatientInfo is
 * spread over the page boxes, and drafts and lookups are turned into panel contents. Each test
 * works on its own data.ini through DataIni.
 */
#include "core/Settings.h"
#include "core/SettingsFile.h"
#include "record/PatientParticulars.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

using namespace ostrel;
namespace fs = std::filesystem;

namespace {

// data.ini in a folder of /tmp, gone with the test.
struct DataIni {
    // The process id and test name keep concurrent runs and tests apart; folder is declared before
    // settings, so it is already set when settings is built from it.
    fs::path folder = fs::temp_directory_path() / ("record-particulars-" + std::to_string(::getpid()) + "-" +
                                                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
    SettingsFile settings{(folder / "data.ini").string()};
    // Clears whatever an earlier run may have left, then makes the folder.
    DataIni() { fs::remove_all(folder), fs::create_directories(folder); }
    ~DataIni() { fs::remove_all(folder); }
};

// Panel box, settings key, the particular's text in `kPatient`, in the Enter chain order.
namespace patient = setting::patient;
// Each text is both what the box holds and what the key must store, so one table drives both
// filling and checking.
const std::tuple<const char*, TextKey, const char*> kPanel[] = {
    {"编辑框45", patient::InpatientNumber, "0000001234"}, {"编辑框37", patient::Name, "王芳"},
    {"编辑框39", patient::Age, "30岁"},                    {"编辑框40", patient::Occupation, "农民"},
    {"编辑框41", patient::MaritalStatus, "已婚"},          {"编辑框42", patient::Nation, "汉族"},
    {"编辑框50", patient::Birthplace, "湖北"},             {"编辑框43", patient::HistoryNarrator, "患者本人"},
    {"编辑框44", patient::BedNumber, "7"},                 {"编辑框46", patient::AdmissionTime, "2015/12/12 8:0"},
    {"编辑框51", patient::RecordTime, "2015/12/12 19:00"}, {"编辑框47", patient::DischargeTime, "2015/12/15 8:0"},
    {"编辑框48", patient::DaysInHospital, "3"},
};

FormTexts panelBoxes()
{
    // A box outside kPanel; if it leaked into the pages, the count check on them would fail.
    FormTexts boxes{{"编辑框8", "不是面板的"}};
    for (const auto& [box, key, text] : kPanel) boxes[box] = text;
    return boxes;
}

TEST(PatientParticulars, FillReadsThePanelCopiesItIntoThePagesAndKeepsIt)
{
    DataIni ini;
    PatientInfo info;
    info.ageYears = 30;   // the lookup's, untouched
    readPanel(info, panelBoxes(), "女");
    EXPECT_EQ(info.sex, "女");
    EXPECT_EQ(info.ageYears, 30);

    // The third argument is stored as the sex exactly as given: 1 gives "1" and -1 gives "-1".
    keepPanel(ini.settings, info, 1);
    for (const auto& [box, key, text] : kPanel) EXPECT_EQ(ini.settings.read(key), text) << key.key;
    EXPECT_EQ(ini.settings.stored(setting::patient::Sex), "1");
    keepPanel(ini.settings, info, -1);
    EXPECT_EQ(ini.settings.stored(setting::patient::Sex), "-1");

    // The pages: each box with the particular of its meaning (neighbours differ to catch a swap).
    const FormTexts pages = [&] {
        FormTexts t;
        // Put into a map so boxes can be looked up by name; a box listed twice would collapse and
        // fail the count check.
        for (const auto& [box, text] : pagesOfPatient(info)) t[box] = text;
        return t;
    }();
    const std::pair<const char*, const char*> expected[] = {
        {"编辑框_姓名", "王芳"}, {"编辑框_性别", "女"}, {"编辑框_年龄", "30岁"}, {"编辑框_床号", "7"},
        {"编辑框_住院号", "0000001234"}, {"编辑框9", "王芳"}, {"编辑框14", "女"}, {"编辑框10", "30岁"},
        {"编辑框15", "湖北"}, {"编辑框11", "农民"}, {"编辑框13", "已婚"}, {"编辑框12", "汉族"},
        {"编辑框18", "患者本人"}, {"编辑框16", "2015/12/12 8:0"}, {"编辑框17", "2015/12/12 19:00"},
        {"编辑框2", "王芳"}, {"编辑框33", "女"}, {"编辑框34", "30岁"}, {"编辑框35", "7"}, {"编辑框36", "0000001234"},
        {"编辑框52", "王芳"}, {"编辑框53", "30岁"}, {"编辑框54", "女"}, {"编辑框55", "2015/12/12 8:0"},
        {"编辑框56", "2015/12/15 8:0"}, {"编辑框57", "3"}};
    EXPECT_EQ(pages.size(), std::size(expected));
    for (const auto& [box, text] : expected) EXPECT_EQ(formText(pages, box), text) << box;
}

TEST(PatientParticulars, TheOpeningShowsTheKeptPatient)
{
    DataIni ini;
    PanelShown kept = keptPanel(ini.settings);
    EXPECT_EQ(kept.boxes.size(), std::size(kPanel));   // every panel box, emptied when its key is absent
    EXPECT_EQ(formText(kept.boxes, "编辑框42"), "");
    EXPECT_EQ(kept.sexIndex, 0);
    EXPECT_FALSE(kept.admission || kept.discharge);

    for (const auto& [box, key, text] : kPanel) ini.settings.write(key, text);
    ini.settings.store(setting::WriteAdmission, "真");
    ini.settings.store(setting::WriteDischarge, "1");   // only "真" is on
    kept = keptPanel(ini.settings);
    for (const auto& [box, key, text] : kPanel) EXPECT_EQ(formText(kept.boxes, box), text) << box;
    EXPECT_TRUE(kept.admission);
    EXPECT_FALSE(kept.discharge);

    // Spaces around the number and one leading plus are accepted, and "5" comes back unchanged
    // with no range check. Anything that is not a whole integer, such as "1x", "+-1", "女" or
    // empty, gives 0.
    const std::pair<const char*, int> sexes[] = {{"1", 1}, {" 2 ", 2}, {"+2", 2}, {"-1", -1}, {"5", 5},
                                                 {"", 0},  {"女", 0},  {"1x", 0}, {"+-1", 0}};
    for (const auto& [text, index] : sexes) {
        ini.settings.store(setting::patient::Sex, text);
        EXPECT_EQ(keptPanel(ini.settings).sexIndex, index) << text;
    }
}

TEST(PatientParticulars, TheCheckBoxesAndThePlaceOfTheWindowAreKept)
{
    DataIni ini;
    // The first flag picks the box, admission when true, and the second is its state, stored as
    // "真" or "假"; each call leaves the other box alone.
    keepChoice(ini.settings, true, true);
    keepChoice(ini.settings, false, false);
    EXPECT_EQ(ini.settings.stored(setting::WriteAdmission), "真");
    EXPECT_EQ(ini.settings.stored(setting::WriteDischarge), "假");
    keepChoice(ini.settings, false, true);
    keepChoice(ini.settings, true, false);
    EXPECT_FALSE(keptPanel(ini.settings).admission);
    EXPECT_TRUE(keptPanel(ini.settings).discharge);

    EXPECT_FALSE(keptPlace(ini.settings, 1920, 1080).has_value());   // nothing kept yet
    keepPlace(ini.settings, -8, 30);
    EXPECT_EQ(ini.settings.stored(setting::WriterLeft), "-8");
    EXPECT_EQ(ini.settings.stored(setting::WriterTop), "30");
    EXPECT_EQ(keptPlace(ini.settings, 1920, 1080), (std::pair{-8, 30}));

    struct Case {
        const char *left, *top;
        std::optional<std::pair<int, int>> place;
    };
    // A place counts only when both values are whole integers with left within ±1920 and top
    // within ±1080 of the screen size given. So 1920 and -1920 pass, 1921 and -1081 do not, and
    // empty, "10px" or "99999" give nothing.
    const Case cases[] = {
        {"1920", "1080", std::pair{1920, 1080}}, {"-1920", " 5 ", std::pair{-1920, 5}},
        {"1921", "10", std::nullopt},            {"10", "-1081", std::nullopt},
        {"", "10", std::nullopt},                {"10", "", std::nullopt},
        {"10px", "10", std::nullopt},            {"99999", "10", std::nullopt},
    };
    for (const auto& c : cases) {
        ini.settings.store(setting::WriterLeft, c.left);
        ini.settings.store(setting::WriterTop, c.top);
        EXPECT_EQ(keptPlace(ini.settings, 1920, 1080), c.place) << c.left << "," << c.top;
    }
}

TEST(PatientParticulars, ADraftGivesBackWhatItTook)
{
    const FormTexts boxes{{"编辑框37", "王芳"}, {"编辑框19", "咳嗽三天\n加重一天"}, {"编辑框8", ""}};
    // Both sex signs, and each check box both on and off, must come back exactly from a draft.
    for (const auto& [sex, admission, discharge] : {std::tuple{1, true, false}, std::tuple{-1, false, true}}) {
        const Draft draft{"2026-12-14 09:30:00", draftTexts(boxes, sex, admission, discharge)};
        EXPECT_EQ(panelOfDraft(draft), (PanelShown{boxes, sex, admission, discharge}));
    }
    // The controls are stored beside the boxes: the sex index as its number, and the check boxes
    // as "1" and "0".
    EXPECT_EQ(draftTexts(boxes, 2, true, false).at("组合框4"), "2");
    EXPECT_EQ(draftTexts(boxes, 2, true, false).at("选择框1"), "1");
    EXPECT_EQ(draftTexts(boxes, 2, true, false).at("选择框2"), "0");
    // A draft without the controls shows the first sex and no record chosen.
    EXPECT_EQ(panelOfDraft({"t", boxes}), (PanelShown{boxes, 0, false, false}));
    EXPECT_EQ(draftNotice({"2026-12-14 09:30:00", {}}), "已恢复上次未写完的病历（2026-12-14 09:30:00）");
}

TEST(PatientParticulars, ALookedUpPatientFillsThePanel)
{
    PatientFill fill;
    fill.name = "王芳";
    fill.age = "30岁";
    fill.bedNumber = "7";
    fill.admissionTime = "2015/12/12 8:0";
    fill.recordTime = "2015/12/12 19:00";
    fill.dischargeTime = "2015/12/15 8:0";
    fill.daysInHospital = "3";
    const BoxFill withoutDefaults = {{"编辑框37", "王芳"},           {"编辑框39", "30岁"},
                                     {"编辑框44", "7"},              {"编辑框46", "2015/12/12 8:0"},
                                     {"编辑框51", "2015/12/12 19:00"}, {"编辑框47", "2015/12/15 8:0"},
                                     {"编辑框48", "3"}};
    EXPECT_EQ(panelOfLookup(fill), withoutDefaults);   // the panel keeps what it had for the rest
    EXPECT_FALSE(lookupQuestion(fill).has_value());

    fill.defaults = AgeDefaults{"农民", "已婚", "患者本人"};
    fill.stillInWard = true;
    const BoxFill filled = panelOfLookup(fill);
    // The three default boxes go in after the age and before the bed, in the panel's Enter order,
    // so BoxFill keeps its order and positions 2 to 4 are checked.
    ASSERT_EQ(filled.size(), withoutDefaults.size() + 3);
    EXPECT_EQ(filled[2], (std::pair<std::string, std::string>{"编辑框40", "农民"}));
    EXPECT_EQ(filled[3], (std::pair<std::string, std::string>{"编辑框41", "已婚"}));
    EXPECT_EQ(filled[4], (std::pair<std::string, std::string>{"编辑框43", "患者本人"}));
    // Only a patient still in the ward raises a question, and its text names the patient.
    EXPECT_EQ(lookupQuestion(fill), (RecordNotice{"患者王芳尚未出院，要继续吗？", "提示"}));
    EXPECT_EQ(noSuchPatient(), (RecordNotice{"无此住院号信息，请确认住院号！", "错误", RecordNotice::Icon::Error}));
}

} // namespace
