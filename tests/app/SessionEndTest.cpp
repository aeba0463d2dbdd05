// SIGTERM and SIGHUP end the program without an answer to the box that is open: a real process
// (the program's way of ending, its windows and its end steps) in a run folder of the test's own.
#include "core/SettingsFile.h"
#include "record/DraftJournal.h"

#include "../core/TempFolder.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

extern char** environ;

namespace ostrel {
namespace {

struct Case {
    const char* window;
    int signal;
};

class SessionEnd : public ::testing::TestWithParam<Case> {};

// Reads the child's output until `line` appears; false when the output ends first.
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

TEST_P(SessionEnd, EndsWithoutAnsweringTheOpenBox)
{
    const Case c = GetParam();
    test::TempFolder run("session-end");
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string folder = run.path().string();
    const char* argv[] = {SESSION_END_HELPER, folder.c_str(), c.window, nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, SESSION_END_HELPER, &actions, nullptr, const_cast<char**>(argv), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    ASSERT_GE(pidfd, 0);

    const bool asking = readUntil(out[0], "asking");
    ::close(out[0]);
    if (!asking) ::kill(pid, SIGKILL);
    ASSERT_TRUE(asking) << "the helper ended before its question was up";

    const auto sent = std::chrono::steady_clock::now();
    ASSERT_EQ(::kill(pid, c.signal), 0);
    // Nobody answers the box; the process must end by itself (the limit only keeps a broken
    // build from hanging the suite).
    pollfd ended{pidfd, POLLIN, 0};
    const int ready = ::poll(&ended, 1, 60000);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sent).count();
    ::close(pidfd);
    if (ready != 1) ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_EQ(ready, 1) << "still running with its box open";
    ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    RecordProperty("ms_from_signal_to_end", static_cast<int>(ms));

    std::ifstream log(run.file("logs/ostrel.log"));
    const std::string text((std::istreambuf_iterator<char>(log)), {});
    EXPECT_NE(text.find("the session ended"), std::string::npos) << text;

    if (std::string(c.window) == "writer") {
        DraftJournal journal(folder, "", "测试医生");
        ASSERT_TRUE(journal.open());
        const auto draft = journal.load();
        ASSERT_TRUE(draft) << "the typed text was not saved";
        EXPECT_EQ(formText(draft->texts, "编辑框19"), "结束前刚打的字");
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, SessionEnd,
                         ::testing::Values(Case{"login", SIGTERM}, Case{"login", SIGHUP}, Case{"writer", SIGTERM},
                                           Case{"writer", SIGHUP}),
                         [](const auto& info) {
                             return std::string(info.param.window) + (info.param.signal == SIGTERM ? "_SIGTERM" : "_SIGHUP");
                         });

} // namespace
} // namespace ostrel
