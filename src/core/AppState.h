#pragma once
// Process-wide state of the main program, created before the first window and alive until the
// process ends.  Plain fields; the few touched by several threads carry their own lock.
#include "core/HisSession.h"

#include <atomic>
#include <functional>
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

struct AppState {
    // Start-up
    std::atomic<bool> startupRunning{false};
    StartupStatus startupStatus;
    bool networkReachable = false;
    NoticeInfo notices;

    // Login
    LoginRecord login;
    bool reloginRequired = false;
    bool updateCheckDue = false;

    HisSession his;

    int settingsPage = 0;              // page the settings window opens on
    bool instantHelp = false;

    // Provided by the application shell: shows the business main window again, centred.
    std::function<void()> showMainWindow;
};

// The one AppState of the process.
AppState& appState();

} // namespace ostrel
