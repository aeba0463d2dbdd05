#pragma once
// The support log: one line per event, appended to a file in the run folder's logs/ folder
// (ostrel.log, update.log).  The file is bounded in size: when a line would take it past the
// bound, it becomes "<name>.1" (replacing the previous one) and a new file begins, so a log never
// holds more than twice the bound.  Writers log what happened and how it went (request ids,
// statuses, times, counts), never a password, a cookie, a payload value or a patient's name.
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace ostrel {

inline constexpr std::uintmax_t kLogMaxBytes = 1024 * 1024;

class LogFile {
public:
    LogFile(std::string path, std::uintmax_t maxBytes = kLogMaxBytes);
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // Appends "<local time> <topic>: <text>" and a line feed; control characters in the text
    // become spaces, so one event is always one line.  False when the file cannot be written.
    bool append(std::string_view topic, std::string_view text);
    const std::string& path() const { return m_path; }

private:
    bool openLocked();
    void rotateLocked();

    std::mutex m_mutex;
    std::string m_path;
    std::uintmax_t m_maxBytes;
    int m_fd = -1;
};

// The log of this process.  openLog() points it at logs/<name> in the run folder (the folder is
// made when missing); logEvent() is a no-op until then, so library code may log unconditionally.
void openLog(const std::string& name, std::uintmax_t maxBytes = kLogMaxBytes);
// Points the log of this process at `path` (tests); an empty path closes it.
void openLogAt(const std::string& path, std::uintmax_t maxBytes = kLogMaxBytes);
void logEvent(std::string_view topic, std::string_view text);

// A URL as the log shows it: scheme, host, port and path, without user and password, query or
// fragment (queries carry accounts and values), followed by " id=" and the business request id
// when the query names one.
std::string logUrl(std::string_view url);

} // namespace ostrel
