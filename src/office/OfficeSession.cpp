#include "office/OfficeWarmUp.h"
#include "office/StalePipes.h"
#include "office/UnoSession.h"

#include "core/InstallSettings.h"
#include "core/Log.h"
#include "core/Settings.h"

#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/bridge/UnoUrlResolver.hpp>
#include <com/sun/star/bridge/XUnoUrlResolver.hpp>
#include <com/sun/star/connection/NoConnectException.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/lang/DisposedException.hpp>
#include <cppuhelper/bootstrap.hxx>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <vector>

extern char** environ;

namespace ostrel {

using css::uno::Reference;
using css::uno::UNO_QUERY_THROW;

namespace {

// The local side of the bridge needs the office's own bootstrap ini; without it the component
// context cannot find the type and service registries.
Reference<css::uno::XComponentContext> localContext()
{
    static std::mutex mutex;
    static Reference<css::uno::XComponentContext> context;
    static bool tried = false;
    std::lock_guard lock(mutex);
    if (!tried) {
        tried = true;
        std::filesystem::path ini = std::filesystem::path(OSTREL_OFFICE_PROGRAM).parent_path() / "fundamentalrc";
        if (std::filesystem::exists(ini)) {
            try {
                // The office's own bootstrap ini; the variable is set for this process only.
                setenv("URE_BOOTSTRAP", ("vnd.sun.star.pathname:" + ini.string()).c_str(), 1);
                context = cppu::defaultBootstrap_InitialComponentContext();
            } catch (const css::uno::Exception&) {
                context.clear();
            }
        }
    }
    return context;
}

std::atomic<int> g_pipeCounter{0};

// The guard reads the process group of the running office, one line each time it changes ("0"
// while none runs), and acts when its input ends: that is, when this process has ended, however
// it ended.  It ignores the signals a terminal or a session sends to the whole program.
constexpr const char* kGuardScript =
    "trap '' INT TERM HUP QUIT PIPE\n"
    "group=0\n"
    "while read -r line; do group=$line; done\n"
    "case $group in ''|0|*[!0-9]*) ;; *)\n"
    "  kill -9 \"-$group\" 2>/dev/null\n"
    "  n=0\n"
    "  while kill -0 \"-$group\" 2>/dev/null && [ $n -lt 100 ]; do sleep 0.05; n=$((n+1)); done ;;\n"
    "esac\n"
    "[ -n \"$1\" ] && rm -rf -- \"$1\"\n"
    "[ -n \"$2\" ] && for pipe in \"$2\"*; do [ -S \"$pipe\" ] && rm -f -- \"$pipe\"; done\n"
    ":\n";

// A killed office leaves the socket of its connection pipe behind in the system's temporary folder
// (the office puts its pipes there whatever TMPDIR says); the names are ours, so they are ours to
// remove.
void removePipeSocket(const std::string& pipeName)
{
    if (pipeName.empty()) return;
    std::error_code ec;
    const std::string path = officePipePath(pipeName);
    if (std::filesystem::is_socket(std::filesystem::symlink_status(path, ec))) std::filesystem::remove(path, ec);
}

} // namespace

OUString toOU(const std::string& text)
{
    return OUString(text.data(), static_cast<sal_Int32>(text.size()), RTL_TEXTENCODING_UTF8);
}

std::string fromOU(const OUString& text)
{
    OString s = OUStringToOString(text, RTL_TEXTENCODING_UTF8);
    return std::string(s.getStr(), static_cast<size_t>(s.getLength()));
}

OUString fileUrl(const std::string& path)
{
    std::string absolute = std::filesystem::absolute(path).lexically_normal().string();
    // Percent-encode everything but unreserved characters and the slash.
    static const char* hex = "0123456789ABCDEF";
    std::string url = "file://";
    for (unsigned char c : absolute) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += hex[c >> 4];
            url += hex[c & 15];
        }
    }
    return toOU(url);
}

OfficeOptions defaultOfficeOptions()
{
    OfficeOptions options;
    options.program = installSetting(setting::OfficeProgram);
    if (options.program.empty()) options.program = OSTREL_OFFICE_PROGRAM;
    return options;
}

OfficeSessionImpl::OfficeSessionImpl(OfficeOptions options) : m_options(std::move(options))
{
    m_watchdog = std::thread([this] { watchdogLoop(); });
}

OfficeSessionImpl::~OfficeSessionImpl()
{
    if (m_recycler.joinable()) m_recycler.join();
    {
        std::lock_guard lock(m_watchMutex);
        m_watchStop = true;
    }
    m_watchCv.notify_all();
    if (m_watchdog.joinable()) m_watchdog.join();
    std::lock_guard lock(m_stateMutex);
    stopLocked(false);
    {
        std::lock_guard process(m_processMutex);
        endGuardLocked(true);
    }
    if (!m_profile.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(m_profile, ec);
    }
}

void OfficeSessionImpl::guardLocked(int pid)
{
    if (m_guardSocket < 0 && pid != 0 && !m_profile.empty()) {
        int ends[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ends[1], 0);   // dup2 clears close-on-exec
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        posix_spawnattr_setpgroup(&attr, 0);   // out of reach of a terminal's Ctrl+C
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        std::string script = kGuardScript, name = "ostrel-office-guard", profile = m_profile;
        // The sockets of this process's office pipes (their names hold this process's id).
        std::string pipes = officePipePath("ostrel_office_" + std::to_string(getpid()) + "_");
        char sh[] = "sh", dashC[] = "-c";
        char* argv[] = {sh, dashC, script.data(), name.data(), profile.data(), pipes.data(), nullptr};
        pid_t guard = 0;
        const int rc = posix_spawn(&guard, "/bin/sh", &actions, &attr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
        ::close(ends[1]);
        if (rc != 0) {
            ::close(ends[0]);
            return;
        }
        m_guardSocket = ends[0];
        m_guardPid = guard;
    }
    if (m_guardSocket < 0) return;
    const std::string line = std::to_string(pid) + "\n";
    // A guard that is gone must not end this program with SIGPIPE.
    [[maybe_unused]] const ssize_t n = ::send(m_guardSocket, line.data(), line.size(), MSG_NOSIGNAL);
}

void OfficeSessionImpl::endGuardLocked(bool wait)
{
    if (m_guardSocket < 0) return;
    guardLocked(0);   // nothing of ours is running: the guard only removes the profile folder
    ::close(m_guardSocket);
    m_guardSocket = -1;
    if (wait && m_guardPid != 0) {
        int status = 0;
        waitpid(m_guardPid, &status, 0);
    }
    m_guardPid = 0;
}

int OfficeSessionImpl::pid() const
{
    std::lock_guard lock(m_stateMutex);
    return m_pid;
}

int OfficeSessionImpl::starts() const
{
    std::lock_guard lock(m_stateMutex);
    return m_starts;
}

bool OfficeSessionImpl::ensureRunning()
{
    std::lock_guard lock(m_stateMutex);
    if (m_pid != 0 && m_desktop.is() && aliveLocked()) return true;
    stopLocked(false);
    return startLocked();
}

void OfficeSessionImpl::shutdown()
{
    std::lock_guard lock(m_stateMutex);
    stopLocked(true);
}

Reference<css::frame::XDesktop2> OfficeSessionImpl::desktop()
{
    std::lock_guard lock(m_stateMutex);
    return m_desktop;
}

Reference<css::uno::XComponentContext> OfficeSessionImpl::remoteContext()
{
    std::lock_guard lock(m_stateMutex);
    return m_remote;
}

bool OfficeSessionImpl::aliveLocked()
{
    if (m_pid == 0) return false;
    int status = 0;
    pid_t r = waitpid(m_pid, &status, WNOHANG);
    if (r == 0) return true;
    m_pid = 0;   // exited (or not our child any more)
    return false;
}

bool OfficeSessionImpl::startLocked()
{
    if (access(m_options.program.c_str(), X_OK) != 0) return false;
    {
        std::lock_guard process(m_processMutex);
        if (m_abandoned) return false;
    }
    Reference<css::uno::XComponentContext> local = localContext();
    if (!local.is()) return false;

    namespace fs = std::filesystem;
    std::error_code ec;
    if (m_profile.empty()) {
        std::string pattern = (fs::temp_directory_path(ec) / "ostrel-office-XXXXXX").string();
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (!mkdtemp(buffer.data())) return false;
        m_profile = buffer.data();
    }
    // The folder is ours alone: a lock left by an office that was ended must not block the next.
    fs::remove(fs::path(m_profile) / ".lock", ec);
    fs::remove(fs::path(m_profile) / "user" / ".lock", ec);

    removeStaleOfficePipes();   // left by offices that were killed, in this run or an earlier one
    m_pipeName = "ostrel_office_" + std::to_string(getpid()) + "_" + std::to_string(++g_pipeCounter);
    std::vector<std::string> args = {
        m_options.program,
        "-env:UserInstallation=" + fromOU(fileUrl(m_profile)),
        "--headless", "--invisible", "--norestore", "--nologo", "--nodefault", "--nolockcheck",
        "--accept=pipe,name=" + m_pipeName + ";urp;StarOffice.ComponentContext",
    };
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    // The office's temporary files go inside its profile folder, which goes with the office (an
    // office that was killed leaves nothing in the system's temporary folder).
    const fs::path temp = fs::path(m_profile) / "tmp";
    fs::create_directories(temp, ec);
    std::string tempVariable = "TMPDIR=" + temp.string();
    std::vector<char*> envp;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "TMPDIR=", 7) != 0) envp.push_back(*e);
    envp.push_back(tempVariable.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // A process group of its own, so that ending the office ends every process it started.
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    pid_t pid = 0;
    int rc = 0;
    bool ending = false;
    {
        std::lock_guard process(m_processMutex);
        ending = m_abandoned;
        if (!ending) rc = posix_spawn(&pid, m_options.program.c_str(), &actions, &attr, argv.data(), envp.data());
        if (!ending && rc == 0) {
            m_pid = pid;
            guardLocked(pid);
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (ending) return false;   // the program is ending: no office any more
    if (rc != 0) {
        logEvent("office", "cannot start " + m_options.program + ": " + std::strerror(rc));
        return false;
    }
    ++m_starts;
    m_jobsSinceStart = 0;

    const auto began = std::chrono::steady_clock::now();
    const auto deadline = began + m_options.startTimeout;
    // The watchdog ends an office that connects but then does not answer.
    arm(deadline + std::chrono::seconds(1));
    struct Disarm {
        OfficeSessionImpl* self;
        ~Disarm() { self->disarm(); }
    } disarmAtEnd{this};
    const OUString url = toOU("uno:pipe,name=" + m_pipeName + ";urp;StarOffice.ComponentContext");
    try {
        Reference<css::bridge::XUnoUrlResolver> resolver = css::bridge::UnoUrlResolver::create(local);
        while (std::chrono::steady_clock::now() < deadline) {
            if (!aliveLocked()) break;
            try {
                m_remote.set(resolver->resolve(url), UNO_QUERY_THROW);
                m_desktop = css::frame::Desktop::create(m_remote);
                logEvent("office", "office started (start " + std::to_string(m_starts) + ") in " +
                                       std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now() - began).count()) +
                                       " ms");
                return true;
            } catch (const css::connection::NoConnectException&) {
                // The office is still starting: its pipe is not there yet.
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
    } catch (const css::uno::Exception&) {
    }
    logEvent("office", "office did not answer within the start time; ended");
    stopLocked(false);
    return false;
}

void OfficeSessionImpl::stopLocked(bool graceful)
{
    if (graceful && m_desktop.is() && aliveLocked()) {
        auto desktop = m_desktop;
        call([&] { desktop->terminate(); }, std::chrono::milliseconds(5000));
    }
    m_desktop.clear();
    m_remote.clear();
    if (m_pid != 0) {
        const pid_t pid = m_pid;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(graceful ? 5 : 0);
        int status = 0;
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() >= deadline) {
                killpg(pid, SIGKILL);
                waitpid(pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        killpg(pid, SIGKILL);   // anything of its group still about
        m_pid = 0;
        {
            std::lock_guard process(m_processMutex);
            guardLocked(0);
        }
        removePipeSocket(m_pipeName);
        removeStaleOfficePipes();
    }
}

void OfficeSessionImpl::abandon()
{
    // No office call here: end the process group, keep (leak) the bridge's references.
    {
        std::lock_guard lock(m_watchMutex);
        m_watchStop = true;
    }
    m_watchCv.notify_all();
    if (m_watchdog.joinable()) m_watchdog.join();
    if (m_recycler.joinable()) m_recycler.detach();
    std::unique_lock lock(m_stateMutex, std::try_to_lock);
    // A start under way has its process spawned and guarded before this goes on, and none follows.
    std::lock_guard process(m_processMutex);
    m_abandoned = true;
    // Overwritten in place, so the old references are forgotten without a release.
    new (&m_desktop) css::uno::Reference<css::frame::XDesktop2>();
    new (&m_remote) css::uno::Reference<css::uno::XComponentContext>();
    if (int pid = m_pid.exchange(0); pid != 0) {
        killpg(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        removePipeSocket(m_pipeName);
    }
    endGuardLocked(false);
    if (!m_profile.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(m_profile, ec);
        m_profile.clear();
    }
}

void OfficeSessionImpl::killProcess()
{
    // Called by the watchdog without the state lock: the state lock may be held by the very
    // call that hangs.  Ending the group makes that call return with a disposed bridge.
    int pid = m_pid;
    if (pid != 0) killpg(pid, SIGKILL);
}

void OfficeSessionImpl::watchdogLoop()
{
    std::unique_lock lock(m_watchMutex);
    while (!m_watchStop) {
        if (!m_deadline) {
            m_watchCv.wait(lock);
            continue;
        }
        auto deadline = *m_deadline;
        if (m_watchCv.wait_until(lock, deadline) == std::cv_status::timeout && m_deadline &&
            std::chrono::steady_clock::now() >= *m_deadline) {
            m_deadline.reset();
            m_watchFired = true;
            killProcess();
        }
    }
}

CallResult OfficeSessionImpl::call(const std::function<void()>& op)
{
    return call(op, m_options.callTimeout);
}

void OfficeSessionImpl::arm(std::chrono::steady_clock::time_point deadline)
{
    {
        std::lock_guard lock(m_watchMutex);
        m_deadline = deadline;
    }
    m_watchCv.notify_all();
}

void OfficeSessionImpl::disarm()
{
    {
        std::lock_guard lock(m_watchMutex);
        m_deadline.reset();
    }
    m_watchCv.notify_all();
}

CallResult OfficeSessionImpl::call(const std::function<void()>& op, std::chrono::milliseconds timeout)
{
    {
        std::lock_guard lock(m_watchMutex);
        m_watchFired = false;
    }
    arm(std::chrono::steady_clock::now() + timeout);
    CallResult result = CallResult::Ok;
    bool disposed = false;
    try {
        op();
    } catch (const css::lang::DisposedException&) {
        result = CallResult::Failed;
        disposed = true;
    } catch (const css::uno::Exception&) {
        result = CallResult::Failed;
    } catch (const std::exception&) {
        result = CallResult::Failed;
    }
    disarm();
    bool fired = false;
    {
        std::lock_guard lock(m_watchMutex);
        fired = m_watchFired;
    }
    if (result == CallResult::Failed || fired) {
        std::lock_guard lock(m_stateMutex);
        if (disposed || fired || !aliveLocked()) {
            logEvent("office", fired ? "office call overran its time; office ended, the job starts a fresh one"
                                     : "office died during a call; the job starts a fresh one");
            stopLocked(false);
            result = CallResult::OfficeDied;
        }
    }
    return result;
}

bool OfficeSessionImpl::beginJob()
{
    if (!m_jobMutex.try_lock_for(m_options.jobWait)) return false;
    ++m_jobDepth;
    return true;
}

void OfficeSessionImpl::endJob()
{
    bool recycleNow = false;
    if (--m_jobDepth == 0) {
        std::lock_guard lock(m_stateMutex);
        if (m_pid != 0 && ++m_jobsSinceStart >= m_options.recycleAfter) recycleNow = true;
    }
    m_jobMutex.unlock();
    if (recycleNow) {
        if (m_recycler.joinable()) m_recycler.join();
        m_recycler = std::thread([this] { recycle(); });
    }
}

void OfficeSessionImpl::recycle()
{
    // Between jobs: a fresh office replaces the old one while nobody waits for it; a job that
    // arrives meanwhile waits on the job lock.
    std::unique_lock job(m_jobMutex);
    std::lock_guard lock(m_stateMutex);
    logEvent("office", "recycling the office after " + std::to_string(m_jobsSinceStart) + " jobs");
    stopLocked(true);
    startLocked();
}

// ---------------------------------------------------------------------------------------------

OfficeSession::OfficeSession(OfficeOptions options)
    : m_impl(std::make_unique<OfficeSessionImpl>(std::move(options)))
{
}

OfficeSession::~OfficeSession() = default;

bool OfficeSession::ensureRunning() { return m_impl->ensureRunning(); }
void OfficeSession::shutdown() { m_impl->shutdown(); }
void OfficeSession::endForExit() { m_impl->abandon(); }
int OfficeSession::officePid() const { return m_impl->pid(); }
int OfficeSession::starts() const { return m_impl->starts(); }
const OfficeOptions& OfficeSession::options() const { return m_impl->options(); }

namespace {
std::mutex g_sessionMutex;
OfficeSession* g_session = nullptr;

// At exit the office runtime's libraries may already be gone: the program's session is never
// destroyed, only its office process and profile folder are ended.
void endProgramOfficeAtExit()
{
    std::lock_guard lock(g_sessionMutex);
    if (g_session) g_session->impl().abandon();
}
} // namespace

void endProgramOffice() { endProgramOfficeAtExit(); }

OfficeSession& officeSession()
{
    std::lock_guard lock(g_sessionMutex);
    if (!g_session) {
        static const bool registered = std::atexit(endProgramOfficeAtExit) == 0;
        (void)registered;
        g_session = new OfficeSession();
    }
    return *g_session;
}

void resetOfficeSession(OfficeOptions options)
{
    settleProgramWarmUp();   // it works on the session that goes now
    std::lock_guard lock(g_sessionMutex);
    delete g_session;
    static const bool registered = std::atexit(endProgramOfficeAtExit) == 0;
    (void)registered;
    g_session = new OfficeSession(std::move(options));
}

} // namespace ostrel
