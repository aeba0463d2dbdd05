#include "updater/HttpClient.h"

#include "core/InstallSettings.h"

#include <curl/curl.h>

#include <cstdio>
#include <memory>
#include <fcntl.h>
#include <unistd.h>

namespace ostrel::updater {
namespace {

struct CurlInit {
    CurlInit() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

void ensureCurl()
{
    static CurlInit once;
}

using Easy = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;

Easy makeEasy(const std::string& url, HttpTimeouts timeouts)
{
    ensureCurl();
    Easy easy(curl_easy_init(), &curl_easy_cleanup);
    if (!easy) return easy;
    CURL* h = easy.get();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https,ftp");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https,ftp");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, timeouts.connectSeconds);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, timeouts.stallSeconds);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    const std::string caFile = installSetting(install::CaFile);
    if (!caFile.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, caFile.c_str());
    return easy;
}

size_t appendToString(char* data, size_t size, size_t count, void* target)
{
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

int stopCheck(void* stop, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto* flag = static_cast<const std::atomic<bool>*>(stop);
    return (flag && flag->load()) ? 1 : 0;
}

std::string reasonOf(CURLcode code, long status)
{
    if (code == CURLE_HTTP_RETURNED_ERROR) return "服务器返回错误 " + std::to_string(status);
    if (code == CURLE_OPERATION_TIMEDOUT) return "连接超时";
    if (code == CURLE_PARTIAL_FILE || code == CURLE_RECV_ERROR || code == CURLE_GOT_NOTHING) return "连接中断";
    if (code == CURLE_COULDNT_CONNECT || code == CURLE_COULDNT_RESOLVE_HOST) return "无法连接服务器";
    if (code == CURLE_UNSUPPORTED_PROTOCOL || code == CURLE_URL_MALFORMAT) return "下载地址无效";
    if (code == CURLE_WRITE_ERROR) return "无法写入文件";
    return curl_easy_strerror(code);
}

} // namespace

std::optional<std::string> httpGet(const std::string& url, const std::atomic<bool>* stop, HttpTimeouts timeouts)
{
    Easy easy = makeEasy(url, timeouts);
    if (!easy) return std::nullopt;
    std::string body;
    curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, &appendToString);
    curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(easy.get(), CURLOPT_XFERINFOFUNCTION, &stopCheck);
    curl_easy_setopt(easy.get(), CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(stop));
    if (curl_easy_perform(easy.get()) != CURLE_OK) return std::nullopt;
    return body;
}

Download::~Download() { stop(); }

bool Download::start(const std::string& url, const std::string& file, Events events, HttpTimeouts timeouts)
{
    if (m_running.load()) return false;
    if (m_thread.joinable()) m_thread.join();
    m_stop = false;
    m_done = 0;
    m_total = 0;
    m_running = true;
    m_thread = std::thread(&Download::run, this, url, file, std::move(events), timeouts);
    return true;
}

bool Download::stop()
{
    m_stop = true;
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) m_thread.join();
    return !m_running.load();
}

namespace {

struct Task {
    Download::Events* events;
    std::atomic<bool>* stop;
    std::atomic<std::int64_t>* done;
    std::atomic<std::int64_t>* total;
    std::FILE* out;
    CURL* easy;
    bool totalTold = false;
};

void tellTotal(Task& t, std::int64_t total)
{
    if (t.totalTold || total <= 0) return;
    t.totalTold = true;
    t.total->store(total);
    if (t.events->total) t.events->total(total);
}

size_t writeToFile(char* data, size_t size, size_t count, void* userp)
{
    auto& t = *static_cast<Task*>(userp);
    if (!t.totalTold) {
        curl_off_t length = -1;
        if (curl_easy_getinfo(t.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0)
            tellTotal(t, length);
    }
    const size_t n = std::fwrite(data, size, count, t.out);
    t.done->fetch_add(static_cast<std::int64_t>(n * size));
    return n * size;
}

int downloadProgress(void* userp, curl_off_t dltotal, curl_off_t, curl_off_t, curl_off_t)
{
    auto& t = *static_cast<Task*>(userp);
    tellTotal(t, dltotal);
    return t.stop->load() ? 1 : 0;
}

} // namespace

void Download::run(std::string url, std::string file, Events events, HttpTimeouts timeouts)
{
    std::string failure;
    // A fresh file only: never write through a link or a file someone else put in its place.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    std::FILE* out = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
    if (fd >= 0 && !out) ::close(fd);
    Easy easy = makeEasy(url, timeouts);
    if (!out) {
        failure = "无法写入文件";
    } else if (!easy) {
        failure = "无法开始下载";
    } else {
        Task task{&events, &m_stop, &m_done, &m_total, out, easy.get()};
        CURL* h = easy.get();
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &writeToFile);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &task);
        curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &downloadProgress);
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, &task);
        // The login offered when a server asks for one.
        curl_easy_setopt(h, CURLOPT_USERNAME, "anonymous");
        curl_easy_setopt(h, CURLOPT_PASSWORD, "anonymous@ostrel.local");
        curl_easy_setopt(h, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_ANY));
        const CURLcode code = curl_easy_perform(h);
        long status = 0;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
        const bool flushed = std::fflush(out) == 0 && ::fsync(fileno(out)) == 0;
        if (m_stop.load()) failure = "已取消";
        else if (code != CURLE_OK) failure = reasonOf(code, status);
        else if (!flushed) failure = "无法写入文件";
    }
    if (out) std::fclose(out);
    if (!failure.empty() && out) std::remove(file.c_str());
    m_running = false;
    if (m_stop.load()) return;   // a stopped task tells nobody
    if (failure.empty()) {
        if (events.finished) events.finished();
    } else if (events.failed) {
        events.failed(failure);
    }
}

} // namespace ostrel::updater
