#pragma once
// libcurl plumbing shared by the work-bench and the updater: one easy handle per transfer, proxy,
// TLS peer verification (with the optional extra CA file of the installation), time-outs, and
// cancellation from another thread.
#include <atomic>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>

typedef void CURL;

namespace ostrel::net {

// Stops a transfer in flight from any thread.  The transfer notices within a few milliseconds.
class CancelToken {
public:
    void cancel() { m_cancelled.store(true); }
    void reset() { m_cancelled.store(false); }
    bool cancelled() const { return m_cancelled.load(); }

private:
    std::atomic<bool> m_cancelled{false};
};

// A cancel token that a worker's stop sets (at once when the stop was requested already), so the
// stop of a worker thread aborts the transfers it has in flight.
class StopCancelToken : public CancelToken {
public:
    explicit StopCancelToken(std::stop_token stop) : m_onStop(std::move(stop), Cancel{this}) {}

private:
    struct Cancel {
        CancelToken* token;
        void operator()() const { token->cancel(); }
    };
    std::stop_callback<Cancel> m_onStop;
};

struct TransferOptions {
    long connectTimeoutMs = 0;       // name resolution + connect; 0: none
    long stallTimeoutMs = 0;         // send/receive: abort when nothing moves this long; 0: none
    long totalTimeoutMs = 0;         // whole transfer; 0: none
    bool followRedirects = false;    // also from http to https
    std::string proxy;               // empty: direct
    std::string proxyUser, proxyPassword;
    std::string serverUser, serverPassword;   // basic authentication
    const CancelToken* cancel = nullptr;
};

// Owns one easy handle.
class EasyHandle {
public:
    EasyHandle();
    ~EasyHandle();
    EasyHandle(const EasyHandle&) = delete;
    EasyHandle& operator=(const EasyHandle&) = delete;
    CURL* get() const { return m_curl; }
    explicit operator bool() const { return m_curl != nullptr; }

private:
    CURL* m_curl = nullptr;
};

// Applies the options that every transfer shares: no signals, protocols http/https only, TLS
// verification (system store plus the CA file named by the installation setting "CA文件"),
// time-outs, proxy and credentials.  Returns false when a setting is refused.
bool applyOptions(CURL* curl, const TransferOptions& options);

// Runs the transfer to its end, polling the cancel token; returns the CURLcode as int.
// A cancelled transfer returns CURLE_ABORTED_BY_CALLBACK.
int perform(CURL* curl, const CancelToken* cancel);

// The extra CA file, empty when none is configured.  Tests may override it.
std::string extraCaFile();
void setExtraCaFileForTests(std::string path);

} // namespace ostrel::net
