/*
 * Carries out the updater's transfers over libcurl. fetchSmall and the Download thread both set up
 * their handle through prepareTransfer, then stream the body through a write callback. A small
 * resource goes into a bounded string; a package goes into a freshly created file, where Task
 * links the callback to the Download's counters and events. httpGet hands its work to WebFetch
 * instead. Download::run ends by closing the file, removing it on any failure and clearing
 * m_running, then calls the finished or the failed event, and neither when cancelled.
 */
#include "updater/HttpClient.h"

#include "core/net/WebFetch.h"

#include <curl/curl.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace ostrel::updater {
namespace {

// Everything writeToFile needs for one download: the counters belong to the Download, and the
// events, file and handle to run(); all of them outlive the transfer.
struct Task {
    Download::Events* events;
    std::atomic<std::int64_t>* done;
    std::atomic<std::int64_t>* total;
    std::FILE* out;
    CURL* easy;
    bool totalTold = false;
};

void tellTotal(Task& t, std::int64_t total)
{
    // The total is reported at most once and only when positive; an unknown length (-1) leaves the
    // total at 0.
    if (t.totalTold || total <= 0) return;
    t.totalTold = true;
    t.total->store(total);
    if (t.events->total) t.events->total(total);
}

size_t writeToFile(char* data, size_t size, size_t count, void* userp)
{
    auto& t = *static_cast<Task*>(userp);
    // The length is asked for on each call until one is told, since it becomes known only once the
    // headers have arrived.
    if (!t.totalTold) {
        curl_off_t length = -1;
        if (curl_easy_getinfo(t.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0)
            tellTotal(t, length);
    }
    const size_t n = std::fwrite(data, size, count, t.out);
    t.done->fetch_add(static_cast<std::int64_t>(n * size));
    // A short write returns fewer bytes than offered, which libcurl treats as a write error,
    // ending the transfer with CURLE_WRITE_ERROR.
    return n * size;
}

std::string reasonOf(int code, long status)
{
    switch (code) {
    case CURLE_HTTP_RETURNED_ERROR: return "服务器返回错误 " + std::to_string(status);
    case CURLE_OPERATION_TIMEDOUT: return "连接超时";
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING: return "连接中断";
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST: return "无法连接服务器";
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT: return "下载地址无效";
    case CURLE_WRITE_ERROR: return "无法写入文件";
    // Any code not mapped above is described by libcurl's own text.
    default: return curl_easy_strerror(static_cast<CURLcode>(code));
    }
}

// The settings every package transfer shares: time-outs, redirects, cancel, the offered login.
bool prepareTransfer(CURL* h, const std::string& url, HttpTimeouts timeouts, const net::CancelToken* cancel,
                     long totalMs = 0)
{
    net::TransferOptions options;
    options.connectTimeoutMs = timeouts.connectSeconds * 1000;
    options.stallTimeoutMs = timeouts.stallSeconds * 1000;
    options.totalTimeoutMs = totalMs;
    options.followRedirects = true;
    options.cancel = cancel;
    bool ready = net::applyOptions(h, options);
    ready = ready && curl_easy_setopt(h, CURLOPT_URL, url.c_str()) == CURLE_OK;
    // An HTTP status of 400 or more fails the transfer, so an error page is never written out as
    // if it were the package.
    curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
    // The login offered only when a server asks for one.
    curl_easy_setopt(h, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_ANY));
    curl_easy_setopt(h, CURLOPT_USERNAME, "anonymous");
    curl_easy_setopt(h, CURLOPT_PASSWORD, "anonymous@ostrel.local");
    return ready;
}

struct SmallBody {
    std::string bytes;
    std::size_t limit;
};

size_t appendSmall(char* data, size_t size, size_t count, void* userp)
{
    auto& body = *static_cast<SmallBody*>(userp);
    const size_t n = size * count;
    if (body.bytes.size() + n > body.limit) return 0;   // ends the transfer with a write error
    body.bytes.append(data, n);
    return n;
}

} // namespace

std::optional<std::string> fetchSmall(const std::string& url, const net::CancelToken* cancel, HttpTimeouts timeouts,
                                      std::size_t limit)
{
    net::EasyHandle easy;
    if (!easy) return std::nullopt;
    CURL* h = easy.get();
    SmallBody body{{}, limit};
    if (!prepareTransfer(h, url, timeouts, cancel, timeouts.smallTotalSeconds * 1000)) return std::nullopt;
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &appendSmall);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
    // A transfer that completed but was cancelled in the meantime still counts as failed.
    if (net::perform(h, cancel) != CURLE_OK || (cancel && cancel->cancelled())) return std::nullopt;
    return std::move(body.bytes);
}

std::optional<std::string> httpGet(const std::string& url, const net::CancelToken* cancel)
{
    std::string body = WebFetch(url, {}, cancel);
    // An empty body counts as nothing coming back, so an empty resource also gives nullopt.
    if (body.empty()) return std::nullopt;
    return body;
}

Download::~Download() { stop(); }

bool Download::start(const std::string& url, const std::string& file, Events events, HttpTimeouts timeouts)
{
    // A running task refuses a second start. The thread of a finished task is joined before the
    // members are reset for the new one.
    if (m_running.load()) return false;
    if (m_thread.joinable()) m_thread.join();
    m_cancel.reset();
    m_done = 0;
    m_total = 0;
    // Set before the thread starts, so a start() right after this one already sees the task
    // running.
    m_running = true;
    m_thread = std::thread(&Download::run, this, url, file, std::move(events), timeouts);
    return true;
}

bool Download::stop()
{
    m_cancel.cancel();
    // When called from the worker's own thread, for example from an event, stop() cannot join that
    // thread; it only asks the transfer to stop.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) m_thread.join();
    return !m_running.load();
}

void Download::run(std::string url, std::string file, Events events, HttpTimeouts timeouts)
{
    std::string failure;
    // A fresh file only: never write through a link or a file someone else put in its place.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    std::FILE* out = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
    // When fdopen fails, the descriptor is closed here, since no FILE owns it yet.
    if (fd >= 0 && !out) ::close(fd);
    net::EasyHandle easy;
    if (!out) {
        failure = "无法写入文件";
    } else if (!easy) {
        failure = "无法开始下载";
    } else {
        CURL* h = easy.get();
        Task task{&events, &m_done, &m_total, out, h};
        const bool ready = prepareTransfer(h, url, timeouts, &m_cancel);
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &writeToFile);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &task);
        // A handle that could not take its options fails as if the address were malformed.
        const int code = ready ? net::perform(h, &m_cancel) : CURLE_URL_MALFORMAT;
        long status = 0;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
        // The bytes must reach the disk before finished() can report that they are all in the
        // file; fsync works on the descriptor behind the FILE.
        const bool flushed = std::fflush(out) == 0 && ::fsync(fileno(out)) == 0;
        // A cancel takes precedence over the curl code and over a flush failure, so a stopped task
        // always reads as cancelled.
        if (m_cancel.cancelled()) failure = "已取消";
        else if (code != CURLE_OK) failure = reasonOf(code, status);
        else if (!flushed) failure = "无法写入文件";
    }
    if (out) {
        std::fclose(out);
        // A failed or cancelled transfer leaves no partial file behind. Only a file this run
        // created is removed, since the open above refuses an existing one.
        if (!failure.empty()) std::remove(file.c_str());
    }
    // m_running is cleared before any event runs, so running() already reads false inside the
    // events.
    m_running = false;
    if (m_cancel.cancelled()) return;
    if (failure.empty()) {
        if (events.finished) events.finished();
    } else if (events.failed) {
        events.failed(failure);
    }
}

} // namespace ostrel::updater
