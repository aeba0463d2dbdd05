#include "his/HttpTransport.h"

#include "core/Gbk.h"
#include "core/TextRoutines.h"
#include "his/RegexMatcher.h"

#include <curl/curl.h>
#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

namespace ostrel {
namespace {

constexpr const char* kPageAgent = "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";
constexpr const char* kTextAgent = "Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)";
constexpr std::size_t kHeaderBuffer = 5000;

bool containsNoCase(std::string_view text, std::string_view needle)
{
    return ToLowerAscii(text).find(ToLowerAscii(needle)) != std::string::npos;
}

// What the callbacks collect.  Headers restart with every response (redirects are followed).
struct Collected {
    std::string body;
    std::vector<std::string> headerLines;
    bool headersDone = false;
};

size_t onHeader(char* data, size_t size, size_t count, void* user)
{
    auto* c = static_cast<Collected*>(user);
    std::string line(data, size * count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (StartsWith(line, "HTTP/")) {
        c->headerLines.clear();
        c->headersDone = false;
    }
    if (line.empty()) c->headersDone = true;
    else c->headerLines.push_back(std::move(line));
    return size * count;
}

size_t onBody(char* data, size_t size, size_t count, void* user)
{
    static_cast<Collected*>(user)->body.append(data, size * count);
    return size * count;
}

// Bytes outside printable ASCII are escaped so that the URL reaches the wire as written.
std::string wireUrl(std::string_view url)
{
    static const char* hex = "0123456789ABCDEF";
    const std::string gbkUrl = gbk::fromUtf8(url);
    std::string out;
    for (unsigned char c : gbkUrl) {
        if (c <= 0x20 || c >= 0x7F) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

curl_slist* appendLine(curl_slist* list, const std::string& line)
{
    curl_slist* next = curl_slist_append(list, line.c_str());
    return next ? next : list;
}

struct SlistOwner {
    curl_slist* list = nullptr;
    ~SlistOwner() { curl_slist_free_all(list); }
};

void setMethodAndBody(CURL* curl, int method, const std::string* body)
{
    switch (method) {
    case HttpPost:
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        break;
    case HttpHead:
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
        return;
    case HttpPut:
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "PUT");
        break;
    default:
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
        if (body && !body->empty()) curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "GET");
        break;
    }
    if (body && (method != HttpGet || !body->empty())) {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body->data());
    }
}

std::string joinHeaderLines(const std::vector<std::string>& lines) { return Join(lines, "\r\n"); }

void takeCookies(const std::string& raw, const HttpArgs& args, bool mergeAlways)
{
    const std::string cookies = extractCookies(raw);
    if (args.returnedCookies) *args.returnedCookies = cookies;
    if (args.cookieJar && (mergeAlways || !cookies.empty())) *args.cookieJar = mergeCookies(*args.cookieJar, cookies);
}

int methodOf(int code, bool putKnown)
{
    if (code == HttpPost || code == HttpHead || (putKnown && code == HttpPut)) return code;
    return HttpGet;
}

// Decodes `bytes` from `charset` into UTF-8; false when the charset is unknown.
bool decodeCharset(std::string_view bytes, std::string charset, std::string& out)
{
    charset = ToLowerAscii(charset);
    if (charset == "gb2312" || charset == "gbk" || charset == "gb_2312-80" || charset == "x-gbk") charset = "CP936";
    if (charset == "utf-8" || charset == "utf8") {
        out = std::string(bytes);
        return true;
    }
    iconv_t cd = iconv_open("UTF-8//TRANSLIT", charset.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    std::string result;
    std::string input(bytes);
    char* in = input.data();
    size_t inLeft = input.size();
    char buffer[4096];
    while (inLeft > 0) {
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        const size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        result.append(buffer, sizeof buffer - outLeft);
        if (rc == static_cast<size_t>(-1)) {
            if (errno == E2BIG) continue;
            result += '?';   // an invalid or cut sequence
            ++in;
            --inLeft;
        }
    }
    iconv_close(cd);
    out = std::move(result);
    return true;
}

} // namespace

// -------------------------------------------------------------------------------------------------
// Conversions

std::string utf8ToText(std::string_view bytes) { return bytes.empty() ? std::string() : gbk::roundTrip(bytes); }
std::string utf8TextToText(std::string_view text) { return utf8ToText(text); }

std::string textToUtf16(std::string_view text)
{
    if (text.empty()) return {};
    const std::string u8 = gbk::roundTrip(text);
    std::string out;
    std::size_t i = 0;
    auto put = [&](unsigned u) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>((u >> 8) & 0xFF);
    };
    while (i < u8.size()) {
        const auto c = static_cast<unsigned char>(u8[i]);
        std::size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        if (i + len > u8.size()) len = 1;
        unsigned cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(u8[i + k]) & 0x3F);
        if (cp >= 0x10000) {
            cp -= 0x10000;
            put(0xD800 + (cp >> 10));
            put(0xDC00 + (cp & 0x3FF));
        } else {
            put(cp);
        }
        i += len;
    }
    put(0);
    return out;
}

std::string utf16ToText(std::string_view bytes)
{
    std::string u8;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        unsigned u = static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
        if (u == 0) break;
        if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
            const unsigned low = static_cast<unsigned char>(bytes[i + 2]) | (static_cast<unsigned char>(bytes[i + 3]) << 8);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        if (u >= 0xD800 && u <= 0xDFFF) u = '?';
        if (u < 0x80) {
            u8 += static_cast<char>(u);
        } else if (u < 0x800) {
            u8 += static_cast<char>(0xC0 | (u >> 6));
            u8 += static_cast<char>(0x80 | (u & 0x3F));
        } else if (u < 0x10000) {
            u8 += static_cast<char>(0xE0 | (u >> 12));
            u8 += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            u8 += static_cast<char>(0x80 | (u & 0x3F));
        } else {
            u8 += static_cast<char>(0xF0 | (u >> 18));
            u8 += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
            u8 += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            u8 += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    return gbk::roundTrip(u8);
}

// -------------------------------------------------------------------------------------------------
// URLs

namespace {
// Where the host (with its port) of a URL stands: after "https://" at the start, after the first
// "http://", or at the start when neither is there; it ends at the next '/' or at the end.
struct HostSpan {
    std::size_t start = 0;
    std::size_t end = 0; // index of the path's '/', or the URL's length
};
HostSpan hostSpan(std::string_view url)
{
    const std::string lower = ToLowerAscii(url);
    std::size_t start = 0;
    if (StartsWith(lower, "https://")) {
        start = 8;
    } else if (const auto at = lower.find("http://"); at != std::string::npos) {
        start = at + 7;
    }
    const auto slash = url.find('/', start);
    return {start, slash == std::string_view::npos ? url.size() : slash};
}
// Host with its port, lower case, as `request` splits the URL.
std::string hostWithPort(std::string_view url)
{
    const HostSpan span = hostSpan(url);
    return ToLowerAscii(url.substr(span.start, span.end - span.start));
}
bool isSecure(std::string_view url) { return StartsWith(ToLowerAscii(url.substr(0, 5)), "https"); }
} // namespace

std::string urlHost(std::string_view url)
{
    std::string hp = hostWithPort(url);
    const auto colon = hp.find(':');
    if (colon != std::string::npos) hp.resize(colon);
    return hp;
}

int urlPort(std::string_view url)
{
    const std::string hp = hostWithPort(url);
    const auto colon = hp.rfind(':');
    if (colon != std::string::npos) {
        int port = 0;
        bool digits = false;
        for (char c : hp.substr(colon + 1)) {
            if (c < '0' || c > '9') break;
            port = port * 10 + (c - '0');
            digits = true;
            if (port > 65535) break;
        }
        if (digits && port > 0 && port <= 65535) return port;
    }
    return isSecure(url) ? 443 : 80;
}

std::string urlPath(std::string_view url)
{
    const HostSpan span = hostSpan(url);
    if (span.end == span.start || span.end == url.size()) return "/";
    return std::string(url.substr(span.end));
}

// -------------------------------------------------------------------------------------------------
// Cookies

namespace {
// A cookie goes back to the server in a request header: one with a control character (a line
// break above all) could add header lines of its own, so it is never kept.
bool hasControl(std::string_view text)
{
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
    return false;
}
} // namespace

std::string extractCookies(std::string_view responseHeaders)
{
    std::string raw(responseHeaders);
    const std::string lower = ToLowerAscii(raw);
    for (auto at = lower.find("set-cookie"); at != std::string::npos; at = lower.find("set-cookie", at + 10))
        raw.replace(at, 10, "Set-Cookie");
    std::vector<std::string> found;
    for (const std::string& line : Split(raw, "\r\n")) {
        if (line.find("Set-Cookie") == std::string::npos) continue;
        std::string value;
        if (line.find(';') != std::string::npos) {
            const auto key = line.find("Set-Cookie:");
            if (key == std::string::npos) continue;
            const auto semi = line.find(';', key + 11);
            if (semi == std::string::npos) continue;
            value = Trim(line.substr(key + 11, semi - key - 11));
        } else {
            std::string rest = line;
            for (auto at = rest.find("Set-Cookie:"); at != std::string::npos; at = rest.find("Set-Cookie:"))
                rest.erase(at, 11);
            value = Trim(rest);
        }
        if (!value.empty() && !hasControl(value)) found.push_back(std::move(value));
    }
    return Join(found, "; ");
}

std::string mergeCookies(std::string_view jar, std::string_view newCookies)
{
    auto pieces = [](std::string_view text) {
        std::string compact;
        for (char c : text)
            if (c != ' ') compact += c;
        std::vector<std::string> out;
        for (std::string& p : Split(compact, ";"))
            if (!p.empty() && !hasControl(p)) out.push_back(std::move(p));
        return out;
    };
    auto nameOf = [](const std::string& entry) {
        const auto eq = entry.find('=');
        return Trim(eq == std::string::npos ? entry : entry.substr(0, eq));
    };
    const auto fresh = pieces(newCookies);
    std::vector<std::string> merged = fresh;
    for (const std::string& old : pieces(jar)) {
        bool replaced = false;
        for (const std::string& f : fresh)
            if (nameOf(f) == nameOf(old)) { replaced = true; break; }
        if (!replaced) merged.push_back(old);
    }
    std::vector<std::string> result;
    for (const std::string& entry : merged) {
        if (entry.size() >= 8 && entry.compare(entry.size() - 8, 8, "=deleted") == 0) continue;
        bool repeat = false;
        for (const std::string& r : result)
            if (r == entry) { repeat = true; break; }
        if (!repeat) result.push_back(entry);
    }
    return Join(result, "; ");
}

// -------------------------------------------------------------------------------------------------
// Header completion

std::string completeRequestHeaders(std::string h, std::string_view url, std::string_view jar, bool forPage)
{
    auto has = [&](std::string_view name) { return h.find(name) != std::string::npos; };
    if (h.empty()) h = "Accept: */*";
    else if (!has("Accept:")) h += "\r\nAccept: */*";
    if (!has("Referer:")) h += "\r\nReferer: " + std::string(url);
    if (!has("Accept-Language:")) h += "\r\nAccept-Language: zh-cn";
    if (forPage && !has("User-Agent:")) h += std::string("\r\nUser-Agent: ") + kPageAgent;
    if (!has("Content-Type:")) h += "\r\nContent-Type: application/x-www-form-urlencoded";
    if (!forPage && !jar.empty()) h += "\r\nCookie: " + std::string(jar);
    return h;
}

std::string completeTextHeaders(std::string h, std::string_view jar)
{
    if (!h.empty()) h += "\r\n";
    auto addMissing = [&](std::string_view test, const std::string& line, bool ignoreCase) {
        const bool present = ignoreCase ? containsNoCase(h, test) : h.find(test) != std::string::npos;
        if (!present) h += line;
    };
    addMissing("User-Agent: ", std::string("User-Agent: ") + kTextAgent + "\r\n", true);
    addMissing("Accept: ", "Accept: text/html, application/xhtml+xml, */*\r\n", true);
    addMissing("Accept-Encoding: ", "Accept-Encoding: gbk, GB2312\r\n", true);
    addMissing("Accept-Language: ", "Accept-Language: zh-cn\r\n", true);
    addMissing("Content-Type:", "Content-Type: application/x-www-form-urlencoded\r\n", false);
    addMissing("Cache-Control: ", "Cache-Control: no-cache\r\n", true);
    if (!jar.empty()) addMissing("Cookie: ", "Cookie: " + std::string(jar) + "\r\n", true);
    return h;
}

namespace {

// The address the request goes to: scheme, host, the port always written out, and the path.
std::string requestTarget(std::string_view url)
{
    return std::string(isSecure(url) ? "https://" : "http://") + urlHost(url) + ":" + std::to_string(urlPort(url)) +
           urlPath(url);
}

} // namespace

// -------------------------------------------------------------------------------------------------
// request

std::string HttpTransport::request(std::string_view url, const HttpArgs& args)
{
    net::EasyHandle handle;
    if (!handle) return {};
    CURL* curl = handle.get();
    const std::string target = requestTarget(url);

    const std::string jar = args.cookieJar ? *args.cookieJar : std::string();
    const std::string headers = completeRequestHeaders(args.headers ? *args.headers : std::string(), url, jar, false);

    std::string agent = kPageAgent;
    SlistOwner list;
    for (const std::string& line : Split(headers, "\r\n")) {
        if (line.empty()) continue;
        if (StartsWith(line, "User-Agent:")) {
            agent = Trim(line.substr(11));
            continue;
        }
        list.list = appendLine(list.list, gbk::fromUtf8(line));
    }
    list.list = appendLine(list.list, "Expect:");

    net::TransferOptions options;
    options.connectTimeoutMs = 30000;
    options.stallTimeoutMs = 120000;
    options.followRedirects = !args.noRedirect;
    options.proxy = args.proxy;
    options.cancel = args.cancel;
    if (!net::applyOptions(curl, options)) return {};
    const std::string wire = wireUrl(target);
    if (curl_easy_setopt(curl, CURLOPT_URL, wire.c_str()) != CURLE_OK) return {};
    if (args.headers) *args.headers = headers;

    const int method = methodOf(args.method, false);
    const std::string body = !args.bodyBytes.empty() ? args.bodyBytes : gbk::fromUtf8(args.bodyText);
    Collected got;
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list.list);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &got);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &got);
    setMethodAndBody(curl, method, method == HttpGet ? nullptr : &body);

    net::perform(curl, args.cancel);
    const std::string raw = joinHeaderLines(got.headerLines);
    if (raw.size() <= kHeaderBuffer) {
        if (args.responseHeaders) *args.responseHeaders = raw;
        takeCookies(raw, args, false);
    } else {
        if (args.responseHeaders) args.responseHeaders->clear();
        if (args.returnedCookies) args.returnedCookies->clear();
    }
    return got.body;
}

// -------------------------------------------------------------------------------------------------
// pageRequest

std::string HttpTransport::pageRequest(std::string_view url, const HttpArgs& args)
{
    if (args.status) *args.status = 0;
    net::EasyHandle handle;
    if (!handle) return {};
    CURL* curl = handle.get();
    const std::string target = requestTarget(url);

    const std::string jar = args.cookieJar ? *args.cookieJar : std::string();
    const std::string headers = completeRequestHeaders(args.headers ? *args.headers : std::string(), url, jar, true);
    if (args.headers) *args.headers = headers;

    SlistOwner list;
    if (!jar.empty()) list.list = appendLine(list.list, "Cookie: " + jar);
    for (const std::string& line : Split(headers, "\r\n")) {
        if (line.empty()) continue;
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        const std::string name = Trim(line.substr(0, colon));
        const std::string value = Trim(line.substr(colon + 1));
        if (name.empty()) continue;
        list.list = appendLine(list.list, gbk::fromUtf8(value.empty() ? name + ";" : name + ": " + value));
    }
    list.list = appendLine(list.list, "Expect:");

    net::TransferOptions options;
    long timeoutMs = args.timeoutSeconds < 1 ? 15000L : args.timeoutSeconds * 1000L;
    if (args.timeoutSeconds == -1) timeoutMs = 0;
    options.connectTimeoutMs = timeoutMs;
    options.stallTimeoutMs = timeoutMs;
    options.followRedirects = !args.noRedirect;
    options.proxy = args.proxy;
    if (!args.proxyUser.empty()) {
        if (args.credentialsForServer) {
            options.serverUser = args.proxyUser;
            options.serverPassword = args.proxyPassword;
        } else {
            options.proxyUser = args.proxyUser;
            options.proxyPassword = args.proxyPassword;
        }
    }
    options.cancel = args.cancel;
    if (!net::applyOptions(curl, options)) return {};
    const std::string wire = wireUrl(target);
    if (curl_easy_setopt(curl, CURLOPT_URL, wire.c_str()) != CURLE_OK) return {};

    const std::string body = !args.bodyBytes.empty() ? args.bodyBytes : gbk::fromUtf8(args.bodyText);
    Collected got;
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list.list);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &got);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &got);
    setMethodAndBody(curl, methodOf(args.method, false), &body);

    const int rc = net::perform(curl, args.cancel);
    const std::string raw = joinHeaderLines(got.headerLines);
    if (args.responseHeaders) *args.responseHeaders = raw;
    takeCookies(raw, args, true);
    if (rc != CURLE_OK) return {};
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (args.status) *args.status = static_cast<int>(status);
    return got.body;
}

// -------------------------------------------------------------------------------------------------
// textRequest

std::string HttpTransport::textRequest(std::string_view url, const HttpArgs& args)
{
    auto fail = [&](const char* text) {
        if (args.statusText) *args.statusText = text;
        return std::string();
    };
    if (args.statusText) args.statusText->clear();

    // The URL goes through curl's own parser; its path is the path followed by the query.
    CURLU* parsed = curl_url();
    if (!parsed) return fail("701 解析URL地址失败!");
    std::string target;
    {
        const std::string gbkUrl = wireUrl(url);
        const bool ok = curl_url_set(parsed, CURLUPART_URL, gbkUrl.c_str(), CURLU_DEFAULT_SCHEME) == CURLUE_OK;
        char* full = nullptr;
        if (ok && curl_url_get(parsed, CURLUPART_URL, &full, 0) == CURLUE_OK && full) target = full;
        curl_free(full);
        curl_url_cleanup(parsed);
        if (target.empty()) return fail("701 解析URL地址失败!");
    }

    net::EasyHandle handle;
    if (!handle) return fail("702 创建WinHttp会话失败!");
    CURL* curl = handle.get();

    const std::string jar = args.cookieJar ? *args.cookieJar : std::string();
    const std::string headers = completeTextHeaders(args.headers ? *args.headers : std::string(), jar);
    if (args.headers) *args.headers = headers;

    // A later line replaces an earlier one of the same name.
    std::vector<std::pair<std::string, std::string>> lines;
    for (const std::string& line : Split(headers, "\r\n")) {
        if (line.empty()) continue;
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        const std::string name = Trim(line.substr(0, colon));
        const std::string value = Trim(line.substr(colon + 1));
        bool replaced = false;
        for (auto& [n, v] : lines)
            if (ToLowerAscii(n) == ToLowerAscii(name)) { v = value; replaced = true; break; }
        if (!replaced) lines.emplace_back(name, value);
    }
    SlistOwner list;
    for (const auto& [name, value] : lines)
        list.list = appendLine(list.list, gbk::fromUtf8(value.empty() ? name + ";" : name + ": " + value));
    list.list = appendLine(list.list, "Expect:");

    net::TransferOptions options;
    const long timeoutMs = args.timeoutSeconds < 1 ? 30000L : args.timeoutSeconds * 1000L;
    options.connectTimeoutMs = timeoutMs;
    options.stallTimeoutMs = timeoutMs;
    options.followRedirects = !args.noRedirect;
    options.proxy = args.proxy;
    options.proxyUser = args.proxyUser;
    options.proxyPassword = args.proxyPassword;
    options.serverUser = args.serverUser;
    options.serverPassword = args.serverPassword;
    options.cancel = args.cancel;
    if (!net::applyOptions(curl, options)) return fail("705 设置超时时间失败!");
    if (curl_easy_setopt(curl, CURLOPT_URL, target.c_str()) != CURLE_OK) return fail("701 解析URL地址失败!");
    // With a jar the cookie engine stays on, so cookies set by a redirect travel on with it.
    if (!jar.empty() && curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "") != CURLE_OK)
        return fail("708 禁止自动设置Cookies失败!");
    if (curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list.list) != CURLE_OK) return fail("710 设置协议头失败!");

    const std::string body = gbk::fromUtf8(args.bodyText);
    Collected got;
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &got);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &got);
    setMethodAndBody(curl, methodOf(args.method, true), body.empty() ? nullptr : &body);

    const int rc = net::perform(curl, args.cancel);
    if (rc != CURLE_OK && !got.headersDone) {
        const bool sendFailed = rc == CURLE_COULDNT_CONNECT || rc == CURLE_COULDNT_RESOLVE_HOST ||
                                rc == CURLE_COULDNT_RESOLVE_PROXY || rc == CURLE_SEND_ERROR ||
                                rc == CURLE_SSL_CONNECT_ERROR || rc == CURLE_PEER_FAILED_VERIFICATION;
        return fail(sendFailed ? "711 发送请求失败!" : "712 服务器未响应!");
    }
    const std::string raw = joinHeaderLines(got.headerLines);
    if (args.responseHeaders) *args.responseHeaders = raw;
    takeCookies(raw, args, false);
    if (args.redirectLocation) {
        args.redirectLocation->clear();
        for (const std::string& line : got.headerLines)
            if (line.size() >= 10 && ToLowerAscii(line.substr(0, 10)) == "location: ") *args.redirectLocation = line.substr(10);
    }
    if (args.statusText) {
        if (rc != CURLE_OK) *args.statusText = "713 读取数据失败!";
        else if (!got.headerLines.empty() && got.headerLines.front().size() > 9) *args.statusText = got.headerLines.front().substr(9);
    }
    if (args.bodyBytesOut) *args.bodyBytesOut = got.body;

    // The page's own charset declaration decides how its bytes are read.
    RegexMatcher meta;
    std::string head = got.body.substr(0, 1024 * 4);
    {
        // The first 1024 characters.
        std::size_t chars = 0, i = 0;
        while (i < head.size() && chars < 1024) {
            const auto c = static_cast<unsigned char>(head[i]);
            i += c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            ++chars;
        }
        head.resize(std::min(i, head.size()));
    }
    std::string decoded;
    if (meta.execute("<meta.+?charset=[^\\w]?([-\\w]+)", head) && meta.matchCount() > 0) {
        const std::string charset = meta.groupText(1, 1);
        if (!charset.empty() && decodeCharset(got.body, charset, decoded)) return decoded;
    }
    return got.body;
}

} // namespace ostrel
