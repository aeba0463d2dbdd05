// The user quits at the login window while the office warms up behind it: the program ends at
// once and its office with it, whatever the office was doing, also an office that never answers;
// nothing of the office is left, no process and no folder.  A real process (the program's
// services, login steps and way of ending, a real office) in a run folder and a temporary folder
// of the test's own, and the next start in the same folders.
#include "core/Settings.h"
#include "core/SettingsFile.h"

#include "../core/TempFolder.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

extern char** environ;

namespace ostrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string fileText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Processes whose command line holds `text`.
int processesNaming(const std::string& text)
{
    int count = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        if (fileText(entry.path() / "cmdline").find(text) != std::string::npos) ++count;
    }
    return count;
}

// Entries of `folder` whose names begin with `prefix`.
int entriesStarting(const fs::path& folder, const std::string& prefix)
{
    int count = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.path().filename().string().rfind(prefix, 0) == 0) ++count;
    return count;
}

// The kernel and the guard finish ending what was killed on their own time: looked at again
// until it holds, within a generous limit.
template <class Done>
bool within(std::chrono::seconds limit, Done done)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

struct Case {
    const char* moment;   // the helper's moment to press 关闭
    bool brokenOffice;    // an office program that starts but never answers
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.moment << (c.brokenOffice ? ", broken office" : ""); }

class LoginQuit : public ::testing::TestWithParam<Case> {};

// Reads the helper's output until `line`; false when the output ends first.
bool readUntil(int fd, const std::string& line)
{
    std::string seen;
    char chunk[256];
    while (seen.find(line + "\n") == std::string::npos) {
        const ssize_t r = ::read(fd, chunk, sizeof chunk);
        if (r <= 0) return false;
        seen.append(chunk, static_cast<std::size_t>(r));
    }
    return true;
}

// Starts the helper in `run` with `temp` as its temporary folder, lets it press 关闭 at `moment`,
// and checks that it ends at once and its office with it.  Returns what it logged.
std::string quitAt(const fs::path& run, const fs::path& temp, const char* moment)
{
    std::vector<std::string> env{"TMPDIR=" + temp.string()};
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "TMPDIR=", 7) != 0) env.push_back(*e);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const fs::path logFile = run / "logs" / "ostrel.log";
    const std::size_t logged = fileText(logFile).size();

    int out[2];
    if (::pipe(out) != 0) {
        ADD_FAILURE() << "no pipe";
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string runFolder = run.string();
    const char* argv[] = {LOGIN_QUIT_HELPER, runFolder.c_str(), moment, nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, LOGIN_QUIT_HELPER, &actions, nullptr, const_cast<char**>(argv), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(out[0]);
        ADD_FAILURE() << "the helper cannot be started";
        return {};
    }
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    const bool quitting = readUntil(out[0], "quitting");
    ::close(out[0]);
    // Ending takes no office call and no wait for the start: far less than the office's start
    // time-out (60 s), which an exit that waited for the start would take with the broken office.
    pollfd ended{pidfd, POLLIN, 0};
    const int ready = quitting && pidfd >= 0 ? ::poll(&ended, 1, 30000) : 0;
    if (pidfd >= 0) ::close(pidfd);
    if (ready != 1) ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    const std::string log = fileText(logFile).substr(logged);
    EXPECT_TRUE(quitting) << "the helper ended before its 关闭 was pressed\n" << log;
    EXPECT_EQ(ready, 1) << "still running 30 s after its 关闭 was pressed\n" << log;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "not ended by its 关闭 button: status " << status << "\n" << log;
    EXPECT_NE(log.find("login: the login window is on screen"), std::string::npos) << log;

    const std::string pipes = "ostrel_office_" + std::to_string(pid) + "_";
    EXPECT_TRUE(within(30s, [&] { return processesNaming(pipes) == 0; })) << processesNaming(pipes) << " left";
    EXPECT_TRUE(within(30s, [&] { return entriesStarting(temp, "ostrel-") == 0; }))
        << entriesStarting(temp, "ostrel-") << " folders left in " << temp;
    return log;
}

TEST_P(LoginQuit, TheOfficeEndsWithTheProgram)
{
    const Case c = GetParam();
    test::TempFolder folder("login-quit");
    const fs::path run = folder.path() / "run", temp = folder.path() / "tmp";
    fs::create_directories(run);
    fs::create_directories(temp);
    for (const char* name : {"入院模板.doc", "出院模板.doc"})
        fs::copy_file(fs::path(OSTREL_RECORD_TEMPLATES) / name, run / name);
    if (c.brokenOffice) {
        // Runs with the office's arguments and never opens its pipe.
        const fs::path office = folder.path() / "soffice";
        std::ofstream(office) << "#!/bin/sh\nwhile :; do sleep 1; done\n";
        fs::permissions(office, fs::perms::owner_all);
        SettingsFile((run / "data.ini").string()).write(setting::OfficeProgram, office.string());
    }
    const std::string log = quitAt(run, temp, c.moment);
    if (std::string(c.moment) == "office-warm") {
        EXPECT_NE(log.find("office: warm, ready for the first record"), std::string::npos) << log;
        return;
    }
    if (c.brokenOffice) return;
    // The next day, in the same folders: what the office ended mid-start left does not hold up the
    // next program's office.
    SCOPED_TRACE("the next start");
    const std::string next = quitAt(run, temp, "office-warm");
    EXPECT_NE(next.find("office: warm, ready for the first record"), std::string::npos) << next;
}

INSTANTIATE_TEST_SUITE_P(Moments, LoginQuit,
                         ::testing::Values(Case{"at-once", false}, Case{"office-running", false}, Case{"office-warm", false},
                                           Case{"office-running", true}),
                         [](const auto& info) {
                             std::string name = std::string(info.param.brokenOffice ? "broken_office_" : "") + info.param.moment;
                             for (char& ch : name)
                                 if (ch == '-') ch = '_';
                             return name;
                         });

} // namespace
} // namespace ostrel
