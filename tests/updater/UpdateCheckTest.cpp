/*
 * Tests the update check. It covers parsing the manifest, whose values end at the two characters
 * /n, and parsing the description page, which holds the remote version in brackets. It also covers
 * prepareUpdate deciding whether to update, the rules that keep paths inside the run folder, and
 * the download status text. prepareUpdate is driven through a FetchText callback that answers from
 * fixed texts and an UpdaterPlatform that records each action it is asked to take. Each case
 * therefore compares both the plan and the list of calls.
 */
#include "core/Settings.h"
#include "core/SettingsFile.h"
#include "updater/UpdateCheck.h"
#include "updater/UpdateManifest.h"
#include "updater/PathRules.h"
#include "UpdaterTestSupport.h"

#include <gtest/gtest.h>

#include <map>

using namespace ostrel;
using namespace ostrel::updater;
using namespace ostrel::updater::testing;

namespace {

std::string manifestText(const std::map<std::string, std::string>& values)
{
    // The first line has no /n. Every value line ends with the literal /n before the CRLF.
    std::string text = "最新版=1.84\r\n";
    for (const auto& [key, value] : values) text += key + "=" + value + "/n\r\n";
    return text;
}

} // namespace

TEST(UpdateManifest, ReadsEachKeyUpToSlashN)
{
    const auto m = parseManifest("本地版本=data.ini/n远程版本及介绍=http://h/tovk/ver.txt/n更新前需关闭=Ostrel.exe/n"
                                 "是否重启电脑=真/n更新后执行文件=tools/after.sh/n立即更新=真/n下载地址=http://h/p.zip/n");
    EXPECT_EQ(m.settingsName, "data.ini");
    EXPECT_EQ(m.descriptionUrl, "http://h/tovk/ver.txt");
    EXPECT_EQ(m.closeBefore, "Ostrel.exe");
    EXPECT_TRUE(m.restartWanted);
    EXPECT_EQ(m.afterUpdate, "tools/after.sh");
    EXPECT_TRUE(m.updateNow);
    EXPECT_EQ(m.packageUrl, "http://h/p.zip");

    // Missing keys read as the failure text; switches are on only for exactly "真"; a real line
    // break is not the end marker.
    const auto odd = parseManifest("立即更新=真 /n是否重启电脑=\r\n真/n");
    EXPECT_EQ(odd.settingsName, "获取失败");
    EXPECT_EQ(odd.closeBefore, "获取失败");
    EXPECT_FALSE(odd.updateNow);
    EXPECT_FALSE(odd.restartWanted);
}

TEST(UpdateManifest, DescriptionPage)
{
    struct Case { std::string text; bool error; std::string version; std::string description; };
    // In the description, each /n becomes CRLF. The version comes from the first bracketed pair,
    // so ]x[2.0]y[3.0] gives 2.0. A page containing <html> is an error page and yields neither a
    // version nor a description.
    const Case cases[] = {
        {"新版本[1.84]/n修复打印问题/n", false, "1.84", "新版本[1.84]\r\n修复打印问题\r\n"},
        {"<html>404</html>[1.84]", true, "", ""},
        {"没有版本号/n", false, "", "没有版本号\r\n"},
        {"[] 空版本", false, "", "[] 空版本"},
        {"]x[2.0]y[3.0]", false, "2.0", "]x[2.0]y[3.0]"},
        {"", false, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto page = parseDescriptionPage(c.text);
        EXPECT_EQ(page.errorPage, c.error);
        EXPECT_EQ(page.remoteVersion, c.version);
        EXPECT_EQ(page.description, c.description);
    }
}

TEST(UpdateCheck, DecidesWhetherToUpdate)
{
    const std::string base = "http://srv/tovk/";
    struct Case {
        const char* what;
        std::string installed;                  // 软件版本 in data.ini; empty: absent
        std::string page;                       // empty: page unreachable
        std::map<std::string, std::string> manifest;
        std::vector<std::string> titles, programs;
        bool expectPlan;
        std::vector<std::string> expectCalls;
        std::vector<std::string> stuck = {};
    };
    // The manifest of a plain update: update now, nothing to close, no restart and no after-update
    // program.
    const std::map<std::string, std::string> now = {
        {"本地版本", "data.ini"}, {"远程版本及介绍", base + "ver.txt"}, {"更新前需关闭", ""},
        {"立即更新", "真"}, {"下载地址", base + "p.zip"}, {"是否重启电脑", "假"}, {"更新后执行文件", ""}};
    // Copies now and overrides only the given keys.
    auto with = [&](std::map<std::string, std::string> changes) {
        auto m = now;
        for (auto& [k, v] : changes) m[k] = v;
        return m;
    };
    const Case cases[] = {
        {"same version", "1.83", "说明[1.83]", now, {}, {}, false, {}},
        {"newer, update now, nothing to close", "1.83", "说明[1.84]", now, {}, {}, true, {}},
        {"version text differs only in form", "1.83", "[1.830]", now, {}, {}, true, {}},
        {"no installed version reads 1.0.0.0", "", "[1.0.0.0]", now, {}, {}, false, {}},
        {"update-now switch off", "1.83", "[1.84]", with({{"立即更新", "假"}}), {}, {}, false, {}},
        {"error page", "1.83", "<html>[1.84]", now, {}, {}, false, {}},
        {"page unreachable", "1.83", "", now, {}, {}, false, {}},
        {"ends a window by title", "1.83", "[1.84]", with({{"更新前需关闭", "Ostrel 工作台"}}), {"Ostrel 工作台"},
         {}, true, {"endProcessByWindowTitle Ostrel 工作台"}},
        {"ends a program by name", "1.83", "[1.84]", with({{"更新前需关闭", "ostrel"}}), {}, {"ostrel"}, true,
         {"endProcessByWindowTitle ostrel", "endProcessByProgram ostrel"}},
        // The work-bench has usually ended by itself already: not running counts as closed.
        {"process to close not running", "1.83", "[1.84]", with({{"更新前需关闭", "ostrel"}}), {}, {}, true,
         {"endProcessByWindowTitle ostrel", "endProcessByProgram ostrel", "isRunning ostrel"}},
        {"process to close cannot be ended", "1.83", "[1.84]", with({{"更新前需关闭", "ostrel"}}), {}, {}, false,
         {"endProcessByWindowTitle ostrel", "endProcessByProgram ostrel", "isRunning ostrel"}, {"ostrel"}},
        {"settings file outside the run folder", "1.83", "[1.84]", with({{"本地版本", "../data.ini"}}), {}, {},
         false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir run;
        if (!c.installed.empty()) SettingsFile(run / "data.ini").write(setting::InstalledVersion, c.installed);
        const std::string manifest = manifestText(c.manifest);
        std::vector<std::string> fetched;
        // Only the manifest URL is answered, plus ver.txt when the case has a page. Any other URL
        // fails like an unreachable server.
        const FetchText fetch = [&](const std::string& url) -> std::optional<std::string> {
            fetched.push_back(url);
            if (url == base + "updata.txt") return manifest;
            if (url == base + "ver.txt" && !c.page.empty()) return c.page;
            return std::nullopt;
        };
        UpdaterPlatform platform;
        platform.runningTitles = c.titles;
        platform.runningPrograms = c.programs;
        // A program in stuck keeps running after both ways of ending it, so no plan is made.
        platform.stuck = c.stuck;
        const auto plan = prepareUpdate(run.path(), base + "updata.txt", fetch, platform);
        EXPECT_EQ(plan.has_value(), c.expectPlan);
        // Compared in order. Closing tries the window title first; only when nothing was ended
        // does it go on to the program name, and then to a check whether the program still runs.
        EXPECT_EQ(platform.actions(), c.expectCalls);
        if (plan) {
            EXPECT_EQ(plan->settingsPath, run / "data.ini");
            EXPECT_EQ(plan->settingsName, "data.ini");
            EXPECT_EQ(plan->packageUrl, base + "p.zip");
            EXPECT_EQ(plan->remoteVersion, parseDescriptionPage(c.page).remoteVersion);
            EXPECT_EQ(plan->description, parseDescriptionPage(c.page).description);
        }
    }
}

TEST(UpdateCheck, AfterUpdateProgramStaysInRunFolder)
{
    TempDir run;
    TempDir outside;
    // A link inside the run folder that points out of it, for the escape case.
    std::filesystem::create_symlink(outside.path(), run / "escape");
    struct Case { std::string value; std::optional<std::string> expect; };
    // The after-update program must resolve inside the run folder. Backslashes become slashes, and
    // climbing, absolute paths and paths through the outside link give nothing.
    const Case cases[] = {
        {"", std::nullopt},
        {"after.sh", run / "after.sh"},
        {"tools\\after.sh", run / "tools/after.sh"},
        {"../after.sh", std::nullopt},
        {"/bin/sh", std::nullopt},
        {"escape/after.sh", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        UpdatePlan plan;
        plan.runFolder = run.path();
        plan.afterUpdate = c.value;
        EXPECT_EQ(afterUpdateProgram(plan), c.expect);
    }
}

TEST(UpdateCheck, DownloadStatusText)
{
    // Sizes are shown in MB of 1048576 bytes with at most two decimals, so 3156213 bytes show as
    // 3.01 and 5000 as 0. The percent is rounded (2 of 3 gives 67), is 0 for a zero total, and
    // never exceeds 100. INT64_MAX bytes show as 2^43 = 8796093022208 MB.
    struct Case { std::int64_t done, total; std::string text; int percent; };
    const Case cases[] = {
        {0, 0, "正在下载:0MB/0MB  进度:0%", 0},
        {1048576, 0, "正在下载:1MB/0MB  进度:0%", 0},
        {524288, 1048576, "正在下载:0.5MB/1MB  进度:50%", 50},
        {1572864, 3145728 + 10485, "正在下载:1.5MB/3.01MB  进度:50%", 50},
        {5243, 1048576, "正在下载:0.01MB/1MB  进度:1%", 1},
        {5000, 1048576 * 10, "正在下载:0MB/10MB  进度:0%", 0},
        {1, 3, "正在下载:0MB/0MB  进度:33%", 33},
        {2, 3, "正在下载:0MB/0MB  进度:67%", 67},
        {1048576LL * 2048, 1048576LL * 2048, "正在下载:2048MB/2048MB  进度:100%", 100},
        // A server may announce any length.
        {1000, INT64_MAX, "正在下载:0MB/8796093022208MB  进度:0%", 0},
        {INT64_MAX, INT64_MAX, "正在下载:8796093022208MB/8796093022208MB  进度:100%", 100},
        {INT64_MAX, 1, "正在下载:8796093022208MB/0MB  进度:100%", 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(downloadStatus(c.done, c.total), c.text);
        EXPECT_EQ(downloadPercent(c.done, c.total), c.percent);
    }
}

TEST(PathRules, CleanRelative)
{
    // "./" and repeated slashes are dropped, and backslashes become slashes. Climbing names,
    // absolute names, drive-style names such as C:x (also after ./) and names left empty after
    // cleaning give nothing.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"a/b.txt", "a/b.txt"}, {"./a//b/", "a/b"}, {"a\\b", "a/b"}, {"../a", std::nullopt},
        {"a/../../b", std::nullopt}, {"a/..", std::nullopt}, {"/etc/passwd", std::nullopt},
        {"\\x", std::nullopt}, {"C:x", std::nullopt}, {"./C:x", std::nullopt}, {"", std::nullopt},
        {"./", std::nullopt},
    };
    for (const auto& [name, expect] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(cleanRelative(name), expect);
    }
}
