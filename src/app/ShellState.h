#pragma once
// What only the shell keeps between its windows: the notices fetched at start-up, the start-up
// progress, the flags the login window hands to the main window.  Lives as long as the process.
#include <atomic>
#include <mutex>
#include <string>

namespace ostrel {

struct NoticeInfo {
    std::string noticeText;     // ad.txt, whole
    bool textAdOn = false;
    bool pictureAdOn = false;
    std::string pictureBytes;   // downloaded advert picture
    std::string poemText;
    std::string pictureAddress;
    std::string pictureLink;
    std::string tipText;
    std::string announceSwitch;
    std::string announceTitle;
    std::string announceBody;
};

// The latest progress text of the start-up worker; written by the worker, read by the UI thread.
class StartupStatus {
public:
    void post(std::string text)
    {
        std::lock_guard lock(m_mutex);
        m_text = std::move(text);
        ++m_pending;
    }
    // Returns true and the latest text when texts were posted since the last take.
    bool take(std::string& text)
    {
        std::lock_guard lock(m_mutex);
        if (m_pending == 0) return false;
        text = m_text;
        m_pending = 0;
        return true;
    }
    // The latest text, without taking it.
    std::string text() const
    {
        std::lock_guard lock(m_mutex);
        return m_text;
    }

private:
    mutable std::mutex m_mutex;
    std::string m_text;
    int m_pending = 0;
};

struct ShellState {
    // Start-up: written by its worker until startupRunning turns false, then read by the UI thread.
    std::atomic<bool> startupRunning{false};
    StartupStatus startupStatus;
    std::atomic<bool> networkReachable{false};
    NoticeInfo notices;

    // Set by the login window for the main window.
    bool reloginRequired = false;
    bool updateCheckDue = false;
    bool instantHelp = false;
};

// The one ShellState of the process.
ShellState& shellState();

} // namespace ostrel
