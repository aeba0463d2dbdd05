// However the program ends, its office ends with it: a helper that holds the program's office
// session is ended each way, and afterwards no process of the office is left and its profile
// folder is gone.
#include "OfficeTestSupport.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

extern char** environ;

namespace ostrel {
namespace {

using namespace std::chrono_literals;

// The whole of a /proc file; empty when the process is gone meanwhile.
std::string fileText(const std::string& path)
{
    std::string text;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    std::fclose(f);
    return text;
}

// Live (not zombie) processes whose process group is `group`.
int liveInGroup(int group)
{
    int count = 0;
    DIR* proc = opendir("/proc");
    while (dirent* e = readdir(proc)) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
        const std::string stat = fileText(std::string("/proc/") + e->d_name + "/stat");
        const auto close = stat.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        int ppid = 0, pgrp = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %d %d", &state, &ppid, &pgrp) == 3 && pgrp == group && state != 'Z')
            ++count;
    }
    closedir(proc);
    return count;
}

// The profile folder from the office's command line ("-env:UserInstallation=file:///tmp/...").
std::string profileOf(int pid)
{
    const std::string cmdline = fileText("/proc/" + std::to_string(pid) + "/cmdline");
    const std::string marker = "UserInstallation=file://";
    const auto at = cmdline.find(marker);
    if (at == std::string::npos) return {};
    return cmdline.substr(at + marker.size(), cmdline.find('\0', at) - at - marker.size());
}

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

struct Helper {
    pid_t pid = 0;
    int office = 0;
    int input = -1;   // the helper's standard input: closing it closes its "window"
};

Helper startHelper(bool exitAtOnce)
{
    Helper h;
    int out[2], in[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(in, O_CLOEXEC) != 0) return h;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    std::string program = OFFICE_LIFE_HELPER, mode = exitAtOnce ? "exit" : "wait";
    char* argv[] = {program.data(), mode.data(), nullptr};
    const int rc = posix_spawn(&h.pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    close(in[0]);
    h.input = in[1];
    if (rc != 0) {
        close(out[0]);
        close(in[1]);
        h.pid = 0;
        return h;
    }
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;   // bounded by the office start time-out
    close(out[0]);
    h.office = std::atoi(line.c_str());
    return h;
}

TEST(OfficeLifetime, TheOfficeEndsWithTheProgramHoweverItEnds)
{
    struct Case { const char* how; int signal; };
    const Case cases[] = {
        {"window closed", 0}, {"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}, {"SIGKILL", SIGKILL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        Helper h = startHelper(c.signal == 0);
        ASSERT_NE(h.pid, 0);
        ASSERT_GT(h.office, 0) << "the office did not start";
        const std::string profile = profileOf(h.office);
        ASSERT_FALSE(profile.empty());
        EXPECT_GT(liveInGroup(h.office), 0);
        if (c.signal) kill(h.pid, c.signal);
        close(h.input);
        int status = 0;
        ASSERT_EQ(waitpid(h.pid, &status, 0), h.pid);
        if (c.signal != 0 && c.signal != SIGKILL) {
            // a clean way out: the event loop ended and the program exited on its own
            EXPECT_TRUE(WIFEXITED(status)) << "status " << status;
        }
        EXPECT_TRUE(within(30s, [&] { return liveInGroup(h.office) == 0; })) << liveInGroup(h.office) << " left";
        EXPECT_TRUE(within(30s, [&] { return !std::filesystem::exists(profile); })) << profile;
    }
}

} // namespace
} // namespace ostrel
