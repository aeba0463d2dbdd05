/*
 * Writes the support log. Each event becomes one timestamped line, appended through a POSIX file
 * descriptor. A process-wide shared LogFile receives what logEvent passes. LogFile opens its file
 * lazily under its own mutex and checks the file size before each write; when the line would pass
 * the bound, it renames the file to "<path>.1" and reopens. The global pointer is swapped under a
 * separate mutex and copied out before writing, so openLogAt can replace or close the log while
 * another thread is still appending to the old object.
 */
#include "core/Log.h"

#include "core/SettingsFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>

namespace ostrel {
namespace {

std::string timeStamp()
{
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    // The millisecond part is the epoch count modulo 1000, so 1234567 ms gives 567; localtime_r
    // keeps the conversion reentrant across threads.
    const int ms = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm local{};
    localtime_r(&t, &local);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d.%03d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, ms);
    return buffer;
}

// Bytes below 0x20 and DEL become spaces, so a line feed or carriage return in a topic or text
// cannot split one event across lines; bytes 0x80 and above pass unchanged, so UTF-8 text
// survives.
void appendClean(std::string& out, std::string_view text)
{
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        out += (u < 0x20 || u == 0x7f) ? ' ' : c;
    }
}

// This mutex guards only the pointer g_log; each LogFile has its own mutex for its file.
std::mutex g_logMutex;
std::shared_ptr<LogFile> g_log;

} // namespace

LogFile::LogFile(std::string path, std::uintmax_t maxBytes) : m_path(std::move(path)), m_maxBytes(maxBytes) {}

LogFile::~LogFile()
{
    if (m_fd >= 0) ::close(m_fd);
}

// Called with m_mutex held; an open descriptor is reused. A failure to make the parent folder is
// ignored here and surfaces as open() failing. O_APPEND puts every write at the current end, and
// mode 0600 limits the file to its owner.
bool LogFile::openLocked()
{
    if (m_fd >= 0) return true;
    std::error_code ec;
    const std::filesystem::path parent = std::filesystem::path(m_path).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    m_fd = ::open(m_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    return m_fd >= 0;
}

void LogFile::rotateLocked()
{
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    std::error_code ec;
    // rename replaces an existing "<path>.1"; its error is ignored, and the next openLocked
    // creates a fresh file either way.
    std::filesystem::rename(m_path, m_path + ".1", ec);
}

bool LogFile::append(std::string_view topic, std::string_view text)
{
    // The line is built before the lock is taken, so formatting does not hold up other writers.
    std::string line = timeStamp();
    line += ' ';
    appendClean(line, topic);
    line += ": ";
    appendClean(line, text);
    line += '\n';

    std::lock_guard lock(m_mutex);
    if (!openLocked()) return false;
    struct stat st {};
    // Rotation needs a non-empty file, so a single line longer than the bound is still written to
    // an empty file instead of rotating forever. Example: with a bound of 1048576, a file of
    // 1048500 bytes and a 100-byte line gives 1048600, so the file is rotated first.
    if (::fstat(m_fd, &st) == 0 && st.st_size > 0 &&
        static_cast<std::uintmax_t>(st.st_size) + line.size() > m_maxBytes) {
        rotateLocked();
        if (!openLocked()) return false;
    }
    std::size_t done = 0;
    // write may take fewer bytes than asked; the loop resumes where it stopped, and a zero or
    // failed write ends it with false, possibly after part of the line.
    while (done < line.size()) {
        const ssize_t n = ::write(m_fd, line.data() + done, line.size() - done);
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

void openLog(const std::string& name, std::uintmax_t maxBytes) { openLogAt(runPath("logs/" + name), maxBytes); }

void openLogAt(const std::string& path, std::uintmax_t maxBytes)
{
    std::lock_guard lock(g_logMutex);
    g_log = path.empty() ? nullptr : std::make_shared<LogFile>(path, maxBytes);
}

void logEvent(std::string_view topic, std::string_view text)
{
    // The pointer is copied under the global lock and the lock is released before writing. A slow
    // write therefore never blocks openLogAt, and the copied object stays alive even if it is
    // replaced meanwhile.
    std::shared_ptr<LogFile> log;
    {
        std::lock_guard lock(g_logMutex);
        log = g_log;
    }
    if (log) log->append(topic, text);
}

std::string logUrl(std::string_view url)
{
    const std::size_t queryAt = url.find_first_of("?#");
    const std::string_view query = queryAt == std::string_view::npos ? std::string_view() : url.substr(queryAt);
    std::string_view rest = url.substr(0, queryAt);
    std::string out;
    const std::size_t scheme = rest.find("://");
    if (scheme != std::string_view::npos) {
        out = std::string(rest.substr(0, scheme + 3));
        rest.remove_prefix(scheme + 3);
        const std::size_t slash = rest.find('/');
        const std::size_t at = rest.substr(0, slash).rfind('@');
        if (at != std::string_view::npos) rest.remove_prefix(at + 1);
    }
    appendClean(out, rest);
    // The request id: letters, digits and dashes only, so nothing else of the query can follow.
    constexpr std::string_view key = "BUSINESS_REQUEST_ID=";
    const std::size_t idAt = query.find(key);
    if (idAt != std::string_view::npos) {
        std::string id;
        // Copying stops at the first character outside letters, digits, '-', '_' and '.', so
        // "BUSINESS_REQUEST_ID=ab-1&user=x" adds only " id=ab-1".
        for (char c : query.substr(idAt + key.size())) {
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.') break;
            id += c;
        }
        if (!id.empty()) out += " id=" + id;
    }
    return out;
}

} // namespace ostrel
