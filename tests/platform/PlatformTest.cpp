/*
 * Tests FakePlatform's recording and answers, then LinuxPlatform against the real system. The
 * LinuxPlatform tests cover single-instance marks across processes through the instance helper
 * program, starting and ending programs, the ICMP probe and its fallback to the ping program, the
 * temporary folder, window lookup without a display, and CUPS printers. Small helpers wait with a
 * deadline, make names unique per process and drive the instance helper through pipes. TMPDIR and
 * PATH are put back after use; HOME, CUPS_SERVERROOT and the display variables stay changed for
 * the rest of the process.
 */
#include "FakePlatform.h"
#include "core/platform/LinuxPlatform.h"

#include <cups/cups.h>
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

using namespace ostrel;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Waits for `condition` with a deadline; true when it came true.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = 30s)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

std::string fileText(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string uniqueName(const std::string& stem) { return stem + "-" + std::to_string(::getpid()); }

class TempDir {
public:
    // The counter keeps several folders of one process apart and the pid keeps parallel test
    // processes apart; remove_all clears anything left by an earlier process with the same pid.
    TempDir() : m_path(fs::temp_directory_path() / uniqueName("ostrel-platform-" + std::to_string(++s_counter)))
    {
        fs::remove_all(m_path);
        fs::create_directories(m_path);
    }
    ~TempDir() { fs::remove_all(m_path); }
    const fs::path& path() const { return m_path; }

private:
    static inline int s_counter = 0;
    fs::path m_path;
};

// The helper process holding (or failing to take) a mark; its stdin is ours to close.
struct Helper {
    pid_t pid = -1;
    int input = -1;
    std::string firstLine;

    explicit Helper(const std::string& name)
    {
        int in[2], out[2];
        // If either pipe fails the constructor returns with pid and input at -1, and the
        // destructor then does nothing.
        if (::pipe(in) != 0 || ::pipe(out) != 0) return;
        pid = ::fork();
        // In the child the pipe ends become standard input and output before the helper is
        // executed; 127 is its exit code if it could not be executed.
        if (pid == 0) {
            ::dup2(in[0], STDIN_FILENO);
            ::dup2(out[1], STDOUT_FILENO);
            ::close(in[1]);
            ::close(out[0]);
            ::execl(INSTANCE_HELPER, INSTANCE_HELPER, name.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        // The helper's stdin stays open, so a helper holding the mark waits until finish closes
        // it; reading stops at the first newline, leaving "held" or "busy".
        input = in[1];
        char c;
        while (::read(out[0], &c, 1) == 1 && c != '\n') firstLine += c;
        ::close(out[0]);
    }
    // Lets it end and returns its exit code.
    int finish()
    {
        // Closing its stdin ends the helper's read loop; input is set to -1 so the destructor does
        // not finish twice.
        if (input >= 0) ::close(input);
        input = -1;
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    ~Helper()
    {
        if (input >= 0) finish();
    }
};

TEST(FakePlatformTest, RecordsCallsAndAnswersAsConfigured)
{
    auto fake = std::make_unique<FakePlatform>();
    FakePlatform* f = fake.get();
    f->probeAnswer = 12;
    f->endAnswer = true;
    f->printerList = {"A", "PDF"};
    f->defaultPrinterName = "A";
    f->heldInstances = {"other"};
    // setPlatform hands back the platform it replaces; the fake is owned by the global platform
    // until it is swapped back.
    auto previous = setPlatform(std::move(fake));

    Platform& p = platform();
    EXPECT_EQ(&p, f);
    EXPECT_FALSE(p.acquireSingleInstance("other"));
    EXPECT_TRUE(p.acquireSingleInstance("mine"));
    EXPECT_FALSE(p.acquireSingleInstance("mine"));
    EXPECT_EQ(p.probe("probe.host", 2000), 12);
    EXPECT_TRUE(p.startProgram("update", {}, "/run"));
    EXPECT_TRUE(p.openAddress("http://127.0.0.1/"));
    EXPECT_TRUE(p.endProcessByProgram("ostrel"));
    EXPECT_FALSE(p.setDefaultPrinter("nope"));
    EXPECT_TRUE(p.setDefaultPrinter("PDF"));
    EXPECT_EQ(p.defaultPrinter(), "PDF");
    EXPECT_TRUE(p.restartComputer());
    f->restartAnswer = false;
    EXPECT_FALSE(p.restartComputer());

    // Every call is logged, refused ones too, in call order; numbers are logged as decimal text
    // and calls without arguments have an empty list.
    const std::vector<PlatformCall> expected = {
        {"acquireSingleInstance", {"other"}},
        {"acquireSingleInstance", {"mine"}},
        {"acquireSingleInstance", {"mine"}},
        {"probe", {"probe.host", "2000"}},
        {"startProgram", {"update", "/run"}},
        {"openAddress", {"http://127.0.0.1/"}},
        {"endProcessByProgram", {"ostrel"}},
        {"setDefaultPrinter", {"nope"}},
        {"setDefaultPrinter", {"PDF"}},
        {"defaultPrinter", {}},
        {"restartComputer", {}},
        {"restartComputer", {}},
    };
    EXPECT_EQ(f->calls(), expected);
    EXPECT_EQ(f->callsTo("acquireSingleInstance").size(), 3u);

    // Putting the previous platform back returns ownership of the fake, which is freed when mine
    // goes out of scope.
    auto mine = setPlatform(std::move(previous));
    EXPECT_EQ(mine.get(), f);
    EXPECT_NE(&platform(), f);
}

TEST(LinuxPlatformTest, SingleInstanceMarkAcrossProcesses)
{
    LinuxPlatform p;
    const std::string first = uniqueName(std::string(kInstanceMarkName) + "-a");
    ASSERT_TRUE(p.acquireSingleInstance(first));
    EXPECT_FALSE(p.acquireSingleInstance(first));   // the same process asking again
    {
        Helper second(first);
        EXPECT_EQ(second.firstLine, "busy");
        EXPECT_EQ(second.finish(), 1);
    }

    // Held by another process: refused here until that process ends.
    const std::string other = uniqueName(std::string(kInstanceMarkName) + "-b");
    Helper holder(other);
    ASSERT_EQ(holder.firstLine, "held");
    // While the helper holds the mark and waits on its stdin, this process is refused.
    EXPECT_FALSE(p.acquireSingleInstance(other));
    EXPECT_EQ(holder.finish(), 0);
    // Retried with a deadline because the mark may be freed a moment after the helper's exit is
    // seen; once granted, this process keeps it.
    EXPECT_TRUE(eventually([&] { return p.acquireSingleInstance(other); }));

    // A holder killed outright leaves no stale mark.
    const std::string killed = uniqueName(std::string(kInstanceMarkName) + "-c");
    Helper victim(killed);
    ASSERT_EQ(victim.firstLine, "held");
    ::kill(victim.pid, SIGKILL);
    victim.finish();
    EXPECT_TRUE(eventually([&] { return p.acquireSingleInstance(killed); }));
}

TEST(LinuxPlatformTest, StartsProgramsWithoutWaiting)
{
    LinuxPlatform p;
    TempDir dir;
    const fs::path out = dir.path() / "out";
    // The program is still running when startProgram has returned.
    ASSERT_TRUE(p.startProgram("sh", {"-c", "pwd > out.tmp; echo $$ >> out.tmp; mv out.tmp out; exec sleep 30"},
                               dir.path().string()));
    // The shell writes out.tmp and renames it, so out appears only once both lines are written;
    // exec keeps the shell's pid for sleep.
    ASSERT_TRUE(eventually([&] { return fs::exists(out); }));
    std::istringstream lines(fileText(out));
    std::string folder;
    pid_t pid = 0;
    lines >> folder >> pid;
    EXPECT_EQ(fs::path(folder), dir.path());
    EXPECT_EQ(::kill(pid, 0), 0);
    ::kill(-pid, SIGKILL);   // its own session and process group

    // Failures seen at start are reported: a program not found, a missing working folder, an empty
    // program name.
    EXPECT_FALSE(p.startProgram("/no/such/program"));
    EXPECT_FALSE(p.startProgram("sh", {"-c", "true"}, (dir.path() / "missing").string()));
    EXPECT_FALSE(p.startProgram(""));
}

TEST(LinuxPlatformTest, EndsProcessesByProgramName)
{
    LinuxPlatform p;
    TempDir dir;
    const std::string program = uniqueName("ostrel-victim");
    const fs::path copy = dir.path() / program;
    // A copy of sleep under a name unique to this process, so only processes this test started can
    // match.
    fs::copy_file("/bin/sleep", copy);

    struct Case { std::string asked; bool ends; };
    // Matching ignores case and a trailing ".exe" but needs the whole name: the name with an extra
    // "x" matches nothing.
    const Case cases[] = {
        {program, true},
        {program + ".exe", true},
        {"OSTREL-VICTIM-" + std::to_string(::getpid()), true},
        {program + "x", false},
    };
    // Each round starts one sleeper; if the asked name matched it is already gone, otherwise the
    // second end with the exact name removes it, so no round leaves one running.
    for (const auto& c : cases) {
        ASSERT_TRUE(p.startProgram(copy.string(), {"30"}));
        EXPECT_EQ(p.isRunning(c.asked), c.ends) << c.asked;
        EXPECT_EQ(p.endProcessByProgram(c.asked), c.ends) << c.asked;
        EXPECT_EQ(p.isRunning(program), !c.ends) << c.asked;
        EXPECT_EQ(p.endProcessByProgram(program), !c.ends) << c.asked;   // gone, or still there
    }
    EXPECT_FALSE(p.endProcessByProgram(program));
    EXPECT_FALSE(p.isRunning(program));
}

TEST(LinuxPlatformTest, ProbeAndSmallServices)
{
    LinuxPlatform p;
    // Loopback answers, however fast: a reply time above zero.
    const int pingSocket = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_ICMP);
    // These sockets are opened only to learn whether an ICMP socket is allowed; without one,
    // loopback is left to the ping program test below.
    const int rawSocket = pingSocket >= 0 ? -1 : ::socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
    if (pingSocket >= 0 || rawSocket >= 0) {
        ::close(pingSocket >= 0 ? pingSocket : rawSocket);
        EXPECT_GT(p.probe("127.0.0.1", 2000), 0);
        EXPECT_GT(p.probe("localhost", 2000), 0);   // a name, looked up (hosts file)
    }
    EXPECT_EQ(p.probe("", 2000), 0);

    TempDir dir;
    const std::string saved = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    // A trailing slash is dropped; a TMPDIR naming a missing folder, or an empty one, falls back
    // to /tmp.
    const std::pair<std::string, std::string> folders[] = {
        {dir.path().string() + "/", dir.path().string()},
        {(dir.path() / "missing").string(), "/tmp"},
        {"", "/tmp"},
    };
    for (const auto& [tmpdir, expected] : folders) {
        ::setenv("TMPDIR", tmpdir.c_str(), 1);
        EXPECT_EQ(p.temporaryFolder(), expected) << tmpdir;
    }
    saved.empty() ? ::unsetenv("TMPDIR") : ::setenv("TMPDIR", saved.c_str(), 1);

    // Without a display no window can be found.
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    EXPECT_FALSE(p.endProcessByWindowTitle("出院病人统计"));
}

// Where neither ICMP socket is allowed (an ordinary user on Debian), the probe asks the system's
// ping program: it gets the numeric address and the time left, and only its answer counts.
TEST(LinuxPlatformTest, ProbeThroughThePingProgram)
{
    TempDir dir;
    // Three PATH folders: one whose ping records its arguments and succeeds, one whose ping fails,
    // one with no ping at all.
    const fs::path answering = dir.path() / "answering", silent = dir.path() / "silent", none = dir.path() / "none";
    for (const fs::path& folder : {answering, silent, none}) fs::create_directories(folder);
    const fs::path arguments = dir.path() / "arguments";
    std::ofstream(answering / "ping") << "#!/bin/sh\nprintf '%s\\n' \"$*\" > '" << arguments.string() << "'\n";
    std::ofstream(silent / "ping") << "#!/bin/sh\nexit 1\n";
    for (const fs::path& folder : {answering, silent}) fs::permissions(folder / "ping", fs::perms::owner_all);

    const std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
    struct Case {
        std::string path;
        int timeoutMs;
        bool answers;
    };
    // The 0 ms case never runs the script: the arguments file afterwards still holds the 1500 ms
    // call.
    const Case cases[] = {
        {answering.string(), 1500, true},
        {silent.string(), 1500, false},   // no reply
        {none.string(), 1500, false},     // no ping program
        {answering.string(), 0, false},   // no time left
    };
    for (const Case& c : cases) {
        ::setenv("PATH", c.path.c_str(), 1);
        EXPECT_EQ(probeWithPingProgram("127.0.0.1", c.timeoutMs) > 0, c.answers) << c.path << " " << c.timeoutMs;
    }
    ::setenv("PATH", saved.c_str(), 1);
    // 1500 ms reaches ping as -W 1.500, seconds with three decimals, and -- comes before the host.
    EXPECT_EQ(fileText(arguments), "-n -q -c 1 -W 1.500 -- 127.0.0.1\n");

    // The real one (iputils-ping) answers on loopback.
    EXPECT_GT(probeWithPingProgram("127.0.0.1", 2000), 0);

    // As an ordinary user who may open neither socket, the probe still gets loopback's answer.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Group is dropped before user, since after setuid the process could no longer change
        // group.
        if (::getuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
        // Exit codes tell the parent: 0 answered, 1 no answer, 2 a socket was allowed, 3 root
        // could not be dropped.
        const int ping = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_ICMP), raw = ::socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
        if (ping >= 0 || raw >= 0) ::_exit(2);   // a socket is allowed here: nothing to show
        ::_exit(LinuxPlatform().probe("127.0.0.1", 2000) > 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "an ordinary user may open an ICMP socket here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the probe as an ordinary user got no answer";
}

// Against the running CUPS (scripts/start-cups); the user's default goes into a private
// configuration folder so that other tests printing at the same time keep theirs.
TEST(LinuxPlatformTest, PrintersFromCups)
{
    // LPDEST and PRINTER are unset below because either would override the default read back from
    // the configuration.
    TempDir home;
    ::setenv("HOME", home.path().c_str(), 1);
    ::setenv("CUPS_SERVERROOT", home.path().c_str(), 1);
    ::unsetenv("LPDEST");
    ::unsetenv("PRINTER");
    http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, HTTP_ENCRYPTION_IF_REQUESTED, 1, 3000, nullptr);
    if (!http) GTEST_SKIP() << "cupsd is not reachable";
    httpClose(http);

    const std::string extra = "OstrelQueue" + std::to_string(::getpid());
    // When lpadmin cannot add the extra PDF queue, the test runs with the queues already there and
    // skips the count check.
    const bool added = std::system(("lpadmin -p " + extra + " -E -v cups-pdf:/ -P /usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd"
                                    " >/dev/null 2>&1").c_str()) == 0;
    LinuxPlatform p;
    const auto names = p.printers();
    // The order the system lists them in: lpstat -e.
    std::string listed;
    {
        FILE* lpstat = ::popen("lpstat -e", "r");
        ASSERT_NE(lpstat, nullptr);
        char line[512];
        while (std::fgets(line, sizeof line, lpstat)) listed += line;
        ::pclose(lpstat);
    }
    std::string ours;
    for (const auto& n : names) ours += n + "\n";
    EXPECT_EQ(ours, listed);
    ASSERT_FALSE(names.empty());

    for (const auto& n : names) {
        ASSERT_TRUE(p.setDefaultPrinter(n)) << n;
        EXPECT_EQ(p.defaultPrinter(), n);
    }
    // After the loop the default is the last listed printer; refused names must leave it in place.
    const std::string last = p.defaultPrinter();
    EXPECT_FALSE(p.setDefaultPrinter("NoSuchQueue"));
    EXPECT_FALSE(p.setDefaultPrinter(""));
    EXPECT_EQ(p.defaultPrinter(), last);
    if (added) {
        EXPECT_EQ(std::count(names.begin(), names.end(), extra), 1);
        std::system(("lpadmin -x " + extra + " >/dev/null 2>&1").c_str());
    }
}

} // namespace
