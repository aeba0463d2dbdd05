// From the program's start to its login window on the screen, timed from outside as a person
// meets it: the built `ostrel` is started in a run folder of its own (a copy of the build's run
// folder with the shipped data.ini) against the HIS and update-server simulator on loopback, so
// the start-up window probes the network and loads its notices as at a hospital; the time runs from
// the start of the process until the program's log says "the login window is on screen" (written
// once its first frame is drawn).  Beside it, the baseline of the same run: the bare start and end
// of the same program (`ostrel --version`: loading its libraries, no window).  Each start after
// the first finds what an earlier day left (the record tables' key, the log, the menu entry); the
// first one is not counted.  Every started program is ended as a session end ends it (SIGTERM),
// its office with it.  Target: login window on screen <= 500 ms.  Also printed: when the log says
// the office was started and when it was ready for the first record, both from the start.
// Given a second run folder (another build, such as the one before a change), the two programs
// take turns start by start, and each gets its figures.
//   xvfb-run -a bench_login_window [starts=10] [run folder=<build>/run] [second run folder]
#include "HisSimulator.h"
#include "core/InstallSettings.h"
#include "core/Settings.h"
#include "core/SettingsFile.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kOnScreen = "login: the login window is on screen";
constexpr const char* kOfficeStarted = "office: office started";
constexpr const char* kOfficeReady = "office: warm, ready for the first record";

double msSince(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

// The build's run folder without what its use left behind (logs, records, the data.ini it
// changed): the programs, the templates, the icons and tables, and the shipped data.ini.
bool copyRunFolder(const fs::path& from, const fs::path& to)
{
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(from, ec)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file())
            fs::copy_file(entry.path(), to / name, fs::copy_options::overwrite_existing, ec);
        else if (name == "icons" || name == "mydata")
            fs::copy(entry.path(), to / name, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
        if (ec) return false;
    }
    const fs::path shipped = from.parent_path() / "shipped" / "data.ini";
    if (fs::exists(shipped, ec)) fs::copy_file(shipped, to / "data.ini", fs::copy_options::overwrite_existing, ec);
    fs::remove(to / ".first-start", ec);   // a start of an unpacked archive would add a menu entry
    return !ec && fs::exists(to / "ostrel") && fs::exists(to / "data.ini");
}

struct Started {
    pid_t pid = -1;
    int pidfd = -1;
};

Started startProgram(const fs::path& program, const std::vector<std::string>& arguments, const std::vector<std::string>& env)
{
    Started s;
    std::vector<std::string> args{program.string()};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStrings(env);
    std::vector<char*> envp;
    for (auto& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int rc = posix_spawn(&s.pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        s.pid = -1;
        return s;
    }
    s.pidfd = static_cast<int>(::syscall(SYS_pidfd_open, s.pid, 0));
    return s;
}

// Waits for the process to end, at most `limit`; true when it ended (and was reaped).
bool waitEnd(Started& s, int limitMs)
{
    pollfd ended{s.pidfd, POLLIN, 0};
    const bool done = ::poll(&ended, 1, limitMs) == 1;
    if (!done) ::kill(s.pid, SIGKILL);
    int status = 0;
    ::waitpid(s.pid, &status, 0);
    ::close(s.pidfd);
    return done;
}

// Waits until the processes of the office of program `pid` have ended (they were killed with it),
// so that the next start does not share the machine with their end.
void waitOfficeGone(pid_t pid, const Clock::time_point deadline)
{
    const std::string pipes = "ostrel_office_" + std::to_string(pid) + "_";
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(entry.path() / "cmdline", std::ios::binary);
        if (std::string(std::istreambuf_iterator<char>(in), {}).find(pipes) == std::string::npos) continue;
        const int fd = static_cast<int>(::syscall(SYS_pidfd_open, std::stoi(name), 0));
        if (fd < 0) continue;   // gone meanwhile
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd ended{fd, POLLIN, 0};
        ::poll(&ended, 1, static_cast<int>(std::max<long long>(left, 0)));
        ::close(fd);
    }
}

std::string readFrom(const fs::path& file, std::uintmax_t offset)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) return {};
    in.seekg(static_cast<std::streamoff>(offset));
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Launch {
    std::optional<double> onScreen;       // ms from the start
    std::optional<double> officeStarted;  // ms from the start, seen in the log within the wait
    std::optional<double> officeReady;
    std::string failure;
};

// Starts the program, waits (on the log folder's changes, not on a clock) for its login window,
// then for the office to be ready (`waitForOffice`, bounded), and ends the program.
Launch launch(const fs::path& run, const std::vector<std::string>& env, bool waitForOffice)
{
    Launch result;
    const fs::path logs = run / "logs", log = logs / "ostrel.log";
    std::error_code ec;
    fs::create_directories(logs, ec);
    const std::uintmax_t offset = fs::exists(log, ec) ? fs::file_size(log, ec) : 0;
    const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    inotify_add_watch(watch, logs.c_str(), IN_MODIFY | IN_CREATE | IN_MOVED_TO);

    const auto start = Clock::now();
    Started program = startProgram(run / "ostrel", {}, env);
    if (program.pid < 0) {
        ::close(watch);
        result.failure = "the program cannot be started";
        return result;
    }
    const auto deadline = start + std::chrono::seconds(60);
    bool ended = false;
    auto seen = [&](const char* line) { return readFrom(log, offset).find(line) != std::string::npos; };
    for (;;) {
        const bool windowDone = result.onScreen.has_value();
        const bool officeDone = !waitForOffice || result.officeReady.has_value();
        if (windowDone && officeDone) break;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            if (!windowDone) result.failure = "no login window within 60 s";
            break;   // an office that is not ready in time: no figure for it
        }
        pollfd fds[2] = {{watch, POLLIN, 0}, {program.pidfd, POLLIN, 0}};
        ::poll(fds, 2, static_cast<int>(left));
        if (fds[0].revents & POLLIN) {
            char events[4096];
            while (::read(watch, events, sizeof events) > 0) {
            }
            const double now = msSince(start);
            if (!result.onScreen && seen(kOnScreen)) result.onScreen = now;
            if (!result.officeStarted && seen(kOfficeStarted)) result.officeStarted = now;
            if (!result.officeReady && seen(kOfficeReady)) result.officeReady = now;
        }
        if (fds[1].revents & POLLIN) {
            ended = true;
            if (!result.onScreen)
                result.failure = "the program ended before its login window (is another ostrel of this user running?)";
            break;
        }
    }
    ::close(watch);
    if (!ended) ::kill(program.pid, SIGTERM);
    if (!waitEnd(program, 30000) && result.failure.empty()) result.failure = "the program did not end within 30 s of SIGTERM";
    waitOfficeGone(program.pid, Clock::now() + std::chrono::seconds(30));
    return result;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void printFigures(const char* what, const std::vector<double>& v)
{
    if (v.empty()) {
        std::printf("%-44s none seen\n", what);
        return;
    }
    std::printf("%-44s median %7.1f ms   min %7.1f   max %7.1f   (%zu starts)\n", what, median(v),
                *std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end()), v.size());
}

} // namespace

// One program under measurement: its run folder and its figures.
struct Program {
    fs::path built;   // the run folder it comes from
    fs::path run;     // its copy
    bool waitForOffice = true;
    std::vector<double> onScreen, officeStarted, officeReady, bare;
};

int main(int argc, char** argv)
{
    using namespace ostrel;
    const int starts = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    std::vector<Program> programs(argc > 3 ? 2 : 1);
    programs[0].built = argc > 2 ? fs::path(argv[2]) : fs::path(OSTREL_BUILD_DIR) / "run";
    if (argc > 3) programs[1].built = argv[3];
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM")) {
        std::fprintf(stderr, "bench_login_window: no display; run it under xvfb-run -a\n");
        return 1;
    }
    std::string folder = (fs::temp_directory_path() / "ostrel-login-bench-XXXXXX").string();
    if (!mkdtemp(folder.data())) return 1;
    sim::HisSimulator server;
    if (!server.startOnFreeAddress()) {
        std::fprintf(stderr, "bench_login_window: the simulator cannot start\n");
        fs::remove_all(folder);
        return 1;
    }
    for (std::size_t i = 0; i < programs.size(); ++i) {
        Program& p = programs[i];
        p.run = fs::path(folder) / ("run" + std::to_string(i + 1));
        fs::create_directories(p.run);
        if (!copyRunFolder(p.built, p.run)) {
            std::fprintf(stderr, "bench_login_window: no complete run folder at %s (build the target run_folder)\n",
                         p.built.c_str());
            fs::remove_all(folder);
            return 1;
        }
        const SettingsFile settings((p.run / "data.ini").string());
        settings.write(setting::HisHost, server.address());
        settings.write(setting::UpdateServer, server.base());
        settings.write(setting::ProbeHost, server.address());
        settings.write(setting::DesktopEntry, false);
        settings.write(setting::FirstRun, 0);   // a usual day, not the first run's questions
    }
    // The programs' own folders, away from the user's: a menu entry, caches and settings, if any.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string v = *e;
        if (v.rfind("XDG_DATA_HOME=", 0) != 0 && v.rfind("XDG_CONFIG_HOME=", 0) != 0 && v.rfind("XDG_CACHE_HOME=", 0) != 0)
            env.push_back(v);
    }
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
        const fs::path home = fs::path(folder) / name;
        fs::create_directories(home);
        env.push_back(std::string(name) + "=" + home.string());
    }

    // Two programs take turns, start by start, so that both meet the same machine.  The first
    // start of each is the installation's, not a day's: not counted.  It also tells whether the
    // program says when its office is ready (a program without a warm start does not); only then
    // do its later starts wait for that.
    std::string failure;
    for (int n = 0; n <= starts && failure.empty(); ++n) {
        for (Program& p : programs) {
            const Launch l = launch(p.run, env, p.waitForOffice);
            failure = l.failure;
            if (!failure.empty()) break;
            if (n == 0) {
                p.waitForOffice = l.officeReady.has_value();
                continue;
            }
            p.onScreen.push_back(*l.onScreen);
            if (l.officeStarted) p.officeStarted.push_back(*l.officeStarted);
            if (l.officeReady) p.officeReady.push_back(*l.officeReady);
        }
    }
    for (int n = 0; n < starts && failure.empty(); ++n) {
        for (Program& p : programs) {
            const auto start = Clock::now();
            Started version = startProgram(p.run / "ostrel", {"--version"}, env);
            if (version.pid < 0 || !waitEnd(version, 30000)) failure = "ostrel --version did not end";
            else p.bare.push_back(msSince(start));
        }
    }
    server.stop();
    fs::remove_all(folder);
    if (!failure.empty()) {
        std::fprintf(stderr, "bench_login_window: %s\n", failure.c_str());
        return 1;
    }
    for (const Program& p : programs) {
        std::printf("program %s\n", (p.built / "ostrel").c_str());
        printFigures("start -> login window on screen", p.onScreen);
        printFigures("baseline: ostrel --version, start -> end", p.bare);
        printFigures("start -> office started (log)", p.officeStarted);
        printFigures("start -> office ready for the first record", p.officeReady);
        const double ratio = median(p.bare) > 0 ? median(p.onScreen) / median(p.bare) : 0;
        std::printf("login window / bare start: %.2f\n", ratio);
        std::printf("login window on screen: %.0f ms, target at most 500 ms %s\n\n", median(p.onScreen),
                    median(p.onScreen) <= 500 ? "(met)" : "(NOT met)");
    }
    if (programs.size() == 2)
        std::printf("login window, first / second program: %.2f\n", median(programs[0].onScreen) / median(programs[1].onScreen));
    return 0;
}
