// Notice files, the update manifest, the network configuration, sponsor rows, the restart script,
// the record tables' key at start-up.
#include "app/NetworkConfig.h"
#include "app/Notices.h"
#include "app/RecordTableKey.h"
#include "app/Shell.h"
#include "app/Sponsors.h"
#include "app/UpdateCheck.h"
#include "core/LocalRecordArchive.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "core/SettingsFile.h"
#include "core/TableFile.h"
#include "db/ArchiveChain.h"
#include "record/DraftJournal.h"
#include "ui/EditionRule.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace ostrel;

namespace {

// Makes a folder unique to this process and clock tick, and makes it the run folder. readSetting
// and writeSetting then reach its data.ini. The folder is removed on destruction, and any error is
// ignored through error_code.
struct TempFolder {
    fs::path path;
    TempFolder()
    {
        path = fs::temp_directory_path() / ("ostrel-app-" + std::to_string(::getpid()) + "-" +
                                            std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        fs::create_directories(path);
        setRunFolder(path.string());
    }
    ~TempFolder() { std::error_code ec; fs::remove_all(path, ec); }
};

// Serves fixed bodies by address; every other address fails (empty body).
Fetcher serve(std::map<std::string, std::string> files, std::vector<std::string>* log = nullptr)
{
    // The map is copied into the closure. Every address asked is logged, failures included, and
    // progress always reports 100.
    return [files, log](const std::string& address, const ProgressCallback& progress) {
        if (log) log->push_back(address);
        auto it = files.find(address);
        if (progress) progress(100);
        return it == files.end() ? std::string() : it->second;
    };
}

} // namespace

// Records end with "#换行#", and keys match whatever their case. A switch is on only for the exact
// value "真". In these rows the picture ad is on only when the text ad is off, and the tip is read
// only with the text ad on. A missing tip then reads "获取失败".
TEST(NoticeFile, AdvertSwitchesFollowExactValues)
{
    struct Case { const char* text; bool textAd; bool pictureAd; const char* tip; };
    const Case cases[] = {
        {"ad词=真#换行#ad图=真#换行#ad提示=看这里#换行#", true, false, "看这里"},
        {"AD词=真#换行#", true, false, "获取失败"},              // keys match without regard to case
        {"ad词=真 #换行#ad图=真#换行#", false, true, ""},        // "真 " is not "真"
        {"ad词=假#换行#ad图=真#换行#ad提示=x#换行#", false, true, ""},
        {"ad词=真", false, false, ""},                           // end marker missing
        {"", false, false, ""},
    };
    for (const Case& c : cases) {
        NoticeInfo info;
        readNoticeFile(c.text, info);
        EXPECT_EQ(info.textAdOn, c.textAd) << c.text;
        EXPECT_EQ(info.pictureAdOn, c.pictureAd) << c.text;
        EXPECT_EQ(info.tipText, c.tip) << c.text;
    }
}

// A literal "\\n" in a value becomes CR LF, and an absent key reads "获取失败".
TEST(NoticeFile, PoemGetsLineBreaksAndMissingValuesReadFetchFailed)
{
    NoticeInfo info;
    readNoticeFile("ad_诗歌=床前明月光\\n疑是地上霜#换行#", info);
    EXPECT_EQ(info.poemText, "床前明月光\r\n疑是地上霜");
    EXPECT_EQ(info.pictureLink, "获取失败");
}

// If today's digits appear anywhere in the text, the dated keys are used; otherwise the "def" keys
// are used. In the third row the digits sit inside a def value, yet the dated keys are chosen.
// Those keys are missing, so the address is empty and the tip reads "获取失败".
TEST(PictureSchedule, TodayDigitsAnywhereSelectTheDatedKeys)
{
    struct Case { const char* text; const char* address; const char* tip; };
    const Case cases[] = {
        {"20240105=http://a/1.jpg#换行#20240105提示=今天#换行#def=http://a/d.jpg#换行#def提示=平时#换行#",
         "http://a/1.jpg", "今天"},
        {"def=http://a/d.jpg#换行#def提示=平时#换行#", "http://a/d.jpg", "平时"},
        // the digits only inside another value: dated keys are used, and the dated key is missing
        {"def=http://a/20240105.jpg#换行#def提示=平时#换行#", "", "获取失败"},
    };
    for (const Case& c : cases) {
        NoticeInfo info;
        readPictureSchedule(c.text, "20240105", info);
        EXPECT_EQ(info.pictureAddress, c.address) << c.text;
        EXPECT_EQ(info.tipText, c.tip) << c.text;
    }
}

TEST(FetchNotices, PostsItsStepsAndFillsTheNotices)
{
    TempFolder run;
    writeSetting(setting::UpdateServer, "http://u.test");
    ShellState state;
    state.networkReachable = true;
    state.startupRunning = true;
    std::vector<std::string> log;
    const std::string picture(600, 'p');
    const auto fetch = serve({{"http://u.test/tovk/ad.txt",
                               "ad词=假#换行#ad图=真#换行#ad图_地址=http://u.test/s.txt#换行#统计地址=http://u.test/c#换行#"},
                              {"http://u.test/s.txt", "def=http://u.test/p.jpg#换行#def提示=点我#换行#"},
                              {"http://u.test/p.jpg", picture},
                              {"http://u.test/tovk/setup.txt", "公告=真#换行#公告标题=通知#换行#公告内容=一\\n二#换行#"}},
                             &log);
    // Follows the chain: ad.txt turns the picture ad on and names the schedule. The schedule names
    // the picture, whose bytes are kept. setup.txt supplies the announcement, and the visit count
    // from 统计地址 is requested last.
    fetchNotices(state, fetch);
    EXPECT_FALSE(state.startupRunning);
    EXPECT_TRUE(state.notices.pictureAdOn);
    EXPECT_EQ(state.notices.pictureBytes, picture);
    EXPECT_EQ(state.notices.tipText, "点我");
    EXPECT_EQ(state.notices.announceBody, "一\r\n二");
    EXPECT_EQ(log.back(), "http://u.test/c");   // the visit count comes last
    std::string last;
    // The last step posted is the completion text, and startupRunning is cleared.
    ASSERT_TRUE(state.startupStatus.take(last));
    EXPECT_EQ(last, "资源全部载入完成");
}

TEST(FetchNotices, WithoutNetworkNothingIsFetched)
{
    TempFolder run;
    // networkReachable is left at its default here; with it false, no address is asked, yet
    // start-up still finishes and posts the same last step.
    ShellState state;
    state.startupRunning = true;
    std::vector<std::string> log;
    fetchNotices(state, serve({}, &log));
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(state.startupRunning);
    EXPECT_TRUE(state.notices.noticeText.empty());
    std::string last;
    ASSERT_TRUE(state.startupStatus.take(last));
    EXPECT_EQ(last, "资源全部载入完成");
}

// Fields end in "/n". The latest version keeps a trailing CR LF, and a missing key reads "获取失败".
// isNewer compares the leading number against 1.83: 1.83 is not newer, 1.9 is, and so is 1.84abc.
// V2.0 has no leading number, reads 0 and is not newer.
TEST(Manifest, VersionCompareAndMarkers)
{
    struct Case { const char* text; bool newer; const char* latest; const char* usable; };
    const Case cases[] = {
        {"最新版=1.83/n本地版本=1.0/n下载地址=http://x/u.zip/n老版可用=真/n最新版介绍=修复/end", false, "1.83\r\n", "真"},
        {"最新版=1.9/n本地版本=1.0/n下载地址=http://x/u.zip/n老版可用=真/n最新版介绍=修复/end", true, "1.9\r\n", "真"},
        {"最新版=1.84abc/n本地版本=/n老版可用=假/n", true, "1.84abc\r\n", "假"},
        {"最新版=V2.0/n本地版本=/n", false, "V2.0\r\n", "获取失败"},   // no leading number reads 0
        {"", false, "获取失败", "获取失败"},                           // manifest not reachable
    };
    for (const Case& c : cases) {
        const Manifest m = readManifest(c.text);
        EXPECT_EQ(m.latestVersion, c.latest) << c.text;
        EXPECT_EQ(isNewer(m.latestVersion), c.newer) << c.text;
        EXPECT_EQ(m.oldVersionUsable, c.usable) << c.text;
    }
    const Manifest m = readManifest(cases[1].text);
    EXPECT_EQ(updateQuestion(m), "当前版本：V1.83\r\n最新版本：V1.9\r\n修复\r\n是否现在更新？");
    EXPECT_EQ(m.downloadAddress, "http://x/u.zip\r\n");
}

// All thirteen keys must be present; a failed fetch or a file missing any key leaves the settings
// as they were.
TEST(NetworkConfig, OnlyACompleteFileChangesTheSettings)
{
    TempFolder run;
    writeSetting(setting::UpdateServer, "http://u.test");
    const std::string complete =
        "住院补偿表名=住院\\n住院姓名列=2\\n住院总费用列=3\\n住院补偿费用列=4\\n门诊补偿表名=门诊\\n门诊姓名位置列=5\\n"
        "门诊总费用列=6\\n门诊补偿费用列=7\\n医疗帮扶表名=帮扶\\n帮扶姓名位置列=8\\n帮扶住院总费用列=9\\n帮扶费用列=10\\n"
        "自动同步网络配置=真\\n";
    writeSetting(setting::InpatientCompensation.sheet, "旧表");
    writeSetting(setting::AutoSyncNetworkConfig, "真");

    // a failed fetch and a file lacking a key change nothing
    for (const std::string& body : {std::string(), complete.substr(0, complete.find("帮扶费用列"))}) {
        EXPECT_FALSE(syncNetworkConfig(serve({{"http://u.test/tovk/peizhi.txt", body}})));
        EXPECT_EQ(readSetting(setting::InpatientCompensation.sheet), "旧表");
        EXPECT_EQ(readSetting(setting::AutoSyncNetworkConfig), "真");
    }

    ASSERT_TRUE(syncNetworkConfig(serve({{"http://u.test/tovk/peizhi.txt", complete}})));
    EXPECT_EQ(readSetting(setting::InpatientCompensation.sheet), "住院");
    EXPECT_EQ(readSetting(setting::AssistanceCompensation.amount), "10");
    EXPECT_EQ(readSetting(setting::AutoSyncNetworkConfig), "真");

    // a value running over its line (its end marker missing, or a planted section and key)
    // writes nothing at all
    writeSetting(setting::UpdatePublicKey, "good-key");
    // A real CR LF inside a value would let a new section and key reach data.ini. Such a body, or
    // one whose value lost its "\\n" marker, must be refused whole: no key changes, the public key
    // included.
    const std::string planted = "住院补偿表名=x\r\n[安装配置]\r\n更新公钥=planted\\n" + complete.substr(complete.find("住院姓名列"));
    std::string unmarked = complete;
    unmarked.replace(unmarked.find("住院\\n"), std::string("住院\\n").size(), "新表\r\n");
    for (const std::string& body : {planted, unmarked}) {
        EXPECT_FALSE(syncNetworkConfig(serve({{"http://u.test/tovk/peizhi.txt", body}})));
        EXPECT_EQ(readSetting(setting::InpatientCompensation.sheet), "住院");
        EXPECT_EQ(readSetting(setting::InpatientCompensation.name), "2");
        EXPECT_EQ(readSetting(setting::UpdatePublicKey), "good-key");
    }

    // Any value other than "真" is stored as "假".
    std::string off = complete;
    off.replace(off.find("自动同步网络配置=真"), std::string("自动同步网络配置=真").size(), "自动同步网络配置=否");
    ASSERT_TRUE(syncNetworkConfig(serve({{"http://u.test/tovk/peizhi.txt", off}})));
    EXPECT_EQ(readSetting(setting::AutoSyncNetworkConfig), "假");
}

TEST(Sponsors, RowsFromTheFourMatchers)
{
    // Each row ends at "/换行". Each field runs from its marker to the next space.
    const auto rows = sponsorRows("姓名=张三 赞助账号=zs@qq 金额=10 赞助时间=2018-01-02 /换行\r\n"
                                  "姓名=李四 赞助账号=ls 金额=5.5 赞助时间=2018-02-03 /换行");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (SponsorRow{"张三", "zs@qq", "10", "2018-01-02"}));
    EXPECT_EQ(rows[1], (SponsorRow{"李四", "ls", "5.5", "2018-02-03"}));
    EXPECT_TRUE(sponsorRows("").empty());
}

TEST(RestartScript, StartsTheProgramByItsQuotedPathAndRemovesItself)
{
    TempFolder run;
    // A name with a space and single quotes checks that the script quotes the program's path.
    const fs::path program = run.path / "my 'odd' program";
    const fs::path marker = run.path / "started";
    {
        std::ofstream p(program);
        p << "#!/bin/sh\ntouch '" << marker.string() << "'\n";
    }
    fs::permissions(program, fs::perms::owner_all);
    const fs::path script = run.path / "Restart.sh";
    {
        std::ofstream s(script);
        s << restartScript(program.string(), 1);
    }
    ASSERT_EQ(std::system(("/bin/sh '" + script.string() + "'").c_str()), 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The script's launch may lag, so the marker is polled every 20 ms up to a 10 s deadline.
    while (!fs::exists(marker) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(fs::exists(marker));
    // The script deletes itself once it has run.
    EXPECT_FALSE(fs::exists(script));
}

// A program ended from a window (the login window's close, a forced update) still leaves its
// "end" line in the support log.
TEST(EndProgram, LeavesTheEndLineInTheLog)
{
    TempFolder run;
    const fs::path log = run.path / "ostrel.log";
    // endProgram ends the process, so it runs in a forked child; an exit status of 99 would show
    // that it returned.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        openLogAt(log.string());
        shell::endProgram(5);
        ::_exit(99);   // not reached
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // The code given to endProgram becomes the process's exit status, and the log records it.
    EXPECT_EQ(WEXITSTATUS(status), 5);
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find(" end: exit code 5\n"), std::string::npos) << text.str();
}

// The HIS items are refused in the local edition and run in the network edition. Names match
// whole: "收入" runs, though "收入统计" is gated.
TEST(MenuRules, HisItemsRunOnlyInTheNetworkEdition)
{
    struct Case { const char* item; bool network; ItemGate gate; };
    const Case cases[] = {
        {"出院病人统计", false, ItemGate::RefusedLocalEdition}, {"出院病人统计", true, ItemGate::Runs},
        {"医嘱情况", false, ItemGate::RefusedLocalEdition},     {"收入统计", false, ItemGate::RefusedLocalEdition},
        {"住院发票报表", false, ItemGate::RefusedLocalEdition}, {"门诊发票报表", false, ItemGate::RefusedLocalEdition},
        {"门诊发票报表", true, ItemGate::Runs},                 {"病历书写", false, ItemGate::Runs},
        {"销售系统", false, ItemGate::Runs},                    {"计算器", true, ItemGate::Runs},
        {"收入", false, ItemGate::Runs},                        // whole words only
    };
    for (const Case& c : cases) EXPECT_EQ(gateItem(c.item, c.network), c.gate) << c.item << " " << c.network;
}

namespace {

// Reads in binary mode, so a comparison of data.ini is byte for byte.
std::string fileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A run folder's record tables as the program leaves them: one kept record, one draft, the shared
// archive's remembered chain head.
struct RecordTables {
    fs::path run;

    // Creates one kept record with its doc and pdf, one draft and a chain head of {7,
    // "chain-hash"}, all opened with `key`.
    void fill(const std::string& key)
    {
        std::ofstream(run / "入院记录.doc", std::ios::binary) << "DOC 李四";
        std::ofstream(run / "入院记录.pdf", std::ios::binary) << "%PDF 李四";
        LocalRecordArchive archive(run.string(), key);
        ASSERT_TRUE(archive.open());
        ASSERT_TRUE(archive.add({"0000123", "李四", "入院记录", "2026-12-14 09:30:00", "张医生", (run / "入院记录.doc").string(),
                                 (run / "入院记录.pdf").string()}));
        DraftJournal journal(run.string(), key, "张医生");
        ASSERT_TRUE(journal.open());
        ASSERT_TRUE(journal.save({"2026-12-14 09:00:00", {{"主诉_编辑框", "咳嗽三天"}}}));
        ASSERT_TRUE(RememberedHead(run.string(), key).save({7, "chain-hash"}));
    }
    // Whether the tables open with `key` and still hold what fill() put there.
    bool openWith(const std::string& key) const
    {
        LocalRecordArchive archive(run.string(), key);
        DraftJournal journal(run.string(), key, "张医生");
        if (!archive.open() || !journal.open()) return false;
        const auto kept = archive.search({});
        const auto draft = journal.load();
        // True only when all three open with the key, the one record's files verify as intact, and
        // the draft and chain head read back unchanged.
        return kept.size() == 1 && kept[0].patientName == "李四" && archive.verify(kept[0], true) == KeptFileState::Intact &&
               draft && formText(draft->texts, "主诉_编辑框") == "咳嗽三天" &&
               RememberedHead(run.string(), key).load() == ChainHead{7, "chain-hash"};
    }
};

bool isHexKey(const std::string& key)
{
    // Accepts exactly 32 lowercase hexadecimal characters.
    return key.size() == 32 && key.find_first_not_of("0123456789abcdef") == std::string::npos;
}

} // namespace

// A run folder without a key (the shipped data.ini names none) gets one at its first start, before
// any record table exists; every later start keeps it and leaves data.ini as it is.
TEST(RecordTableKey, MadeAtTheFirstStartAndKeptByEveryLaterOne)
{
    TempFolder run;
    const SettingsFile settings((run.path / "data.ini").string());
    ASSERT_TRUE(settings.store(setting::FirstRun, "1"));
    // The first start makes a key and stores it in data.ini.
    const RecordKeyOutcome first = ensureRecordTableKey(run.path.string(), settings);
    EXPECT_TRUE(first.made);
    EXPECT_TRUE(first.stored);
    const std::string key = settings.read(setting::RecordTablePassword);
    EXPECT_TRUE(isHexKey(key)) << key;

    RecordTables tables{run.path};
    tables.fill(key);
    // With a key, every record table exists and is no longer in clear form.
    for (const std::string& table : recordTablePaths(run.path.string())) {
        EXPECT_TRUE(fs::exists(table)) << table;
        EXPECT_FALSE(TableFile::isClear(table)) << table;
    }
    // The bytes are kept so the later starts can be shown to leave data.ini unchanged.
    const std::string ini = fileBytes(run.path / "data.ini");
    for (int day = 2; day <= 3; ++day) {
        const RecordKeyOutcome later = ensureRecordTableKey(run.path.string(), settings);
        EXPECT_FALSE(later.made) << day;
        EXPECT_TRUE(later.enciphered.empty() && later.leftClear.empty()) << day;
        EXPECT_EQ(fileBytes(run.path / "data.ini"), ini) << day;
        EXPECT_TRUE(tables.openWith(key)) << day;
    }
    // Each installation gets a key of its own.
    const std::string other = newRecordTableKey();
    EXPECT_TRUE(isHexKey(other));
    EXPECT_NE(other, key);
}

// Record tables made without a key by an older version: the start that finds them enciphers them
// with the installation's key (made then, or one written by hand) and they keep their rows; where
// no key can be stored they stay as they were and keep opening.  A copy left by a start that ended
// half-way is cleared away.  The second start changes nothing more.
TEST(RecordTableKey, TablesMadeWithoutAKeyKeepTheirRows)
{
    struct Case { const char* what; std::string keyBefore; bool iniWritable; bool enciphered; };
    const Case cases[] = {
        {"older version, no key", "", true, true},
        {"key written after the tables were made", "hand-written-key", true, true},
        {"data.ini cannot be written", "", false, false},
    };
    for (const Case& c : cases) {
        TempFolder run;
        RecordTables tables{run.path};
        // An empty key makes the tables the way a version without a key left them: in clear form.
        tables.fill("");
        const SettingsFile settings((run.path / "data.ini").string());
        if (!c.keyBefore.empty()) {
            ASSERT_TRUE(settings.write(setting::RecordTablePassword, c.keyBefore));
        }
        // A non-empty folder named data.ini means no key can be stored.
        if (!c.iniWritable) fs::create_directories(run.path / "data.ini" / "x");
        // The stray ".keyed" copy stands for an interrupted start; every start must remove it.
        std::ofstream(recordTablePaths(run.path.string())[0] + ".keyed") << "left by an interrupted start";

        for (int day = 1; day <= 2; ++day) {
            const RecordKeyOutcome outcome = ensureRecordTableKey(run.path.string(), settings);
            const std::string key = settings.read(setting::RecordTablePassword);
            EXPECT_EQ(outcome.stored, c.iniWritable) << c.what;
            // The first start enciphers all three tables, and the second finds nothing to do. When
            // no key can be stored, all three are reported left clear on every start.
            EXPECT_EQ(outcome.enciphered.size(), c.enciphered && day == 1 ? 3u : 0u) << c.what << " day " << day;
            EXPECT_EQ(outcome.leftClear.size(), c.enciphered ? 0u : 3u) << c.what << " day " << day;
            if (!c.keyBefore.empty()) {
                EXPECT_EQ(key, c.keyBefore) << c.what;
            }
            // The key is empty exactly when data.ini cannot be written; the clear tables then
            // still open with that empty key.
            EXPECT_EQ(key.empty(), !c.iniWritable) << c.what;
            EXPECT_TRUE(tables.openWith(key)) << c.what << " day " << day;
            for (const std::string& table : recordTablePaths(run.path.string())) {
                EXPECT_EQ(TableFile::isClear(table), !c.enciphered) << c.what << " " << table;
                EXPECT_FALSE(fs::exists(table + ".keyed")) << c.what << " " << table;
            }
        }
    }
}
