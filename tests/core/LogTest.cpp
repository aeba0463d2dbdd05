// The support log: one line per event, bounded size with one rotation, URLs without secrets.
#include "core/CommandLine.h"
#include "core/Log.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

using namespace ostrel;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> lines(const fs::path& file)
{
    std::ifstream in(file);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

} // namespace

TEST(Log, OneLinePerEventWithTimeAndTopic)
{
    const test::TempFolder dir("ostrel-log");
    LogFile log((dir.path() / "logs" / "ostrel.log").string());   // the folder is made on first use
    ASSERT_TRUE(log.append("start", "ostrel 1.83"));
    ASSERT_TRUE(log.append("http", "status 500\r\nforged: line\tand tab"));
    const auto got = lines(dir.path() / "logs" / "ostrel.log");
    ASSERT_EQ(got.size(), 2u);
    // "2026-12-14 00:20:01.123 start: ostrel 1.83"
    ASSERT_GT(got[0].size(), 24u);
    EXPECT_EQ(got[0][4], '-');
    EXPECT_EQ(got[0][13], ':');
    EXPECT_EQ(got[0].substr(23), " start: ostrel 1.83");
    EXPECT_EQ(got[1].substr(23), " http: status 500  forged: line and tab");
}

TEST(Log, StaysBelowItsBoundWithOneRotation)
{
    const test::TempFolder dir("ostrel-log");
    const fs::path file = dir.path() / "update.log";
    constexpr std::uintmax_t bound = 4096;
    LogFile log(file.string(), bound);
    const std::string text(100, 'x');
    for (int i = 0; i < 200; ++i) ASSERT_TRUE(log.append("step", std::to_string(i) + " " + text));

    ASSERT_TRUE(fs::exists(file));
    ASSERT_TRUE(fs::exists(dir.path() / "update.log.1"));
    EXPECT_LE(fs::file_size(file), bound);
    EXPECT_LE(fs::file_size(dir.path() / "update.log.1"), bound);
    EXPECT_FALSE(fs::exists(dir.path() / "update.log.2"));
    // The newest event is last in the current file; the rotated one ends where the current begins.
    const auto current = lines(file);
    const auto older = lines(dir.path() / "update.log.1");
    ASSERT_FALSE(current.empty());
    ASSERT_FALSE(older.empty());
    EXPECT_NE(current.back().find(" step: 199 "), std::string::npos);
    const int firstCurrent = std::stoi(current.front().substr(current.front().find("step: ") + 6));
    const int lastOlder = std::stoi(older.back().substr(older.back().find("step: ") + 6));
    EXPECT_EQ(lastOlder + 1, firstCurrent);
}

TEST(Log, ThreadsNeverInterleaveWithinALine)
{
    const test::TempFolder dir("ostrel-log");
    const fs::path file = dir.path() / "ostrel.log";
    LogFile log(file.string(), 1 << 20);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&log, t] {
            for (int i = 0; i < 200; ++i) log.append("t", std::string(50, static_cast<char>('a' + t)));
        });
    for (auto& t : threads) t.join();
    const auto got = lines(file);
    ASSERT_EQ(got.size(), 800u);
    for (const auto& line : got) {
        const std::string body = line.substr(line.find(" t: ") + 4);
        ASSERT_EQ(body, std::string(50, body[0])) << line;
    }
}

TEST(Log, ProcessLogIsSilentUntilOpened)
{
    const test::TempFolder dir("ostrel-log");
    const fs::path file = dir.path() / "ostrel.log";
    openLogAt("");
    logEvent("start", "before");   // nowhere to go, and no crash
    openLogAt(file.string());
    logEvent("start", "after");
    openLogAt("");
    logEvent("start", "closed again");
    const auto got = lines(file);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NE(got[0].find("start: after"), std::string::npos);
}

TEST(Log, UrlsLoseCredentialsAndQueriesButKeepTheRequestId)
{
    const struct {
        const char* url;
        const char* logged;
    } cases[] = {
        {"http://10.0.0.5:8888/chss/SiBusinessDelegateAction.do?method=submit&browserUser=doctor01"
         "&BUSINESS_REQUEST_ID=REQ-ZA-M-001-00&MENUID=1&BUSINESS_ID=",
         "http://10.0.0.5:8888/chss/SiBusinessDelegateAction.do id=REQ-ZA-M-001-00"},
        {"http://his:8888/chss/j_unieap_security_check.do", "http://his:8888/chss/j_unieap_security_check.do"},
        {"https://user:secret@update.example:443/tovk/p.zip?token=abc#frag", "https://update.example:443/tovk/p.zip"},
        {"http://h/x?BUSINESS_REQUEST_ID=REQ-1%20drop&more=1", "http://h/x id=REQ-1"},
        {"http://h/a@b/c", "http://h/a@b/c"},
        {"http://h", "http://h"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(logUrl(c.url), c.logged) << c.url;
}

TEST(CommandLine, OptionsOfBothPrograms)
{
    using A = CommandAction;
    const struct {
        std::vector<std::string> args;
        bool desktop;
        A action;
        const char* offending;
        const char* file = "";
    } cases[] = {
        {{}, true, A::Run, ""},
        {{"--help"}, true, A::Help, ""},
        {{"-h"}, false, A::Help, ""},
        {{"--version"}, false, A::Version, ""},
        {{"-V"}, true, A::Version, ""},
        {{"--install-desktop-entry"}, true, A::InstallDesktopEntry, ""},
        {{"--remove-desktop-entry"}, true, A::RemoveDesktopEntry, ""},
        {{"--install-desktop-entry"}, false, A::Unknown, "--install-desktop-entry"},   // not the updater's
        {{"--versions"}, true, A::Unknown, "--versions"},
        {{"-platform", "offscreen"}, true, A::Unknown, "-platform"},
        {{"--version", "--help"}, true, A::Unknown, "--help"},
        {{""}, true, A::Unknown, ""},
        {{"--import-templates", "/srv/muban.edb"}, true, A::ImportTemplates, "", "/srv/muban.edb"},
        {{"--import-templates"}, true, A::Unknown, "--import-templates"},
        {{"--import-templates", "--import-records"}, true, A::Unknown, "--import-templates"},
        {{"--import-templates", "a.edb", "b.edb"}, true, A::Unknown, "b.edb"},
        {{"--import-templates", "a.edb"}, false, A::Unknown, "--import-templates"},
        {{"--import-records"}, true, A::ImportRecords, ""},
        {{"--import-records", "x"}, true, A::Unknown, "x"},
        {{"--migrate-database"}, true, A::MigrateDatabase, ""},
        {{"--migrate-database"}, false, A::Unknown, "--migrate-database"},
        {{"--verify-archive", "x"}, true, A::Unknown, "x"},
        {{"--verify-archive"}, true, A::VerifyArchive, ""},
        {{"--archive-trail", "0000012345"}, true, A::ArchiveTrail, "", "0000012345"},
        {{"--archive-trail"}, true, A::Unknown, "--archive-trail"},
        {{"--verify-copy", "back.pdf"}, true, A::VerifyCopy, "", "back.pdf"},
        {{"--verify-copy"}, true, A::Unknown, "--verify-copy"},
    };
    for (const auto& c : cases) {
        const Command got = parseCommandLine(c.args, c.desktop);
        EXPECT_EQ(got.action, c.action) << (c.args.empty() ? "(none)" : c.args.front());
        EXPECT_EQ(got.offending, c.offending);
        EXPECT_EQ(got.file, c.file);
    }
    EXPECT_EQ(versionText("ostrel", "1.83"), "ostrel 1.83\n");
    EXPECT_NE(workbenchHelp().find("--install-desktop-entry"), std::string::npos);
    EXPECT_EQ(updaterHelp().find("desktop-entry"), std::string::npos);
}
