#include "core/Gbk.h"
#include "core/InstallSettings.h"
#include "core/Settings.h"
#include "core/SettingsFile.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace ostrel;
namespace fs = std::filesystem;

namespace {

class SettingsFileTest : public ::testing::Test {
protected:

    std::string bytes() const
    {
        std::ifstream in(m_path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    test::TempFolder m_folder{"ostrel-settings"};
    const fs::path m_dir = m_folder.path();
    const std::string m_path = m_folder.file("data.ini");
};

} // namespace

TEST_F(SettingsFileTest, AbsentFileReadsEmptyAndFirstWriteCreatesIt)
{
    SettingsFile f(m_path);
    EXPECT_EQ(f.stored(setting::Edition), "");
    EXPECT_FALSE(fs::exists(m_path));
    ASSERT_TRUE(f.store(setting::Edition, "0"));
    EXPECT_EQ(f.stored(setting::Edition), "0");
}

TEST_F(SettingsFileTest, StoredAsGbkWithCrLfAndKeysMatchInAnyCase)
{
    SettingsFile f(m_path);
    ASSERT_TRUE(f.write(setting::HospitalName, "城关镇卫生院"));
    ASSERT_TRUE(f.write(TextKey{"Main", "Key"}, "one"));
    ASSERT_TRUE(f.write(TextKey{"MAIN", "KEY"}, "two"));             // replaces, does not add
    ASSERT_TRUE(f.write(TextKey{"main", "other"}, "x"));
    EXPECT_EQ(bytes(), gbk::fromUtf8("[医院基本信息]\r\n医院名称=城关镇卫生院\r\n[Main]\r\nKey=two\r\nother=x\r\n"));
    EXPECT_EQ(f.read(TextKey{"mAiN", "kEy"}), "two");
    EXPECT_EQ(f.read(setting::HospitalName), "城关镇卫生院");
    EXPECT_EQ(f.read(TextKey{setting::kHospital, "absent"}), "");
}

TEST_F(SettingsFileTest, NoWriteCanChangeTheFileStructure)
{
    SettingsFile f(m_path);
    ASSERT_TRUE(f.write(setting::InpatientCompensation.sheet, "住院"));
    ASSERT_TRUE(f.write(setting::UpdatePublicKey, "good-key"));
    const std::string before = bytes();

    struct Case { const char* section; const char* key; std::string value; };
    const Case refused[] = {
        {"补偿信息", "补偿表名", "x\r\n[安装配置]\r\n更新公钥=planted"},   // the planted key
        {"补偿信息", "补偿表名", "x\n更新公钥=planted"},
        {"补偿信息", "补偿表名", "x\r"},
        {"补偿信息", "补偿表名", std::string("x\0y", 3)},
        {"补偿信息", "更新公钥\r\n[安装配置]\r\n更新公钥", "planted"},
        {"补偿信息", "a=b", "v"},
        {"补偿信息", "[安装配置]", "v"},
        {"补偿信息", "", "v"},
        {"补偿信息", " 补偿表名", "v"},
        {"安装配置]\r\n[x", "k", "v"},
        {"补偿信息]", "k", "v"},
    };
    for (const Case& c : refused) {
        EXPECT_FALSE(f.write(TextKey{c.section, c.key}, c.value)) << c.key << " = " << c.value;
        EXPECT_EQ(bytes(), before) << c.key << " = " << c.value;
    }
    EXPECT_EQ(f.read(setting::UpdatePublicKey), "good-key");
    EXPECT_EQ(f.read(setting::InpatientCompensation.sheet), "住院");

    // "=" and brackets inside a value stay in its one line
    ASSERT_TRUE(f.write(setting::InpatientCompensation.sheet, "a=b [c] ;d"));
    EXPECT_EQ(f.read(setting::InpatientCompensation.sheet), "a=b [c] ;d");
    EXPECT_EQ(f.read(setting::UpdatePublicKey), "good-key");
}

TEST_F(SettingsFileTest, ReadsHandWrittenFileAndCutsLongValues)
{
    {
        std::ofstream out(m_path, std::ios::binary);
        out << gbk::fromUtf8("; comment\n[软件配置]\n 风格 = 2 \n网络版=\"0\"\n\n[补偿信息]\n补偿表名=Sheet1\n");
        out << "[big]\nv=" << std::string(10300, 'a') << "\n";
    }
    SettingsFile f(m_path);
    EXPECT_EQ(f.stored(setting::Style), "2");
    EXPECT_EQ(f.stored(setting::Edition), "0");
    EXPECT_EQ(f.read(setting::InpatientCompensation.sheet), "Sheet1");
    EXPECT_EQ(f.stored(SettingKey<int>{setting::kCompensation, setting::Style.key}), "");              // keys belong to their section
    EXPECT_EQ(f.read(TextKey{"big", "v"}).size(), 10239u);
    // A new key lands inside its section, before the next one.
    ASSERT_TRUE(f.store(setting::FirstRun, "0"));
    EXPECT_EQ(f.stored(setting::FirstRun), "0");
    EXPECT_EQ(f.read(setting::InpatientCompensation.sheet), "Sheet1");
    const std::string text = gbk::toUtf8(bytes());
    EXPECT_LT(text.find("首次=0"), text.find("[补偿信息]"));
}

// data.ini holds passwords: under the usual umask 022 every write leaves it the owner's only, and a
// mode the administrator narrowed further stays as it was.
TEST_F(SettingsFileTest, EachWriteLeavesTheFileToItsOwnerOnly)
{
    struct Case { const char* what; int before; int after; };   // before -1: no file yet
    const Case cases[] = {
        {"first write", -1, 0600},        {"readable by all", 0644, 0600}, {"group may read", 0640, 0600},
        {"owner only", 0600, 0600},       {"made read-only", 0400, 0400},  {"open to everyone", 0666, 0600},
    };
    const mode_t umaskBefore = ::umask(022);
    for (const Case& c : cases) {
        fs::remove(m_path);
        SettingsFile f(m_path);
        if (c.before >= 0) {
            ASSERT_TRUE(f.store(setting::FirstRun, "1"));
            fs::permissions(m_path, static_cast<fs::perms>(c.before));
        }
        ASSERT_TRUE(f.write(setting::RecordTablePassword, "0123abcd")) << c.what;
        EXPECT_EQ(static_cast<int>(fs::status(m_path).permissions()), c.after) << c.what;
        EXPECT_EQ(f.read(setting::RecordTablePassword), "0123abcd") << c.what;
        if (c.before >= 0) {
            EXPECT_EQ(f.stored(setting::FirstRun), "1") << c.what;
        }
    }
    ::umask(umaskBefore);
    // Nothing but data.ini and its lock is left beside it (no temporary file of another mode).
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(m_dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"data.ini", "data.ini.lock"}));
}

// A data.ini its user cannot read (a mode set by hand) is never replaced by one holding only the
// key written: every other setting, the table keys among them, would be gone.
TEST_F(SettingsFileTest, AFileThatCannotBeReadIsNotRewritten)
{
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    SettingsFile f(m_path);
    ASSERT_TRUE(f.write(setting::RecordTablePassword, "0123abcd"));
    fs::permissions(m_path, fs::perms::owner_write);
    EXPECT_FALSE(f.store(setting::FirstRun, "0"));
    fs::permissions(m_path, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(f.read(setting::RecordTablePassword), "0123abcd");
    EXPECT_EQ(f.stored(setting::FirstRun), "");
}

TEST_F(SettingsFileTest, TwoProcessesWritingDifferentKeysLoseNone)
{
    constexpr int kKeys = 40;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SettingsFile f(m_path);
        for (int i = 0; i < kKeys; ++i) f.write(TextKey{"s", "child" + std::to_string(i)}, std::to_string(i));
        ::_exit(0);
    }
    SettingsFile f(m_path);
    for (int i = 0; i < kKeys; ++i) f.write(TextKey{"s", "parent" + std::to_string(i)}, std::to_string(i));
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    for (int i = 0; i < kKeys; ++i) {
        EXPECT_EQ(f.read(TextKey{"s", "child" + std::to_string(i)}), std::to_string(i));
        EXPECT_EQ(f.read(TextKey{"s", "parent" + std::to_string(i)}), std::to_string(i));
    }
}

TEST_F(SettingsFileTest, WriterKilledMidWriteLeavesAReadableFile)
{
    SettingsFile f(m_path);
    ASSERT_TRUE(f.write(setting::InstalledVersion, "1.83"));
    const std::string big(200000, 'x');
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SettingsFile g(m_path);
        for (int i = 0;; ++i) g.write(TextKey{setting::kSoftware, "k" + std::to_string(i % 5)}, big);
    }
    // Let the child get into its writes, then kill it at an arbitrary point.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (f.read(TextKey{setting::kSoftware, "k0"}).empty() && std::chrono::steady_clock::now() < deadline) {}
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_EQ(f.stored(setting::InstalledVersion), "1.83");
    // The lock died with the writer: the next write goes through.
    ASSERT_TRUE(f.write(setting::InstalledVersion, "1.9"));
    EXPECT_EQ(f.stored(setting::InstalledVersion), "1.9");
}

// A typed key reads its value, or its default when data.ini holds nothing for it (or, for a
// number, no whole number); a switch whose default is on is off only when stored "假".
TEST_F(SettingsFileTest, TypedKeysReadTheirValueOrTheirDefault)
{
    const SettingsFile f(m_path);
    const TextKey text{"t", "text", "默认"};
    const SwitchKey off{"t", "off"}, on{"t", "on", true};
    const NumberKey number{"t", "number", 8};
    struct Case { const char* stored; const char* text; bool off, on; int number; };
    const Case cases[] = {
        {nullptr, "默认", false, true, 8}, {"", "默认", false, true, 8}, {"真", "真", true, true, 8},
        {"假", "假", false, false, 8},     {"1", "1", false, true, 1},   {"-3", "-3", false, true, -3},
        {"3x", "3x", false, true, 8},      {"+3", "+3", false, true, 8}, {"99999999999", "99999999999", false, true, 8},
    };
    for (const Case& c : cases) {
        fs::remove(m_path);
        for (const std::string_view key : {text.key, off.key, on.key, number.key})
            ASSERT_TRUE(!c.stored || f.store(TextKey{"t", key}, c.stored));
        EXPECT_EQ(f.read(text), c.text) << (c.stored ? c.stored : "absent");
        EXPECT_EQ(f.read(off), c.off) << (c.stored ? c.stored : "absent");
        EXPECT_EQ(f.read(on), c.on) << (c.stored ? c.stored : "absent");
        EXPECT_EQ(f.read(number), c.number) << (c.stored ? c.stored : "absent");
    }
    // Typed writes store the texts earlier versions stored.
    ASSERT_TRUE(f.write(on, false) && f.write(off, true) && f.write(number, -12));
    EXPECT_EQ(f.stored(on), "假");
    EXPECT_EQ(f.stored(off), "真");
    EXPECT_EQ(f.stored(number), "-12");
}

// A data.ini without the installation's section gets the defaults in the lines earlier versions
// wrote, in their order.
TEST_F(SettingsFileTest, InstallDefaultsAreWrittenAsBefore)
{
    setRunFolder(m_dir.string());
    ensureInstallSettings();
    EXPECT_EQ(gbk::toUtf8(bytes()),
              "[安装配置]\r\nHIS主机=127.0.0.1\r\n更新服务器=http://127.0.0.1:8888\r\n探测主机=127.0.0.1\r\n"
              "官网地址=http://127.0.0.1:8888/tovk/index.html\r\n交流群地址=http://127.0.0.1:8888/tovk/group.html\r\n"
              "办公软件下载地址=https://www.libreoffice.org/download/\r\n"
              "办公软件程序=/usr/lib/libreoffice/program/soffice\r\n计算器=gnome-calculator\r\n记事本=gedit\r\n"
              "远程桌面=remmina\r\n同时请求数=8\r\n桌面入口=真\r\n");
    setRunFolder("");
}

TEST_F(SettingsFileTest, RunFolderAndInstallSettings)
{
    setRunFolder(m_dir.string() + "/");
    EXPECT_EQ(runFolder(), m_dir.string());
    EXPECT_EQ(runPath("data.ini"), m_path);
    // Defaults fill absent non-secret keys; a value present stays.
    ASSERT_TRUE(writeSetting(setting::HisHost, "127.0.0.9"));
    ensureInstallSettings();
    EXPECT_EQ(hisBase(), "http://127.0.0.9:8888");
    EXPECT_FALSE(readSetting(setting::UpdateServer).empty());
    EXPECT_EQ(readSetting(setting::UserTablePassword), "");   // no secret from code
    // Requests in flight: 8 by default, clamped to 1..32, 8 for a text that is not a whole number.
    EXPECT_EQ(requestsInFlight(), 8);
    for (const auto& [text, expected] : {std::pair{"3", 3}, {"100", 32}, {"0", 8}, {"-2", 8}, {"4x", 8}, {"", 8}}) {
        ASSERT_TRUE(writeSetting(setting::RequestsInFlight, text));
        EXPECT_EQ(requestsInFlight(), expected) << text;
    }
    setRunFolder("");
}

// The start-up check of a run folder, with places that refuse writes whoever runs the test (root
// included): a data.ini that is a folder, a mydata that is a file or missing.
TEST(RunFolderCheck, NamesThePlacesThatCannotBeWritten)
{
    struct Case {
        bool iniIsFolder, dataIsFile, dataMissing;
        std::vector<std::string> unwritable;
    };
    const Case cases[] = {
        {false, false, false, {}},
        {true, false, false, {"data.ini"}},
        {false, true, false, {"mydata/"}},
        {false, false, true, {"mydata/"}},
        {true, true, false, {"data.ini", "mydata/"}},
    };
    for (const Case& c : cases) {
        test::TempFolder run("ostrel-run-check");
        if (c.iniIsFolder)
            fs::create_directories(run.path() / "data.ini" / "x");
        else
            std::ofstream(run.file("data.ini")) << "[软件配置]\r\n首次=1\r\n";
        if (c.dataIsFile)
            std::ofstream(run.file("mydata")) << "x";
        else if (!c.dataMissing)
            fs::create_directories(run.path() / "mydata");
        std::vector<std::string> expected;
        for (const std::string& place : c.unwritable) expected.push_back(run.path().string() + "/" + place);
        EXPECT_EQ(unwritablePlaces(run.path().string()), expected) << c.iniIsFolder << c.dataIsFile << c.dataMissing;
        // Nothing is left behind by the check.
        if (!c.dataIsFile && !c.dataMissing) EXPECT_TRUE(fs::is_empty(run.path() / "mydata"));
        if (!c.iniIsFolder) {
            EXPECT_TRUE(SettingsFile(run.file("data.ini")).store(setting::FirstRun, "0"));
        } else {
            EXPECT_FALSE(SettingsFile(run.file("data.ini")).store(setting::FirstRun, "0"));
        }
    }
}
