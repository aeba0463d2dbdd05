#pragma once
// The updater's HTTP: a GET of a whole resource, and a package download into a file on a thread
// of its own.  Only http, https and ftp addresses are followed.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace ostrel::updater {

struct HttpTimeouts {
    long connectSeconds = 15;
    long stallSeconds = 30;     // a transfer that moves no byte for this long fails
};

// The body of `url`, or nullopt on any failure (no answer, an HTTP error status, a stop request).
std::optional<std::string> httpGet(const std::string& url, const std::atomic<bool>* stop = nullptr,
                                   HttpTimeouts timeouts = {});

// One download task: fetches an address into a local file on a thread of its own.  The events
// are called on that thread.
class Download {
public:
    struct Events {
        std::function<void(std::int64_t)> total;        // total size, once known
        std::function<void()> finished;                 // every byte is in the file
        std::function<void(std::string)> failed;        // readable reason; the file is removed
    };

    Download() = default;
    ~Download();
    Download(const Download&) = delete;
    Download& operator=(const Download&) = delete;

    // Starts the task; false when one is already running.
    bool start(const std::string& url, const std::string& file, Events events, HttpTimeouts timeouts = {});
    std::int64_t bytesDone() const { return m_done.load(); }
    std::int64_t totalSize() const { return m_total.load(); }
    // Stops the task and waits for its thread, which returns within about a second because the
    // transfer checks the request on every progress call.  True when no task runs afterwards.
    bool stop();
    bool running() const { return m_running.load(); }

private:
    void run(std::string url, std::string file, Events events, HttpTimeouts timeouts);

    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_running{false};
    std::atomic<std::int64_t> m_done{0};
    std::atomic<std::int64_t> m_total{0};
};

} // namespace ostrel::updater
