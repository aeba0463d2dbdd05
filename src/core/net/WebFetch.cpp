/*
 * Downloads one whole resource with a plain HTTP or HTTPS GET. splitFetchAddress turns the address
 * into scheme, host, port and path, and WebFetch rebuilds a URL from them and runs the transfer
 * with the shared options. During the transfer, onHeader and onBody write into one FetchState on
 * the stack. onHeader tracks the status and announced length, and onBody appends the body and
 * reports progress through fetchPercent. The finish step always reports 100 before handing back
 * the body or an empty string.
 */
#include "core/net/WebFetch.h"

#include "core/TextRoutines.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>

namespace ostrel {
namespace {

constexpr const char* kAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";
constexpr const char* kAccept =
    "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
    "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, */*";
constexpr long kBlock = 512;
// Serves as both the connect and the stall time-out, so a silent server is dropped after 90
// seconds.
constexpr long kWaitMs = 90000;

struct FetchState {
    std::string body;
    // The last Content-Length seen, 0 when none was sent.
    long long announced = 0;
    int status = 0;
    int lastPercent = 0;
    const FetchProgress* progress = nullptr;
};

size_t onHeader(char* data, size_t size, size_t count, void* user)
{
    auto* state = static_cast<FetchState*>(user);
    std::string_view line(data, size * count);
    if (StartsWith(line, "HTTP/")) {   // a new response (after a redirect)
        state->announced = 0;
        const auto space = line.find(' ');
        // The three characters after the first space are the status: "HTTP/1.1 404 Not Found"
        // gives 404, and a line with no space gives 0.
        state->status = space == std::string_view::npos ? 0 : std::atoi(std::string(line.substr(space + 1, 3)).c_str());
    }
    constexpr std::string_view key = "Content-Length: ";
    // The header name is matched without regard to case; digits are read until the first
    // non-digit, so the line end stops the number.
    if (line.size() > key.size() && ToLowerAscii(line.substr(0, key.size())) == ToLowerAscii(key)) {
        long long n = 0;
        for (char c : line.substr(key.size())) {
            if (c < '0' || c > '9') break;
            n = n * 10 + (c - '0');
        }
        state->announced = n;
    }
    // Returning the whole size tells libcurl the data was taken; any other count aborts the
    // transfer.
    return size * count;
}

size_t onBody(char* data, size_t size, size_t count, void* user)
{
    auto* state = static_cast<FetchState*>(user);
    state->body.append(data, size * count);
    // Error pages (status 400 and up) move no progress, and only a higher percentage than the last
    // one is reported.
    if (state->progress && *state->progress && state->status < 400) {
        const long long blocks = (static_cast<long long>(state->body.size()) + kBlock - 1) / kBlock;
        const int percent = fetchPercent(blocks, state->announced);
        if (percent > state->lastPercent) {
            state->lastPercent = percent;
            (*state->progress)(percent);
        }
    }
    return size * count;
}

} // namespace

FetchTarget splitFetchAddress(std::string_view address)
{
    FetchTarget t;
    std::string_view rest = address;
    // Only the first eight characters decide the scheme, case-insensitively; an address without
    // one stays plain http on port 80.
    const std::string lower = ToLowerAscii(address.substr(0, 8));
    if (StartsWith(lower, "http://")) {
        rest.remove_prefix(7);
    } else if (StartsWith(lower, "https://")) {
        rest.remove_prefix(8);
        t.secure = true;
        t.port = 443;
    }
    const auto slash = rest.find('/');
    std::string hostPort = ToLowerAscii(rest.substr(0, slash));
    t.path = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
    const auto colon = hostPort.find(':');
    if (colon != std::string::npos) {
        int port = 0;
        // Digits are read until the first non-digit; a port of 0 or above 65535 keeps the scheme's
        // default, and the colon part is cut off either way.
        for (char c : hostPort.substr(colon + 1)) {
            if (c < '0' || c > '9') break;
            port = port * 10 + (c - '0');
        }
        if (port > 0 && port < 65536) t.port = port;
        hostPort.resize(colon);
    }
    t.host = hostPort;
    return t;
}

int fetchPercent(long long blocks, long long announcedLength)
{
    // At least 100 blocks are expected, so without a Content-Length the percent equals the block
    // count. Example: 102400 bytes announced gives 200 expected blocks, and after 100 blocks the
    // result is 50, never above 100.
    const long long expected = std::max<long long>(announcedLength / kBlock, 100);
    return static_cast<int>(std::min<long long>(100 * blocks / expected, 100));
}

std::string WebFetch(std::string_view address, const FetchProgress& progress, const net::CancelToken* cancel)
{
    FetchState state;
    state.progress = &progress;
    // Every exit goes through here, so the caller's progress always ends at 100.
    auto finish = [&](bool ok) {
        if (progress) progress(100);
        return ok ? std::move(state.body) : std::string();
    };

    const FetchTarget target = splitFetchAddress(address);
    if (target.host.empty()) return finish(false);
    net::EasyHandle handle;
    if (!handle) return finish(false);
    CURL* curl = handle.get();

    const std::string url = std::string(target.secure ? "https://" : "http://") + target.host + ":" +
                            std::to_string(target.port) + target.path;
    const std::string referer = "Referer: " + std::string(address);
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, kAccept);
    headers = curl_slist_append(headers, referer.c_str());
    headers = curl_slist_append(headers, "Accept-Language: zh-cn");

    net::TransferOptions options;
    options.connectTimeoutMs = kWaitMs;
    options.stallTimeoutMs = kWaitMs;
    options.cancel = cancel;
    bool ok = net::applyOptions(curl, options);
    ok = ok && curl_easy_setopt(curl, CURLOPT_URL, url.c_str()) == CURLE_OK;
    curl_easy_setopt(curl, CURLOPT_USERAGENT, kAgent);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &state);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &state);
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));

    if (ok) ok = net::perform(curl, cancel) == CURLE_OK;
    long status = 0;
    if (ok) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // The header list must outlive the transfer, so it is freed only after perform returns.
    curl_slist_free_all(headers);
    // An error page is not the resource that was asked for.
    return finish(ok && status > 0 && status < 400);
}

} // namespace ostrel
