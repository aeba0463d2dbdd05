// The desktop menu entry: where it goes, how the run folder's path is quoted, and the first start
// of an unpacked archive.
#include "app/DesktopEntry.h"
#include "core/Settings.h"
#include "core/SettingsFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

using namespace ostrel;
namespace fs = std::filesystem;

namespace {

// Each test gets a fresh folder under the system temporary folder, with HOME and XDG_DATA_HOME
// pointed into it and the run folder set to its "run" subfolder, so every entry is written and
// removed there and never in the real user's data folder.
class DesktopEntry : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The random number in the name keeps runs that happen at the same time from sharing a
        // folder.
        m_dir = fs::temp_directory_path() / ("ostrel-desktop-" + std::to_string(std::random_device{}()));
        fs::create_directories(m_dir / "run");
        fs::create_directories(m_dir / "home");
        setenv("HOME", (m_dir / "home").c_str(), 1);
        // The "data" folder is deliberately not created, so installDesktopEntry has to create
        // data/applications itself before the entry can be read back.
        setenv("XDG_DATA_HOME", (m_dir / "data").c_str(), 1);
        setRunFolder((m_dir / "run").string());
    }
    void TearDown() override
    {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        fs::remove_all(m_dir, ec);
    }
    static std::string read(const fs::path& p)
    {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Returns what follows "key=" on the first line that starts with it (rfind at position 0 is a
    // prefix test); "(missing)" makes an absent key fail the comparison visibly instead of
    // matching an empty value.
    static std::string line(const std::string& text, const std::string& key)
    {
        std::istringstream in(text);
        for (std::string l; std::getline(in, l);)
            if (l.rfind(key + "=", 0) == 0) return l.substr(key.size() + 1);
        return "(missing)";
    }
    fs::path m_dir;
};

TEST_F(DesktopEntry, WrittenIntoTheDataHomeAndRemoved)
{
    const fs::path entry = m_dir / "data" / "applications" / "ostrel.desktop";
    EXPECT_EQ(desktopEntryPath(), entry.string());
    const std::string run = (m_dir / "run").string();
    std::string error;
    ASSERT_TRUE(installDesktopEntry(run, error)) << error;
    const std::string text = read(entry);
    EXPECT_EQ(text.rfind("[Desktop Entry]\n", 0), 0u);
    EXPECT_EQ(line(text, "Type"), "Application");
    EXPECT_EQ(line(text, "Name"), "Ostrel 工作台");
    // Only Exec is quoted, and it names the program inside the run folder; Path and Icon hold the
    // folder as it is.
    EXPECT_EQ(line(text, "Exec"), "\"" + run + "/ostrel\"");
    EXPECT_EQ(line(text, "Path"), run);
    EXPECT_EQ(line(text, "Icon"), run + "/icons/ostrel-256.png");
    // The install must leave no ".new" file next to the entry.
    EXPECT_FALSE(fs::exists(entry.string() + ".new"));

    ASSERT_TRUE(removeDesktopEntry(error)) << error;
    EXPECT_FALSE(fs::exists(entry));
    // A second removal still succeeds, so removing is idempotent.
    EXPECT_TRUE(removeDesktopEntry(error)) << "an entry that is not there is removed already";
}

TEST_F(DesktopEntry, HomeFolderWhenTheDataHomeIsNotAbsolute)
{
    // An empty or relative XDG_DATA_HOME is ignored in the same way as an unset one, and the entry
    // falls back to HOME/.local/share/applications.
    for (const char* value : {"", "relative/data"}) {
        setenv("XDG_DATA_HOME", value, 1);
        EXPECT_EQ(desktopEntryPath(), (m_dir / "home" / ".local" / "share" / "applications" / "ostrel.desktop").string());
    }
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(desktopEntryPath(), (m_dir / "home" / ".local" / "share" / "applications" / "ostrel.desktop").string());
    unsetenv("HOME");
    // With neither variable usable there is no path, and installing then fails with a message
    // rather than writing anywhere.
    EXPECT_EQ(desktopEntryPath(), "");
    std::string error;
    EXPECT_FALSE(installDesktopEntry("/opt/ostrel", error));
    EXPECT_FALSE(error.empty());
}

TEST_F(DesktopEntry, ExecQuotesEveryReservedCharacterOfTheFolder)
{
    // Exec is unescaped as a string first (\\ -> \), then as a quoted argument (\" \` \$ \\), and
    // %% stands for one %.
    const struct {
        const char* folder;
        const char* exec;
        const char* path;
    } cases[] = {
        {"/home/王医生/ostrel 1.83", R"("/home/王医生/ostrel 1.83/ostrel")", "/home/王医生/ostrel 1.83"},
        {"/opt/a\"b", R"("/opt/a\\"b/ostrel")", "/opt/a\"b"},
        {"/opt/$HOME`x`", R"("/opt/\\$HOME\\`x\\`/ostrel")", "/opt/$HOME`x`"},
        {"/opt/100%", R"("/opt/100%%/ostrel")", "/opt/100%"},
        {"/opt/back\\slash", R"("/opt/back\\\\slash/ostrel")", R"(/opt/back\\slash)"},
        {"/opt/new\nline", R"("/opt/new\nline/ostrel")", R"(/opt/new\nline)"},
    };
    for (const auto& c : cases) {
        const std::string text = desktopEntryText(c.folder);
        EXPECT_EQ(line(text, "Exec"), c.exec) << c.folder;
        EXPECT_EQ(line(text, "Path"), c.path) << c.folder;
        // Every key stays on its own line whatever the folder holds.
        std::istringstream in(text);
        int lines = 0;
        for (std::string l; std::getline(in, l);) ++lines;
        // Eleven lines in all; a raw newline in a folder name would add a line and split a key.
        EXPECT_EQ(lines, 11) << c.folder;
    }
}

TEST_F(DesktopEntry, FirstStartOfAnUnpackedArchive)
{
    const fs::path entry = m_dir / "data" / "applications" / "ostrel.desktop";
    const std::string run = (m_dir / "run").string();
    // No marker (a folder built from source, or any later start): nothing is written.
    EXPECT_FALSE(desktopEntryOnFirstStart(run));
    EXPECT_FALSE(fs::exists(entry));

    // The marker file in the run folder stands for an archive that has just been unpacked.
    std::ofstream(m_dir / "run" / kFirstStartMarker).close();
    EXPECT_TRUE(desktopEntryOnFirstStart(run));
    EXPECT_TRUE(fs::exists(entry));
    // The marker is removed once it is used, so the next start writes nothing.
    EXPECT_FALSE(fs::exists(m_dir / "run" / kFirstStartMarker));

    // Once only: an entry the user removed stays removed.
    std::string error;
    ASSERT_TRUE(removeDesktopEntry(error));
    EXPECT_FALSE(desktopEntryOnFirstStart(run));
    EXPECT_FALSE(fs::exists(entry));

    // Turned off by the installation.
    ASSERT_TRUE(writeSetting(setting::DesktopEntry, "假"));
    std::ofstream(m_dir / "run" / kFirstStartMarker).close();
    EXPECT_FALSE(desktopEntryOnFirstStart(run));
    EXPECT_FALSE(fs::exists(entry));
    EXPECT_FALSE(fs::exists(m_dir / "run" / kFirstStartMarker));
}

} // namespace
