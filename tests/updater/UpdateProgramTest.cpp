// The `update` program as a process: copied into a fresh run folder, it reads the manifest from
// the update server simulator, installs the signed package, records the version and starts the program
// named for after the update.
#include "HisSimulator.h"
#include "core/Settings.h"
#include "core/SettingsFile.h"
#include "updater/PackageUnpacker.h"
#include "UpdaterTestSupport.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

using namespace ostrel;
using namespace ostrel::updater::testing;

namespace {

// Runs `program` with the extra environment entries; its exit code, or -1 when it had to be ended
// after the deadline.
int runProcess(const std::string& program, const std::string& folder, const std::vector<std::string>& extraEnv)
{
    std::vector<std::string> env = extraEnv;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string arg0 = program;
    char* argv[] = {arg0.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -2;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -3;
}

} // namespace

TEST(UpdateProgram, InstallsTheSignedPackageAndRecordsItsVersion)
{
    TempDir run, temp, served;
    const KeyPair key;
    sim::HisSimulator server;
    server.setExtraFolder(served.path());
    ASSERT_TRUE(server.startOnFreeAddress());

    fs::copy_file(UPDATE_PROGRAM, run / "update");
    fs::permissions(run / "update", fs::perms::owner_all);
    const SettingsFile ini(run / "data.ini");
    ini.write(setting::UpdateServer, server.base());
    ini.write(setting::UpdatePublicKey, key.publicHex());
    ini.write(setting::InstalledVersion, "1.83");

    // The program to close before updating has already ended, as the work-bench does right after
    // starting the updater: that counts as closed.
    const std::string notRunning = "ostrel-ended-" + std::to_string(::getpid());
    makeZip(served / "p.zip", versioned({{"ostrel", "new main program", ZipEntry::File, 0755},
                                         {"after.sh", "#!/bin/sh\necho started > \"$(dirname \"$0\")/started.txt\"\n",
                                          ZipEntry::File, 0755}}));
    writeFile(served / "p.zip.sig", key.sign(readFile(served / "p.zip")));
    writeFile(served / "ver.txt", "新版[1.84]/n说明/n");
    writeFile(served / "updata.txt", "最新版=1.84/n本地版本=data.ini/n远程版本及介绍=" + server.base() +
                                         "/tovk/ver.txt/n更新前需关闭=" + notRunning + "/n是否重启电脑=假/n更新后执行文件=after.sh/n"
                                         "立即更新=真/n下载地址=" + server.base() + "/tovk/p.zip/n");

    EXPECT_EQ(runProcess(run / "update", temp.path(), {"TMPDIR=" + temp.path(), "QT_QPA_PLATFORM=offscreen"}), 0);
    EXPECT_EQ(ini.stored(setting::InstalledVersion), "1.84");
    EXPECT_EQ(readFile(run / "ostrel"), "new main program");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!fs::exists(run / "started.txt") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(readFile(run / "started.txt"), "started\n");

    // Run again: the versions now match, so nothing is fetched beyond the page and nothing changes.
    fs::remove(run / "started.txt");
    writeFile(run / "ostrel", "kept");
    EXPECT_EQ(runProcess(run / "update", temp.path(), {"TMPDIR=" + temp.path(), "QT_QPA_PLATFORM=offscreen"}), 0);
    EXPECT_EQ(readFile(run / "ostrel"), "kept");
    EXPECT_FALSE(fs::exists(run / "started.txt"));
}

// A swap cut short by a power cut is undone by the next start of `update`, before anything else.
TEST(UpdateProgram, UndoesAnInterruptedSwapAtStart)
{
    TempDir run, temp, dir;
    fs::copy_file(UPDATE_PROGRAM, run / "update");
    fs::permissions(run / "update", fs::perms::owner_all);
    const SettingsFile ini(run / "data.ini");
    ini.write(setting::UpdateServer, "http://127.0.0.1:1");   // nobody answers
    ini.write(setting::InstalledVersion, "1.83");
    writeFile(run / "ostrel", "old program");
    writeFile(run / "a.txt", "old a");
    const auto before = snapshot(run.path());

    makeZip(dir / "p.zip", versioned({{"ostrel", "new program"}, {"a.txt", "new a"}, {"b/c.txt", "new c"}}));
    updater::InstallHooks hooks;
    hooks.swap.afterStep = [](int step) {
        if (step == 3) ::raise(SIGKILL);
    };
    ASSERT_TRUE(runUntilKilled([&] {
        updater::installPackage({dir / "p.zip", run.path(), "data.ini", "1.84", "1.83"}, {}, nullptr, &hooks);
    }));
    ASSERT_NE(snapshot(run.path()), before);

    EXPECT_EQ(runProcess(run / "update", temp.path(), {"TMPDIR=" + temp.path(), "QT_QPA_PLATFORM=offscreen"}), 0);
    EXPECT_EQ(snapshot(run.path()), before);
}
