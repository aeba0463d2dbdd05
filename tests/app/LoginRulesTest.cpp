// The login window's rules: which missing program file stops a login and whether the program
// ends, which advert the left panel shows, the database engine the spreadsheet check asks for,
// and the edition and first run of data.ini.
#include "app/LoginRules.h"
#include "app/ShellState.h"
#include "app/UserStore.h"
#include "core/Settings.h"
#include "core/SettingsFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

using namespace ostrel;

// missingProgramFile asks the callback about each name in a fixed order (入院模板.doc, then 出院模板.doc,
// then update) and stops at the first absent one, so the last name asked is the missing one; only
// a missing 入院模板.doc leaves the program running, and only update has its own caption and message.
TEST(LoginRules, MissingProgramFilesInTheirOrder)
{
    struct Case { std::set<std::string> present; const char* missing; const char* caption; bool ends; };
    const Case cases[] = {
        {{"入院模板.doc", "出院模板.doc", "update"}, nullptr, "", false},
        {{"出院模板.doc", "update"}, "入院模板.doc", "", false},
        {{"入院模板.doc", "update"}, "出院模板.doc", "", true},
        {{"入院模板.doc", "出院模板.doc"}, "update", "提示", true},
        {{}, "入院模板.doc", "", false},                   // the first missing one counts
        {{"入院模板.doc"}, "出院模板.doc", "", true},
    };
    for (const Case& c : cases) {
        std::vector<std::string> asked;
        const auto missing = LoginRules::missingProgramFile([&](const std::string& name) {
            asked.push_back(name);
            return c.present.count(name) > 0;
        });
        // A result exists exactly when some file is missing; the first row, with all three
        // present, gives none.
        ASSERT_EQ(missing.has_value(), c.missing != nullptr) << c.present.size();
        if (!missing) continue;
        EXPECT_EQ(asked.back(), c.missing);
        EXPECT_EQ(missing->caption, c.caption) << c.missing;
        EXPECT_EQ(missing->endsProgram, c.ends) << c.missing;
        if (std::string(c.missing) == "update")
            EXPECT_EQ(missing->message.rfind("程序不完整，当前程序缺少自动升级模块\r\n", 0), 0u);
        else
            EXPECT_EQ(missing->message, incompleteProgramMessage());
    }
}

TEST(LoginRules, AdvertOfTheLeftPanel)
{
    // 501 bytes is just above the size a picture needs; the "too small" row uses exactly 500,
    // which still counts as too small.
    const std::string bigPicture(501, 'x');
    struct Case { const char* name; bool reachable; const char* notice; bool text; bool picture; std::string bytes;
                  bool loads; int attempt; Advert advert; };
    // Rules the rows trace: no network gives NotNow; an empty notice gives LookAgain up to attempt
    // 10 and NotNow at 11; the text advert wins even when a picture is on; a picture needs more
    // than 500 bytes and a loader that succeeds, otherwise it becomes PoemForPicture; with neither
    // advert on the result is Neither.
    const Case cases[] = {
        {"no network", false, "n", true, false, "", true, 0, Advert::NotNow},
        {"not here yet", true, "", true, false, "", true, 0, Advert::LookAgain},
        {"last look", true, "", true, false, "", true, 10, Advert::LookAgain},
        {"given up", true, "", true, false, "", true, 11, Advert::NotNow},
        {"text first", true, "n", true, true, bigPicture, true, 3, Advert::Poem},
        {"picture", true, "n", false, true, bigPicture, true, 0, Advert::Picture},
        {"picture unreadable", true, "n", false, true, bigPicture, false, 0, Advert::PoemForPicture},
        {"picture too small", true, "n", false, true, std::string(500, 'x'), true, 0, Advert::PoemForPicture},
        {"neither", true, "n", false, false, bigPicture, true, 0, Advert::Neither},
    };
    for (const Case& c : cases) {
        NoticeInfo notices;
        notices.noticeText = c.notice;
        notices.textAdOn = c.text;
        notices.pictureAdOn = c.picture;
        notices.pictureBytes = c.bytes;
        int loadsAsked = 0;
        const Advert a = LoginRules::advert(c.reachable, notices, c.attempt, [&] {
            ++loadsAsked;
            return c.loads;
        });
        EXPECT_EQ(a, c.advert) << c.name;
        // the picture is read only for a picture advert large enough to be one
        EXPECT_EQ(loadsAsked > 0, c.advert == Advert::Picture || (c.advert == Advert::PoemForPicture && c.bytes.size() > 500))
            << c.name;
        // Only NotNow and LookAgain leave the advert undecided; every other value settles it.
        EXPECT_EQ(LoginRules::advertDecided(a), c.advert != Advert::NotNow && c.advert != Advert::LookAgain) << c.name;
    }
}

TEST(LoginRules, DatabaseEngineOnlyForTheDriverError)
{
    // Only the driver error that names (1) asks for the engine; the same wording with (2) does
    // not, and neither does an empty message.
    EXPECT_TRUE(LoginRules::needsDatabaseEngine("[ODBC] 外部数据库驱动程序 (1) 中的意外错误。"));
    EXPECT_FALSE(LoginRules::needsDatabaseEngine(""));
    EXPECT_FALSE(LoginRules::needsDatabaseEngine("外部数据库驱动程序 (2) 中的意外错误"));
    // The address is the base followed by /tovk/other/ and the installer's name, with the X64
    // installer when the flag is true.
    EXPECT_EQ(LoginRules::databaseEngineAddress("http://u.test", true), "http://u.test/tovk/other/AccessDatabaseEngine_X64.exe");
    EXPECT_EQ(LoginRules::databaseEngineAddress("http://u.test", false), "http://u.test/tovk/other/AccessDatabaseEngine.exe");
}

TEST(LoginRules, EditionAndFirstRunFromDataIni)
{
    // The process id in the folder name keeps test processes running at the same time apart.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("ostrel-login-rules-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const SettingsFile settings((folder / "data.ini").string());
    struct Case { const char* edition; const char* first; bool network; bool firstRun; };
    // Edition "0" means the network edition and FirstRun "1" means a first run; the rows with
    // "00", "01" and empty values show that only the exact strings count.
    const Case cases[] = {
        {"0", "1", true, true}, {"1", "0", false, false}, {"00", "01", false, false}, {"", "", false, false},
    };
    for (const Case& c : cases) {
        // Both keys are written again for each row, so a row never sees the values of the row
        // before.
        ASSERT_TRUE(settings.store(setting::Edition, c.edition));
        ASSERT_TRUE(settings.store(setting::FirstRun, c.first));
        EXPECT_EQ(LoginRules::networkEdition(settings), c.network) << c.edition;
        EXPECT_EQ(LoginRules::firstRun(settings), c.firstRun) << c.first;
    }
    std::filesystem::remove_all(folder);
}
