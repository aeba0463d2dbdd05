// The basic page's rules: which box index a stored value shows, and what a confirmed choice
// stores and changes.
#include "app/SettingsRules.h"

#include "core/Settings.h"
#include "core/SettingsFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

using namespace ostrel;

// Each stored text gets three readings. Per these rows, the style index takes a leading number and
// caps it at 3: "7" reads 3, "2abc" reads 2 and " 1" reads 1. Negative or unreadable text reads 0.
// Only the exact text "0" gives the network edition. The texts "", "-1", "x" and "00" also show
// edition box 0, yet they count as local.
TEST(BasicSettingsRule, BoxIndexOfAStoredValue)
{
    // The expected style box index, edition box index and network flag for one stored string.
    struct Case { const char* stored; int style; int edition; bool network; };
    const Case cases[] = {
        {"", 0, 0, false},     // absent: the first entries, yet the local edition
        {"0", 0, 0, true},     {"1", 1, 1, false}, {"2", 2, 1, false}, {"3", 3, 1, false},
        {"7", 3, 1, false},    {"-1", 0, 0, false}, {"x", 0, 0, false}, {"2abc", 2, 1, false},
        {" 1", 1, 1, false},   {"00", 0, 0, false},
    };
    // The three readers are checked separately, and the stored text is streamed on failure to name
    // the row.
    for (const Case& c : cases) {
        EXPECT_EQ(BasicSettingsRule::styleIndex(c.stored), c.style) << c.stored;
        EXPECT_EQ(BasicSettingsRule::editionIndex(c.stored), c.edition) << c.stored;
        EXPECT_EQ(BasicSettingsRule::networkEdition(c.stored), c.network) << c.stored;
    }
}

// Each test gets a folder of its own under the system temp folder. It is named from the run's
// random seed and the test's name, so no two tests share a data file.
class BasicConfirm : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = std::filesystem::temp_directory_path() /
                ("ostrel-basic-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears anything left by an earlier run with the same seed and test name before the
        // folder is made.
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }
    // Only builds a SettingsFile for a path inside the folder; nothing is written until a test
    // stores a value.
    SettingsFile file(const char* name) const { return SettingsFile((m_dir / name).string()); }

    std::filesystem::path m_dir;
};

// Traces confirm() through the edition rule. A change of edition before login gives RelabelLogin,
// and a change while logged in gives Relogin. An absent key or an odd value such as "5" counts as
// the local edition, so choosing local then changes nothing. Per these rows, the hospital name is
// taken only when one is typed, and not when a stored network edition meets a logged-in user.
TEST_F(BasicConfirm, TheEditionRuleAndTheHospitalName)
{
    struct Case {
        const char* what;
        std::optional<const char*> storedEdition;   // nullopt: the key is absent
        int chosenEdition;
        bool loggedIn;
        const char* typedName;
        EditionEffect effect;
        bool network;
        bool takeName;
    };
    const Case cases[] = {
        {"absent, local chosen", std::nullopt, 1, false, "", EditionEffect::None, false, false},
        {"absent, network chosen before login", std::nullopt, 0, false, "院", EditionEffect::RelabelLogin, true, true},
        {"absent, network chosen logged in", std::nullopt, 0, true, "院", EditionEffect::Relogin, true, true},
        {"network kept logged in", "0", 0, true, "院", EditionEffect::None, true, false},
        {"network left logged in", "0", 1, true, "院", EditionEffect::Relogin, false, false},
        {"network left before login", "0", 1, false, "院", EditionEffect::RelabelLogin, false, true},
        {"odd stored value is local", "5", 1, true, "院", EditionEffect::None, false, true},
        {"no name typed", "1", 1, false, "", EditionEffect::None, false, false},
    };
    // The counter gives each row its own ini file, so one row's stored edition cannot leak into
    // the next.
    int n = 0;
    for (const Case& c : cases) {
        const SettingsFile settings = file(("data" + std::to_string(n++) + ".ini").c_str());
        // An old name is written first, so the check below can tell that an empty typed name keeps
        // "旧名".
        settings.write(setting::HospitalName, "旧名");
        // Rows with nullopt skip the store, so the Edition key stays absent.
        if (c.storedEdition) settings.store(setting::Edition, *c.storedEdition);
        // Every row chooses style 2 and hands in its own logged-in state.
        const BasicOutcome outcome = BasicSettingsRule::confirm(settings, BasicChoice{2, c.typedName, c.chosenEdition}, c.loggedIn);
        EXPECT_EQ(outcome.effect, c.effect) << c.what;
        EXPECT_EQ(outcome.networkEdition, c.network) << c.what;
        EXPECT_EQ(outcome.takeHospitalName, c.takeName) << c.what;
        EXPECT_EQ(outcome.style, 2) << c.what;
        EXPECT_TRUE(outcome.stored) << c.what;
        // Whatever was stored before, the chosen edition index is stored as its decimal text.
        EXPECT_EQ(settings.stored(setting::Edition), std::to_string(c.chosenEdition)) << c.what;
        EXPECT_EQ(settings.stored(setting::Style), "2") << c.what;
        // The file's name changes whenever non-empty text was typed, even in rows where
        // takeHospitalName is false.
        EXPECT_EQ(settings.read(setting::HospitalName), *c.typedName ? c.typedName : "旧名") << c.what;
        // What is stored reads back as the chosen boxes.
        const BasicChoice back = BasicSettingsRule::read(settings);
        EXPECT_EQ(back.style, 2) << c.what;
        EXPECT_EQ(back.edition, c.chosenEdition) << c.what;
    }
}

// confirm() must report stored == false and withhold the name in both failing cases, and the old
// name must stay in the file.
TEST_F(BasicConfirm, ARefusedWriteIsNoSuccess)
{
    // A name with a line break is refused; a data.ini that is a folder refuses everything.
    const SettingsFile settings = file("data.ini");
    settings.write(setting::HospitalName, "旧名");
    BasicOutcome outcome = BasicSettingsRule::confirm(settings, BasicChoice{1, "新\r\n[院]", 1}, false);
    EXPECT_FALSE(outcome.stored);
    EXPECT_FALSE(outcome.takeHospitalName);
    EXPECT_EQ(settings.read(setting::HospitalName), "旧名");

    // The inner "x" makes folder.ini a non-empty directory, which cannot be opened or replaced as
    // a file.
    std::filesystem::create_directories(m_dir / "folder.ini" / "x");
    outcome = BasicSettingsRule::confirm(file("folder.ini"), BasicChoice{1, "新院", 1}, false);
    EXPECT_FALSE(outcome.stored);
    EXPECT_FALSE(outcome.takeHospitalName);
}
