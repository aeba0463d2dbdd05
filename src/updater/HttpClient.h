#pragma once
// The updater's transfers, on the shared libcurl plumbing of core/net: a GET of a whole resource,
// and the package download into a file on a thread of its own.
#include "core/net/Curl.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace ostrel::updater {

struct HttpTimeouts {
    long connectSeconds = 15;
    long stallSeconds = 30;     // a transfer that moves no byte for this long fails
    long smallTotalSeconds = 60;    // the whole fetch of a small resource (the signature)
};

// The body of `url`, or nullopt when nothing came back (no answer, an error status, cancelled).
std::optional<std::string> httpGet(const std::string& url, const net::CancelToken* cancel = nullptr);

// A small resource (the package's signature), fetched as the package is: redirects followed, a
// login offered only when asked, time-outs from `timeouts` plus a bound on the whole transfer,
// stopped by `cancel`.  nullopt on any failure, an error status or more than `limit` bytes.
std::optional<std::string> fetchSmall(const std::string& url, const net::CancelToken* cancel, HttpTimeouts timeouts,
                                      std::size_t limit = 4096);

// One download task: fetches an address into a new local file on a thread of its own.  The
// events are called on that thread.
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
    // Stops the task and waits for its thread, which notices within milliseconds.  True when no
    // task runs afterwards.  A stopped task removes its file and calls no event.
    bool stop();
    bool running() const { return m_running.load(); }

private:
    void run(std::string url, std::string file, Events events, HttpTimeouts timeouts);

    std::thread m_thread;
    net::CancelToken m_cancel;
    std::atomic<bool> m_running{false};
    std::atomic<std::int64_t> m_done{0};
    std::atomic<std::int64_t> m_total{0};
};

} // namespace ostrel::updater
