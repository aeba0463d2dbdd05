/*
 * Wraps libcurl for the rest of the program. EasyHandle owns one easy handle and runs the
 * library's global setup once. applyOptions puts the shared protocol, TLS, time-out, proxy and
 * credential settings on that handle. perform runs the transfer through a private multi handle so
 * a CancelToken can stop it, then writes one log line. Callers create a handle, apply options, add
 * their own URL and callbacks, then call perform.
 */
#include "core/Settings.h"
#include "core/net/Curl.h"

#include "core/InstallSettings.h"
#include "core/Log.h"

#include <curl/curl.h>

#include <mutex>

namespace ostrel::net {
namespace {

// Makes curl_global_init run once per process, even when the first handles are created on several
// threads at once.
std::once_flag g_globalInit;
std::mutex g_caMutex;
// Kept apart from the path so a test can override with an empty path, which means no extra CA
// file, instead of falling back to the installation setting.
bool g_caOverridden = false;
std::string g_caOverride;

} // namespace

EasyHandle::EasyHandle()
{
    std::call_once(g_globalInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    // curl_easy_init may give null; callers test the handle through operator bool before using it.
    m_curl = curl_easy_init();
}

EasyHandle::~EasyHandle()
{
    if (m_curl) curl_easy_cleanup(m_curl);
}

std::string extraCaFile()
{
    {
        std::lock_guard lock(g_caMutex);
        if (g_caOverridden) return g_caOverride;
    }
    return installSetting(setting::CaFile);
}

void setExtraCaFileForTests(std::string path)
{
    std::lock_guard lock(g_caMutex);
    g_caOverridden = true;
    g_caOverride = std::move(path);
}

bool applyOptions(CURL* curl, const TransferOptions& o)
{
    bool ok = true;
    // Folds every setopt result into one flag: a single refused option makes the call return
    // false, yet all later options are still applied.
    auto set = [&](CURLcode rc) { ok = ok && rc == CURLE_OK; };
    set(curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L));
    set(curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https"));
    set(curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"));
    // Peers are always verified; an installation may add its own CA (a county HIS with a private
    // certificate authority) on top of the system store.
    set(curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L));
    set(curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L));
    // A given CA file replaces libcurl's default bundle through CAINFO, so CAPATH points at the
    // system certificate folder to keep those roots too.
    const std::string ca = extraCaFile();
    if (!ca.empty()) {
        set(curl_easy_setopt(curl, CURLOPT_CAINFO, ca.c_str()));
        set(curl_easy_setopt(curl, CURLOPT_CAPATH, "/etc/ssl/certs"));
    }
    if (o.connectTimeoutMs > 0) set(curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, o.connectTimeoutMs));
    // libcurl measures a stall as under 1 byte per second for whole seconds, so milliseconds round
    // up: 1500 ms gives (1500 + 999) / 1000 = 2 s, and 1 ms still gives 1 s.
    if (o.stallTimeoutMs > 0) {
        set(curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L));
        set(curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, (o.stallTimeoutMs + 999) / 1000));
    }
    if (o.totalTimeoutMs > 0) set(curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, o.totalTimeoutMs));
    set(curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, o.followRedirects ? 1L : 0L));
    if (o.followRedirects) set(curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 20L));
    // An empty proxy means a direct connection, whatever the environment says.
    set(curl_easy_setopt(curl, CURLOPT_PROXY, o.proxy.c_str()));
    if (!o.proxy.empty() && !o.proxyUser.empty()) {
        set(curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, o.proxyUser.c_str()));
        set(curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, o.proxyPassword.c_str()));
    }
    // Basic authentication is set only when both user and password are present.
    if (!o.serverUser.empty() && !o.serverPassword.empty()) {
        set(curl_easy_setopt(curl, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC)));
        set(curl_easy_setopt(curl, CURLOPT_USERNAME, o.serverUser.c_str()));
        set(curl_easy_setopt(curl, CURLOPT_PASSWORD, o.serverPassword.c_str()));
    }
    return ok;
}

namespace {

// Drives one easy handle through a multi handle made for this call, so the loop wakes every 20 ms
// to check the cancel token. Returns the transfer's CURLcode, CURLE_ABORTED_BY_CALLBACK when
// cancelled (also before the start), or a substitute code when the multi handle itself fails.
int performTransfer(CURL* curl, const CancelToken* cancel)
{
    if (cancel && cancel->cancelled()) return CURLE_ABORTED_BY_CALLBACK;
    CURLM* multi = curl_multi_init();
    if (!multi) return CURLE_OUT_OF_MEMORY;
    if (curl_multi_add_handle(multi, curl) != CURLM_OK) {
        curl_multi_cleanup(multi);
        return CURLE_FAILED_INIT;
    }
    CURLcode result = CURLE_OK;
    bool done = false;
    while (!done) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            result = CURLE_RECV_ERROR;
            break;
        }
        int queued = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
            if (msg->msg == CURLMSG_DONE) {
                result = msg->data.result;
                done = true;
            }
        }
        if (done) break;
        if (cancel && cancel->cancelled()) {
            result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        // Short polls keep a cancel from another thread prompt.
        curl_multi_poll(multi, nullptr, 0, 20, nullptr);
    }
    // The easy handle is detached before the multi handle is freed, so logTransfer can still query
    // it and its owner can clean it up.
    curl_multi_remove_handle(multi, curl);
    curl_multi_cleanup(multi);
    return result;
}

// One line per transfer for the support log: method, where to (without credentials or query),
// the business request id, the status and the time.  No header, cookie or body.
void logTransfer(CURL* curl, int rc)
{
    char* url = nullptr;
    char* method = nullptr;
    long status = 0;
    curl_off_t micros = 0, bytes = 0;
    curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &url);
    curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_METHOD, &method);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(curl, CURLINFO_TOTAL_TIME_T, &micros);
    curl_easy_getinfo(curl, CURLINFO_SIZE_DOWNLOAD_T, &bytes);
    std::string text = std::string(method ? method : "?") + " " + logUrl(url ? url : "");
    text += " status " + std::to_string(status) + ", " + std::to_string(micros / 1000) + " ms, " +
            std::to_string(bytes) + " bytes";
    if (rc != CURLE_OK) text += std::string(", failed: ") + curl_easy_strerror(static_cast<CURLcode>(rc));
    logEvent("http", text);
}

} // namespace

// Every transfer is logged, whether it succeeded, failed or was cancelled, and its code is
// returned unchanged.
int perform(CURL* curl, const CancelToken* cancel)
{
    const int rc = performTransfer(curl, cancel);
    logTransfer(curl, rc);
    return rc;
}

} // namespace ostrel::net
