/*
 * Carries out the Linux side of the platform services: starting and ending programs, and finding
 * processes by program name or window title. It also holds a per-user single-instance mark,
 * measures the round trip to a host with one ICMP echo, finds the temporary folder, reboots, and
 * reads and sets CUPS printers. Child programs start through spawn, which run waits for and
 * startProgram hands to a detached reaper thread. Processes are found by scanning /proc, and
 * windows through wmctrl or xdotool when a display is set. probe tries a ping socket, then a raw
 * socket, then the ping program, all bounded by one deadline.
 */
#include "core/platform/LinuxPlatform.h"

#include "core/Log.h"
#include "core/TextRoutines.h"

#include <cups/cups.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <optional>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

extern char** environ;

namespace ostrel {
namespace {

using Clock = std::chrono::steady_clock;

// --- processes -----------------------------------------------------------------------------

struct Argv {
    // Owns copies of the words so the char pointers given to posix_spawnp stay valid for the call;
    // the list ends with the null pointer exec needs.
    explicit Argv(const std::vector<std::string>& words) : m_words(words)
    {
        for (auto& w : m_words) m_ptrs.push_back(w.data());
        m_ptrs.push_back(nullptr);
    }
    char* const* get() { return m_ptrs.data(); }

private:
    std::vector<std::string> m_words;
    std::vector<char*> m_ptrs;
};

// Starts `words` (program searched on PATH) in a session of its own with stdin from /dev/null.
// With `output` the program's stdout goes into that pipe end.  Returns the pid, or -1.
pid_t spawn(const std::vector<std::string>& words, const std::string& workingFolder, int output = -1)
{
    if (words.empty() || words.front().empty()) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (output >= 0) posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    // posix_spawn_file_actions_addchdir_np is a glibc extension; an empty folder keeps this
    // process's working folder.
    if (!workingFolder.empty()) posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    // The child starts with no blocked signals and every signal at its default action, so this
    // process's mask or ignored signals do not carry over. Its own session keeps it apart from
    // signals sent to this process's terminal.
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    Argv argv(words);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, words.front().c_str(), &actions, &attr, argv.get(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    return rc == 0 ? pid : -1;
}

// Runs `words` to its end; its exit code, or -1 when it could not start or did not exit normally.
int run(const std::vector<std::string>& words, std::string* output = nullptr)
{
    int fds[2] = {-1, -1};
    // O_CLOEXEC keeps both pipe ends out of the child, except the write end that dup2 places on
    // its stdout.
    if (output && ::pipe2(fds, O_CLOEXEC) != 0) return -1;
    const pid_t pid = spawn(words, {}, output ? fds[1] : -1);
    if (output) {
        ::close(fds[1]);
        if (pid > 0) {
            char buffer[4096];
            ssize_t n;
            while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) output->append(buffer, static_cast<std::size_t>(n));
        }
        ::close(fds[0]);
    }
    if (pid <= 0) return -1;
    int status = 0;
    // waitpid is retried when a signal interrupts it; a child ended by a signal yields -1.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool onPath(const std::string& program)
{
    const char* path = std::getenv("PATH");
    // Without PATH the search falls back to /usr/bin and /bin; an empty entry is skipped rather
    // than read as the current folder.
    for (const auto& dir : Split(path ? path : "/usr/bin:/bin", ":"))
        if (!dir.empty() && ::access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    return false;
}

std::string fileText(const std::string& path)
{
    // An unreadable file gives the empty text, which ended relies on.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string baseName(std::string_view path)
{
    const auto slash = path.rfind('/');
    return std::string(slash == std::string::npos ? path : path.substr(slash + 1));
}

// Gone, or only a zombie waiting for its parent.
bool ended(pid_t pid)
{
    // Any failure of kill with signal 0 counts as ended.
    if (::kill(pid, 0) != 0) return true;
    const std::string stat = fileText("/proc/" + std::to_string(pid) + "/stat");
    // The state letter follows ") "; the last ')' is searched because the command name may itself
    // hold ')' or spaces. In "42 (a) b) Z 1" the letter at close + 2 is 'Z'.
    const auto close = stat.rfind(')');
    return stat.empty() || (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z');
}

bool waitEnded(pid_t pid, std::chrono::milliseconds limit)
{
    const auto deadline = Clock::now() + limit;
    while (!ended(pid)) {
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Asks the process to end, and ends it by force when it does not within two seconds.
bool endProcess(pid_t pid)
{
    // A pid of 0 or below would signal process groups, and this process never ends itself.
    if (pid <= 0 || pid == ::getpid()) return false;
    if (::kill(pid, SIGTERM) != 0) return false;
    if (waitEnded(pid, std::chrono::milliseconds(2000))) return true;
    ::kill(pid, SIGKILL);
    return waitEnded(pid, std::chrono::milliseconds(2000));
}

bool sameProgram(const std::string& candidate, const std::string& wanted)
{
    if (candidate.empty()) return false;
    // Both names are compared in ASCII lower case, so "Update.EXE" matches "update.exe" and, by
    // the rule below, "update".
    const std::string c = ToLowerAscii(candidate);
    std::string w = ToLowerAscii(wanted);
    if (c == w) return true;
    // A Windows-style name ("update.exe") also matches the program without the extension.
    return w.size() > 4 && w.compare(w.size() - 4, 4, ".exe") == 0 && c == w.substr(0, w.size() - 4);
}

// Program file name of a process: its executable, else argv[0] (scripts, unreadable links).
std::string programOf(pid_t pid)
{
    const std::string dir = "/proc/" + std::to_string(pid);
    char link[4096];
    // readlink adds no terminator, so the text is built from the n bytes returned; when the link
    // cannot be read, the command line is used.
    const ssize_t n = ::readlink((dir + "/exe").c_str(), link, sizeof link - 1);
    if (n > 0) {
        std::string exe(link, static_cast<std::size_t>(n));
        // The kernel appends this mark when the executable was replaced or removed after the
        // start.
        const std::string deleted = " (deleted)";
        if (exe.size() > deleted.size() && exe.compare(exe.size() - deleted.size(), deleted.size(), deleted) == 0)
            exe.resize(exe.size() - deleted.size());
        return baseName(exe);
    }
    const std::string cmdline = fileText(dir + "/cmdline");
    // c_str stops at the first NUL, so only argv[0] of the NUL-separated command line is used.
    return baseName(std::string_view(cmdline.c_str()));
}

std::vector<pid_t> processIds()
{
    std::vector<pid_t> ids;
    if (DIR* proc = ::opendir("/proc")) {
        while (const dirent* e = ::readdir(proc)) {
            char* end = nullptr;
            const long id = std::strtol(e->d_name, &end, 10);
            // Only all-digit entries are processes; a name such as "self" leaves end on a letter
            // and is skipped.
            if (end && *end == '\0' && id > 0) ids.push_back(static_cast<pid_t>(id));
        }
        ::closedir(proc);
    }
    return ids;
}

// --- ICMP ----------------------------------------------------------------------------------

std::uint16_t checksum(const unsigned char* data, std::size_t size)
{
    // The internet checksum sums big-endian 16-bit words, pads an odd last byte with zero, folds
    // carries back and inverts. Example: a sum of 0x1FFFE folds to 0xFFFE + 1 = 0xFFFF, whose
    // complement is 0.
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < size; i += 2) sum += static_cast<std::uint32_t>(data[i] << 8 | data[i + 1]);
    if (size % 2) sum += static_cast<std::uint32_t>(data[size - 1] << 8);
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<std::uint16_t>(~sum);
}

// IPv4 address of `host`, looked up within the deadline: a name server that does not answer
// must not hold the caller beyond the probe's time-out.  The lookup thread may finish later.
std::optional<in_addr> resolve(const std::string& host, Clock::time_point deadline)
{
    in_addr numeric{};
    if (::inet_pton(AF_INET, host.c_str(), &numeric) == 1) return numeric;
    if (host.empty()) return std::nullopt;
    struct Lookup {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        std::optional<in_addr> address;
    };
    // Shared ownership keeps the result block alive for the detached thread after the caller has
    // given up and returned.
    auto lookup = std::make_shared<Lookup>();
    std::thread([lookup, host] {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        // SOCK_DGRAM limits the answers to one entry per address; only the first IPv4 address is
        // used.
        hints.ai_socktype = SOCK_DGRAM;
        addrinfo* found = nullptr;
        std::optional<in_addr> address;
        if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) == 0 && found)
            address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
        if (found) ::freeaddrinfo(found);
        std::lock_guard lock(lookup->mutex);
        lookup->address = address;
        lookup->finished = true;
        lookup->done.notify_all();
    }).detach();
    std::unique_lock lock(lookup->mutex);
    // Past the deadline the address stays empty unless the thread finished, so a late answer is
    // dropped.
    lookup->done.wait_until(lock, deadline, [&] { return lookup->finished; });
    return lookup->address;
}

} // namespace

LinuxPlatform::~LinuxPlatform() = default;

bool LinuxPlatform::acquireSingleInstance(const std::string& name)
{
    // An abstract socket lives exactly as long as the process holding it, and a crashed holder
    // leaves nothing stale behind.  The user id keeps the mark per user, as a session's is.
    static std::mutex mutex;
    static std::vector<int> held;   // deliberately never closed: the mark lasts until exit

    // Example: name "app" for user 1000 gives the address "app#1000".
    const std::string address = name + "#" + std::to_string(::getuid());
    sockaddr_un sa{};
    sa.sun_family = AF_UNIX;
    if (address.size() + 1 > sizeof sa.sun_path) return false;
    // The first byte of sun_path stays zero, which makes the address abstract; the length covers
    // that byte and the name with no terminator.
    std::memcpy(sa.sun_path + 1, address.data(), address.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + address.size());

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // bind fails while any process, this one included, holds the address, so a second call with
    // the same name also returns false.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&sa), length) != 0) {
        ::close(fd);
        return false;
    }
    std::lock_guard lock(mutex);
    held.push_back(fd);
    return true;
}

int LinuxPlatform::probe(const std::string& host, int timeoutMs)
{
    const auto start = Clock::now();
    // One deadline covers lookup, sending and waiting; a negative time-out counts as zero.
    const auto deadline = start + std::chrono::milliseconds(std::max(0, timeoutMs));
    const auto address = resolve(host, deadline);
    // An unresolvable host counts as no answer, 0; otherwise the result is the round trip in whole
    // milliseconds.
    if (!address) return 0;
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_addr = *address;

    // The kernel's ping socket where the group may use it, else a raw socket where the process
    // has the right, else the system's ping program, which carries that right itself: Debian
    // leaves net.ipv4.ping_group_range at "1 0", so an ordinary user gets neither socket.
    bool raw = false;
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd < 0) {
        fd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
        raw = true;
    }
    if (fd < 0) {
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &*address, text, sizeof text);
        // The ping program gets only the time still left after the lookup.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        const int answer = probeWithPingProgram(text, static_cast<int>(std::max<long long>(0, left)));
        if (answer == 0) logEvent("probe", "no answer from " + host + " (no ICMP socket allowed; the ping program got none)");
        return answer;
    }

    // A process-wide counter gives each concurrent probe its own sequence number, so replies match
    // their request.
    static std::atomic<std::uint16_t> sequence{1};
    const std::uint16_t seq = sequence++;
    const auto id = static_cast<std::uint16_t>(::getpid() & 0xFFFF);
    // Eight header bytes (type, code, checksum, id, sequence) plus 32 filler bytes; the checksum
    // bytes are still zero when the sum is computed, as ICMP requires.
    unsigned char packet[8 + 32] = {};
    packet[0] = ICMP_ECHO;
    packet[4] = static_cast<unsigned char>(id >> 8);
    packet[5] = static_cast<unsigned char>(id & 0xFF);
    packet[6] = static_cast<unsigned char>(seq >> 8);
    packet[7] = static_cast<unsigned char>(seq & 0xFF);
    for (std::size_t i = 8; i < sizeof packet; ++i) packet[i] = static_cast<unsigned char>('a' + i % 23);
    const std::uint16_t sum = checksum(packet, sizeof packet);
    packet[2] = static_cast<unsigned char>(sum >> 8);
    packet[3] = static_cast<unsigned char>(sum & 0xFF);

    int result = 0;
    if (::sendto(fd, packet, sizeof packet, 0, reinterpret_cast<const sockaddr*>(&target), sizeof target) == sizeof packet) {
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) break;
            pollfd p{fd, POLLIN, 0};
            // A poll time-out or error loops back, and the next pass stops once no time is left.
            if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
            unsigned char reply[1500];
            sockaddr_in from{};
            socklen_t fromLength = sizeof from;
            const ssize_t n = ::recvfrom(fd, reply, sizeof reply, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
            // Replies from other hosts or for other probes are ignored, and waiting continues with
            // the remaining time.
            if (n <= 0 || from.sin_addr.s_addr != target.sin_addr.s_addr) continue;
            std::size_t offset = 0;
            // The low nibble of the first byte is the IP header length in 32-bit words: 0x45 gives
            // 5 * 4 = 20 bytes to skip.
            if (raw) offset = static_cast<std::size_t>(reply[0] & 0x0F) * 4;   // a raw socket hands the IP header too
            if (static_cast<std::size_t>(n) < offset + 8 || reply[offset] != ICMP_ECHOREPLY) continue;
            const auto gotSeq = static_cast<std::uint16_t>(reply[offset + 6] << 8 | reply[offset + 7]);
            const auto gotId = static_cast<std::uint16_t>(reply[offset + 4] << 8 | reply[offset + 5]);
            if (gotSeq != seq || (raw && gotId != id)) continue;   // the ping socket rewrites the id itself
            // A reply faster than a millisecond still counts as a reply: at least 1 ms.
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            result = std::max(1, static_cast<int>(std::ceil(ms)));
            break;
        }
    }
    ::close(fd);
    if (result == 0) logEvent("probe", "no answer from " + host + " within " + std::to_string(timeoutMs) + " ms");
    return result;
}

int probeWithPingProgram(const std::string& address, int timeoutMs)
{
    if (timeoutMs <= 0) return 0;
    // One echo, waiting at most the time left; the address is numeric, so ping looks nothing up.
    char wait[32];
    // ping -W takes seconds with a fraction: 1500 ms becomes "1.500".
    std::snprintf(wait, sizeof wait, "%d.%03d", timeoutMs / 1000, timeoutMs % 1000);
    const auto start = Clock::now();
    std::string output;
    // -n and -q keep ping numeric and quiet, -c 1 sends one echo, and "--" keeps the address from
    // being read as an option. Any exit code but 0, as when ping cannot start, gives 0.
    if (run({"ping", "-n", "-q", "-c", "1", "-W", wait, "--", address}, &output) != 0) return 0;
    // The time until ping ended: an upper bound of the reply time, at least 1 ms.
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    return std::max(1, static_cast<int>(std::ceil(ms)));
}

bool LinuxPlatform::startProgram(const std::string& program, const std::vector<std::string>& arguments,
                                 const std::string& workingFolder)
{
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    // Runs in its own session with stdin from /dev/null; false when it could not start.
    const pid_t pid = spawn(words, workingFolder);
    if (pid <= 0) return false;
    // Nobody waits for the program; this thread only collects its exit status.
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    }).detach();
    return true;
}

bool LinuxPlatform::openAddress(const std::string& address)
{
    if (address.empty()) return false;
    // True means only that xdg-open started, not that the address opened.
    return startProgram("xdg-open", {address});
}

bool LinuxPlatform::endProcessByProgram(const std::string& programName)
{
    if (programName.empty()) return false;
    bool endedOne = false;
    for (pid_t pid : processIds()) {
        if (pid == ::getpid() || !sameProgram(programOf(pid), programName)) continue;
        if (ended(pid)) continue;
        // endProcess is written first so it runs for every match; with endedOne first, || would
        // skip it once one had ended. The result is true when at least one ended.
        endedOne = endProcess(pid) || endedOne;
    }
    return endedOne;
}

// The processes owning a top-level window titled exactly `title`.
static std::vector<pid_t> windowOwners(const std::string& title)
{
    std::vector<pid_t> owners;
    // Without an X or Wayland display there are no windows to ask about.
    if (title.empty() || (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))) return owners;
    std::string listing;
    // wmctrl is preferred; xdotool is used only when wmctrl is not on PATH.
    if (onPath("wmctrl") && run({"wmctrl", "-lp"}, &listing) == 0) {
        // "<window id> <desktop> <pid> <host> <title>"
        for (const auto& line : Split(listing, "\n")) {
            std::istringstream fields(line);
            std::string window, desktop, host;
            long pid = 0;
            if (!(fields >> window >> desktop >> pid >> host)) continue;
            std::string rest;
            std::getline(fields, rest);
            // The title is the rest of the line after the host field, leading spaces removed, and
            // must equal the wanted title exactly.
            if (!rest.empty() && rest.front() == ' ') rest.erase(0, rest.find_first_not_of(' '));
            if (rest == title && pid > 0) owners.push_back(static_cast<pid_t>(pid));
        }
    } else if (onPath("xdotool")) {
        std::string pattern = "^";
        for (char c : title) {
            // Metacharacters are escaped and the pattern anchored, so xdotool's regular-expression
            // search matches the whole title literally: "a.b" becomes "^a\.b$".
            if (std::strchr("\\^$.|?*+()[]{}", c)) pattern += '\\';
            pattern += c;
        }
        pattern += "$";
        std::string windows;
        run({"xdotool", "search", "--name", pattern}, &windows);
        for (const auto& window : Split(windows, "\n")) {
            if (Trim(window).empty()) continue;
            std::string pid;
            // Each window costs one more xdotool run to learn its process id; output that does not
            // parse to a positive number is dropped.
            if (run({"xdotool", "getwindowpid", Trim(window)}, &pid) == 0 && std::atol(pid.c_str()) > 0)
                owners.push_back(static_cast<pid_t>(std::atol(pid.c_str())));
        }
    }
    return owners;
}

bool LinuxPlatform::endProcessByWindowTitle(const std::string& title)
{
    bool endedOne = false;
    for (pid_t pid : windowOwners(title)) endedOne = endProcess(pid) || endedOne;
    return endedOne;
}

bool LinuxPlatform::isRunning(const std::string& titleOrProgram)
{
    if (titleOrProgram.empty()) return false;
    // Window titles are checked before program names; either match with a live process other than
    // this one gives true.
    for (pid_t pid : windowOwners(titleOrProgram))
        if (pid != ::getpid() && !ended(pid)) return true;
    for (pid_t pid : processIds())
        if (pid != ::getpid() && sameProgram(programOf(pid), titleOrProgram) && !ended(pid)) return true;
    return false;
}

bool LinuxPlatform::restartComputer()
{
    // systemctl is tried first, and shutdown -r now only when it fails.
    if (run({"systemctl", "reboot"}) == 0) return true;
    return run({"shutdown", "-r", "now"}) == 0;
}

std::string LinuxPlatform::temporaryFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    // TMPDIR is used only when set, non-empty and an existing folder; trailing slashes go but "/"
    // stays, so "/var/tmp//" gives "/var/tmp".
    std::string folder = tmp && *tmp ? tmp : "/tmp";
    struct stat st{};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) folder = "/tmp";
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

// --- printers ------------------------------------------------------------------------------

namespace {

std::string destName(const cups_dest_t& d)
{
    std::string name = d.name ? d.name : "";
    // An instance is named "queue/instance", the form setDefaultPrinter splits again at the first
    // slash.
    if (d.instance && *d.instance) name += "/" + std::string(d.instance);
    return name;
}

// Holds the CUPS destination list for one scope and frees it on exit; pointers into it must not
// outlive the object, so names are copied out as strings.
struct Dests {
    Dests() { count = cupsGetDests2(CUPS_HTTP_DEFAULT, &list); }
    ~Dests() { cupsFreeDests(count, list); }
    cups_dest_t* list = nullptr;
    int count = 0;
};

} // namespace

std::vector<std::string> LinuxPlatform::printers()
{
    Dests dests;
    std::vector<std::string> names;
    for (int i = 0; i < dests.count; ++i) names.push_back(destName(dests.list[i]));
    return names;
}

std::string LinuxPlatform::defaultPrinter()
{
    Dests dests;
    // A null name asks for the default destination in the list; none gives the empty text.
    const cups_dest_t* d = cupsGetDest(nullptr, nullptr, dests.count, dests.list);
    return d ? destName(*d) : std::string();
}

bool LinuxPlatform::setDefaultPrinter(const std::string& name)
{
    if (name.empty()) return false;
    const auto slash = name.find('/');
    const std::string queue = name.substr(0, slash);
    const std::string instance = slash == std::string::npos ? std::string() : name.substr(slash + 1);
    Dests dests;
    cups_dest_t* chosen = cupsGetDest(queue.c_str(), instance.empty() ? nullptr : instance.c_str(), dests.count, dests.list);
    if (!chosen) return false;
    // Exactly one destination is marked default before the list is written back; cupsSetDests2
    // returns 0 on success.
    for (int i = 0; i < dests.count; ++i) dests.list[i].is_default = 0;
    chosen->is_default = 1;
    // The user's own default (lpoptions); the system-wide one is the administrator's.
    return cupsSetDests2(CUPS_HTTP_DEFAULT, dests.count, dests.list) == 0;
}

} // namespace ostrel
