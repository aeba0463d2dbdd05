/*
 * Wraps libcurl in three HTTP operations that differ in header completion and in how they report
 * results, plus the text, URL and cookie helpers they share. request and pageRequest split the URL
 * themselves, complete headers with completeRequestHeaders and return the body bytes. textRequest
 * lets curl parse the URL, reports failures as coded status texts and decodes the body by the
 * page's own charset. Each fills an Exchange for exchange, which sets up one easy handle step by
 * step, records the first failing step and collects headers and body through the callbacks.
 * Cookies flow back into the caller's jar strings.
 */
#include "his/HttpTransport.h"

#include "core/Gbk.h"
#include "core/TextRoutines.h"
#include "his/RegexMatcher.h"

#include <curl/curl.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace ostrel {
namespace {

// kPageAgent is the default agent of request and pageRequest; kTextAgent is the one textRequest
// adds.
constexpr const char* kPageAgent = "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";
constexpr const char* kTextAgent = "Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)";
// request passes on neither the headers nor the cookies of a response whose joined header text is
// longer than this.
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

// curl calls this once per header line of every response, including redirects. A status line
// starting "HTTP/" restarts the list, so headerLines ends up holding only the last response's
// headers. The empty line that ends a block sets headersDone, which textRequest uses to tell a
// server that never answered from a transfer that broke off later.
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

// Returning the full size lets curl go on; any other value would make curl abort the transfer.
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

// curl_slist_append returns null on failure and leaves the list intact, so keeping the old pointer
// drops only that line and loses nothing.
curl_slist* appendLine(curl_slist* list, const std::string& line)
{
    curl_slist* next = curl_slist_append(list, line.c_str());
    return next ? next : list;
}

// curl keeps only a pointer to the header list, so this owner keeps it alive through the transfer
// and frees it when exchange returns.
struct SlistOwner {
    curl_slist* list = nullptr;
    ~SlistOwner() { curl_slist_free_all(list); }
};

// HEAD never carries a body. A GET with a non-empty body also sets CUSTOMREQUEST "GET", because
// setting POSTFIELDS would otherwise turn it into a POST.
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
    // POST and PUT send the body even when it is empty, but GET sends it only when it is
    // non-empty. The explicit size lets bytes containing zeros go out whole.
    if (body && (method != HttpGet || !body->empty())) {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body->data());
    }
}

std::string joinHeaderLines(const std::vector<std::string>& lines) { return Join(lines, "\r\n"); }

// returnedCookies always gets this answer's cookies, empty when there are none. The jar is merged
// only when some came back, unless mergeAlways is set; then mergeCookies still runs and drops
// "=deleted" entries and repeats from the jar.
void takeCookies(const std::string& raw, const HttpArgs& args, bool mergeAlways)
{
    const std::string cookies = extractCookies(raw);
    if (args.returnedCookies) *args.returnedCookies = cookies;
    if (args.cookieJar && (mergeAlways || !cookies.empty())) *args.cookieJar = mergeCookies(*args.cookieJar, cookies);
}

// Unknown codes become GET, and PUT passes only with putKnown, so request and pageRequest send a
// PUT code as GET.
int methodOf(int code, bool putKnown)
{
    if (code == HttpPost || code == HttpHead || (putKnown && code == HttpPut)) return code;
    return HttpGet;
}

} // namespace

// -------------------------------------------------------------------------------------------------
// Conversions

std::string utf8ToText(std::string_view bytes) { return bytes.empty() ? std::string() : gbk::roundTrip(bytes); }
std::string utf8TextToText(std::string_view text) { return utf8ToText(text); }
std::string hisText(std::string_view bytes, std::string_view responseHeaders)
{
    return utf8ToText(decodePage(bytes, responseHeaders, "UTF-8"));
}

// Produces little-endian UTF-16 bytes ending in a zero unit; code points from 0x10000 up become a
// surrogate pair. Example: U+1F600 minus 0x10000 is 0xF600, giving 0xD800+0x3D = 0xD83D and
// 0xDC00+0x200 = 0xDE00.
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
        std::size_t len = utf8::sequenceLength(c);
        // A sequence cut short by the end of the text is read as a single byte.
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

// Reads little-endian units up to the first zero unit, and an odd last byte is ignored. A valid
// high and low pair becomes one code point, and a lone surrogate becomes '?'.
std::string utf16ToText(std::string_view bytes)
{
    std::string u8;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        unsigned u = static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
        if (u == 0) break;
        // i + 3 < size guarantees the low unit is whole before it is read.
        if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
            const unsigned low = static_cast<unsigned char>(bytes[i + 2]) | (static_cast<unsigned char>(bytes[i + 3]) << 8);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
                // This extra 2, together with the loop's 2, skips both units of the pair.
                i += 2;
            }
        }
        if (u >= 0xD800 && u <= 0xDFFF) u = '?';
        utf8::append(u8, u);
    }
    return gbk::roundTrip(u8);
}

// -------------------------------------------------------------------------------------------------
// URLs

namespace {

// An address as `request` and `pageRequest` read it.  The host (with its port) stands after
// "https://" at the start, after the first "http://", or at the start when neither is there, and
// ends at the next '/' or at the end; the path is the rest from that '/'.  The host is found by
// position, never by searching for its text, so a host that also stands inside the scheme ("h",
// "tp") cannot move the path.
struct UrlParts {
    bool secure = false;
    std::string host;   // lower case, without the port
    int port = 80;
    std::string path;   // from the '/' after the host, query included; "/" when there is none
};

UrlParts splitUrl(std::string_view url)
{
    const std::string lower = ToLowerAscii(url);
    std::size_t start = 0;
    if (StartsWith(lower, "https://")) {
        start = 8;
    } else if (const auto at = lower.find("http://"); at != std::string::npos) {
        start = at + 7;
    }
    const auto slash = url.find('/', start);
    const std::size_t end = slash == std::string_view::npos ? url.size() : slash;

    UrlParts parts;
    parts.secure = StartsWith(lower.substr(0, 5), "https");
    parts.host = lower.substr(start, end - start);
    // A '/' right at the start, or no '/' after the host, gives the path "/".
    parts.path = end == start || end == url.size() ? "/" : std::string(url.substr(end));
    int port = 0;
    bool digits = false;
    if (const auto colon = parts.host.rfind(':'); colon != std::string::npos) {
        for (char c : parts.host.substr(colon + 1)) {
            if (c < '0' || c > '9') break;
            port = port * 10 + (c - '0');
            digits = true;
            // Reading stops once the number exceeds 65535, which keeps it from overflowing; such a
            // port falls back to the default.
            if (port > 65535) break;
        }
    }
    parts.port = digits && port > 0 && port <= 65535 ? port : parts.secure ? 443 : 80;
    // The port was read after the last ':', but the host is cut at the first one.
    if (const auto colon = parts.host.find(':'); colon != std::string::npos) parts.host.resize(colon);
    return parts;
}

} // namespace

std::string urlHost(std::string_view url) { return splitUrl(url).host; }
int urlPort(std::string_view url) { return splitUrl(url).port; }
std::string urlPath(std::string_view url) { return splitUrl(url).path; }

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

// Every spelling of "set-cookie" is first rewritten to "Set-Cookie" in place; the length is the
// same, so positions found in the lower-case copy still hold. Each line then gives the text
// between "Set-Cookie:" and its first ';', which drops attributes such as Path. Example:
// "set-cookie: A=1; Path=/" gives "A=1", and two such lines join as "A=1; B=2".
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

// Fresh cookies come first and replace jar entries with the same name; jar entries with other
// names follow in jar order. Spaces are stripped, entries ending "=deleted" are dropped, and exact
// repeats are kept once. Example: jar "A=1; B=2" merged with "B=3" gives "B=3; A=1".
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

// Unlike completeRequestHeaders, each added line ends in CRLF and every name test except
// Content-Type ignores case; the Cookie line comes only with a non-empty jar.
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

// The address `request` and `pageRequest` send to: scheme, host, the port always written out, and
// the path, escaped for the wire.
std::string requestTarget(std::string_view url)
{
    const UrlParts parts = splitUrl(url);
    return wireUrl(std::string(parts.secure ? "https://" : "http://") + parts.host + ":" + std::to_string(parts.port) +
                   parts.path);
}

// The header lines of `pageRequest` and `textRequest`: each line split at its first ':', name and
// value trimmed, "name;" for an empty value; with `replaceSameName` a later line replaces an
// earlier one of the same name (ignoring case).  GBK on the wire.
std::vector<std::string> namedHeaderLines(const std::string& headers, bool replaceSameName)
{
    std::vector<std::pair<std::string, std::string>> named;
    for (const std::string& line : Split(headers, "\r\n")) {
        if (line.empty()) continue;
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string name = Trim(line.substr(0, colon));
        std::string value = Trim(line.substr(colon + 1));
        if (name.empty() && !replaceSameName) continue;
        auto same = named.end();
        if (replaceSameName)
            same = std::find_if(named.begin(), named.end(),
                                [&](const auto& entry) { return ToLowerAscii(entry.first) == ToLowerAscii(name); });
        if (same != named.end()) same->second = std::move(value);
        else named.emplace_back(std::move(name), std::move(value));
    }
    std::vector<std::string> lines;
    // A header with no value is written "name;", which curl sends as a header with an empty value,
    // whereas "name:" would remove the header.
    for (const auto& [name, value] : named) lines.push_back(gbk::fromUtf8(value.empty() ? name + ";" : name + ": " + value));
    return lines;
}

// The setting-up steps of an exchange, in the order they are taken; `None` when all were taken.
enum class Step { Handle, Options, Url, Cookies, Headers, None };

// One HTTP exchange as the three operations make it.
struct Exchange {
    std::string url;                   // as it goes on the wire
    std::vector<std::string> headers;  // the request's header lines, in wire order
    std::string agent;                 // empty: no agent of its own (a header line may carry one)
    net::TransferOptions options;
    bool cookieEngine = false;         // cookies set by a redirect travel on with the request
    int method = HttpGet;
    const std::string* body = nullptr;
};

struct Answer {
    Step failed = Step::None;   // the setting-up step that failed; nothing went out then
    int rc = CURLE_OK;
    long status = 0;            // of the last response, when the transfer ended well
    Collected got;

    // Steps are ordered, so a later failed step means every earlier step passed, and None means
    // every step passed.
    bool passed(Step step) const { return failed > step; }
    std::string rawHeaders() const { return joinHeaderLines(got.headerLines); }
};

// Each setup failure returns before any transfer, leaving rc at CURLE_OK and status at 0, so
// callers must look at failed first. The added "Expect:" line keeps curl from waiting for a
// 100-continue reply before it sends a body.
Answer exchange(const Exchange& ex)
{
    Answer answer;
    net::EasyHandle handle;
    if (!handle) {
        answer.failed = Step::Handle;
        return answer;
    }
    CURL* curl = handle.get();
    if (!net::applyOptions(curl, ex.options)) {
        answer.failed = Step::Options;
        return answer;
    }
    if (curl_easy_setopt(curl, CURLOPT_URL, ex.url.c_str()) != CURLE_OK) {
        answer.failed = Step::Url;
        return answer;
    }
    // An empty COOKIEFILE turns on curl's cookie engine without reading any file.
    if (ex.cookieEngine && curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "") != CURLE_OK) {
        answer.failed = Step::Cookies;
        return answer;
    }
    SlistOwner list;
    for (const std::string& line : ex.headers) list.list = appendLine(list.list, line);
    list.list = appendLine(list.list, "Expect:");
    if (curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list.list) != CURLE_OK) {
        answer.failed = Step::Headers;
        return answer;
    }
    if (!ex.agent.empty()) curl_easy_setopt(curl, CURLOPT_USERAGENT, ex.agent.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &answer.got);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer.got);
    setMethodAndBody(curl, ex.method, ex.body);

    answer.rc = net::perform(curl, ex.options.cancel);
    if (answer.rc == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
    return answer;
}

// Where the page's own charset declaration is looked for: its first 1024 characters.
std::string pageHead(const std::string& body)
{
    std::size_t chars = 0, i = 0;
    while (i < body.size() && chars < 1024) {
        i += utf8::sequenceLength(static_cast<unsigned char>(body[i]));
        ++chars;
    }
    return body.substr(0, std::min(i, body.size()));
}

} // namespace

// -------------------------------------------------------------------------------------------------
// request

std::string HttpTransport::request(std::string_view url, const HttpArgs& args)
{
    const std::string jar = args.cookieJar ? *args.cookieJar : std::string();
    // The jar reaches the server as a Cookie line written by completeRequestHeaders, not through
    // curl's cookie engine.
    const std::string headers = completeRequestHeaders(args.headers ? *args.headers : std::string(), url, jar, false);

    Exchange ex;
    ex.url = requestTarget(url);
    ex.agent = kPageAgent;
    for (const std::string& line : Split(headers, "\r\n")) {
        if (line.empty()) continue;
        // A User-Agent line goes to CURLOPT_USERAGENT instead of the header list, replacing the
        // default agent.
        if (StartsWith(line, "User-Agent:")) ex.agent = Trim(line.substr(11));
        else ex.headers.push_back(gbk::fromUtf8(line));
    }
    ex.options.connectTimeoutMs = 30000;
    ex.options.stallTimeoutMs = 120000;
    ex.options.followRedirects = !args.noRedirect;
    ex.options.proxy = args.proxy;
    ex.options.cancel = args.cancel;
    ex.method = methodOf(args.method, false);
    // bodyBytes, when given, go out as they are; otherwise bodyText is converted to GBK. A GET
    // sends no body here.
    const std::string body = !args.bodyBytes.empty() ? args.bodyBytes : gbk::fromUtf8(args.bodyText);
    if (ex.method != HttpGet) ex.body = &body;

    const Answer answer = exchange(ex);
    // The completed headers are written back once the URL was set, even if a later step failed.
    if (args.headers && answer.passed(Step::Url)) *args.headers = headers;
    // Only a failed setup gives the empty body; a failed transfer still returns whatever body
    // arrived.
    if (!answer.passed(Step::Headers)) return {};
    const std::string raw = answer.rawHeaders();
    // An oversized header block clears the header and cookie outputs and leaves the jar as it was.
    if (raw.size() <= kHeaderBuffer) {
        if (args.responseHeaders) *args.responseHeaders = raw;
        takeCookies(raw, args, false);
    } else {
        if (args.responseHeaders) args.responseHeaders->clear();
        if (args.returnedCookies) args.returnedCookies->clear();
    }
    return answer.got.body;
}

// -------------------------------------------------------------------------------------------------
// pageRequest

std::string HttpTransport::pageRequest(std::string_view url, const HttpArgs& args)
{
    // status is reset first so it stays 0 on any failure.
    if (args.status) *args.status = 0;
    const std::string jar = args.cookieJar ? *args.cookieJar : std::string();
    const std::string headers = completeRequestHeaders(args.headers ? *args.headers : std::string(), url, jar, true);

    Exchange ex;
    ex.url = requestTarget(url);
    if (!jar.empty()) ex.headers.push_back("Cookie: " + jar);
    for (std::string& line : namedHeaderLines(headers, false)) ex.headers.push_back(std::move(line));
    // timeoutSeconds below 1 means 15 seconds, and -1 sets 0; for example, 5 gives 5000 ms for
    // both connect and stall.
    long timeoutMs = args.timeoutSeconds < 1 ? 15000L : args.timeoutSeconds * 1000L;
    if (args.timeoutSeconds == -1) timeoutMs = 0;
    ex.options.connectTimeoutMs = timeoutMs;
    ex.options.stallTimeoutMs = timeoutMs;
    ex.options.followRedirects = !args.noRedirect;
    ex.options.proxy = args.proxy;
    // The single user and password pair goes to the server when credentialsForServer is set, and
    // to the proxy otherwise.
    if (!args.proxyUser.empty()) {
        if (args.credentialsForServer) {
            ex.options.serverUser = args.proxyUser;
            ex.options.serverPassword = args.proxyPassword;
        } else {
            ex.options.proxyUser = args.proxyUser;
            ex.options.proxyPassword = args.proxyPassword;
        }
    }
    ex.options.cancel = args.cancel;
    ex.method = methodOf(args.method, false);
    const std::string body = !args.bodyBytes.empty() ? args.bodyBytes : gbk::fromUtf8(args.bodyText);
    // The body pointer is always set, and setMethodAndBody leaves an empty body off a GET.
    ex.body = &body;

    const Answer answer = exchange(ex);
    if (args.headers && answer.passed(Step::Handle)) *args.headers = headers;
    if (!answer.passed(Step::Headers)) return {};
    const std::string raw = answer.rawHeaders();
    if (args.responseHeaders) *args.responseHeaders = raw;
    // Cookies are taken once setup finished, even if the transfer then failed, and the jar always
    // goes through mergeCookies.
    takeCookies(raw, args, true);
    // A failed transfer returns empty, and status stays 0.
    if (answer.rc != CURLE_OK) return {};
    if (args.status) *args.status = static_cast<int>(answer.status);
    return answer.got.body;
}

// -------------------------------------------------------------------------------------------------
// textRequest

std::string HttpTransport::textRequest(std::string_view url, const HttpArgs& args)
{
    // Every failure sets a coded status text, when asked for, and returns the empty body.
    auto fail = [&](const char* text) {
        if (args.statusText) *args.statusText = text;
        return std::string();
    };
    if (args.statusText) args.statusText->clear();

    // The URL goes through curl's own parser; its path is the path followed by the query.
    Exchange ex;
    {
        CURLU* parsed = curl_url();
        if (!parsed) return fail("701 解析URL地址失败!");
        const std::string gbkUrl = wireUrl(url);
        // CURLU_DEFAULT_SCHEME lets an address without a scheme parse, and the URL curl gives back
        // is what goes on the wire. Both the string and the handle are freed before the empty
        // test.
        const bool ok = curl_url_set(parsed, CURLUPART_URL, gbkUrl.c_str(), CURLU_DEFAULT_SCHEME) == CURLUE_OK;
        char* full = nullptr;
        if (ok && curl_url_get(parsed, CURLUPART_URL, &full, 0) == CURLUE_OK && full) ex.url = full;
        curl_free(full);
        curl_url_cleanup(parsed);
        if (ex.url.empty()) return fail("701 解析URL地址失败!");
    }

    const std::string jar = args.cookieJar ? *args.cookieJar : std::string();
    const std::string headers = completeTextHeaders(args.headers ? *args.headers : std::string(), jar);
    ex.headers = namedHeaderLines(headers, true);
    // Here a timeout below 1 means 30 seconds, and there is no unlimited case.
    const long timeoutMs = args.timeoutSeconds < 1 ? 30000L : args.timeoutSeconds * 1000L;
    ex.options.connectTimeoutMs = timeoutMs;
    ex.options.stallTimeoutMs = timeoutMs;
    ex.options.followRedirects = !args.noRedirect;
    ex.options.proxy = args.proxy;
    ex.options.proxyUser = args.proxyUser;
    ex.options.proxyPassword = args.proxyPassword;
    ex.options.serverUser = args.serverUser;
    ex.options.serverPassword = args.serverPassword;
    ex.options.cancel = args.cancel;
    // With a jar the cookie engine stays on, so cookies set by a redirect travel on with it.
    ex.cookieEngine = !jar.empty();
    // Only this operation sends PUT. The body comes only from bodyText and goes out only when it
    // is non-empty after conversion.
    ex.method = methodOf(args.method, true);
    const std::string body = gbk::fromUtf8(args.bodyText);
    if (!body.empty()) ex.body = &body;

    const Answer answer = exchange(ex);
    if (args.headers && answer.passed(Step::Handle)) *args.headers = headers;
    switch (answer.failed) {
    case Step::Handle: return fail("702 创建WinHttp会话失败!");
    case Step::Options: return fail("705 设置超时时间失败!");
    case Step::Url: return fail("701 解析URL地址失败!");
    case Step::Cookies: return fail("708 禁止自动设置Cookies失败!");
    case Step::Headers: return fail("710 设置协议头失败!");
    case Step::None: break;
    }
    const int rc = answer.rc;
    const Collected& got = answer.got;
    // Without a complete header block, the error codes for connecting, resolving and sending map
    // to one text, and every other code counts as the server not answering. A transfer that broke
    // off after its headers goes on and returns what was read.
    if (rc != CURLE_OK && !got.headersDone) {
        const bool sendFailed = rc == CURLE_COULDNT_CONNECT || rc == CURLE_COULDNT_RESOLVE_HOST ||
                                rc == CURLE_COULDNT_RESOLVE_PROXY || rc == CURLE_SEND_ERROR ||
                                rc == CURLE_SSL_CONNECT_ERROR || rc == CURLE_PEER_FAILED_VERIFICATION;
        return fail(sendFailed ? "711 发送请求失败!" : "712 服务器未响应!");
    }
    const std::string raw = answer.rawHeaders();
    if (args.responseHeaders) *args.responseHeaders = raw;
    takeCookies(raw, args, false);
    // Each matching line overwrites the previous one, so the last Location line of the final
    // response wins. The name is matched without case and must be followed by exactly one space.
    if (args.redirectLocation) {
        args.redirectLocation->clear();
        for (const std::string& line : got.headerLines)
            if (line.size() >= 10 && ToLowerAscii(line.substr(0, 10)) == "location: ") *args.redirectLocation = line.substr(10);
    }
    if (args.statusText) {
        if (rc != CURLE_OK) *args.statusText = "713 读取数据失败!";
        else if (!got.headerLines.empty() && got.headerLines.front().size() > 9) *args.statusText = got.headerLines.front().substr(9);
    }
    // bodyBytesOut gets the bytes before any charset decoding.
    if (args.bodyBytesOut) *args.bodyBytesOut = got.body;

    // The page's own charset declaration decides how its bytes are read.
    RegexMatcher meta;
    // Only the page's first 1024 characters are searched. When decodeCharset gives no result, the
    // raw bytes are returned.
    if (meta.execute("<meta.+?charset=[^\\w]?([-\\w]+)", pageHead(got.body)) && meta.matchCount() > 0) {
        const std::string charset = meta.groupText(1, 1);
        if (!charset.empty())
            if (auto decoded = decodeCharset(got.body, charset)) return std::move(*decoded);
    }
    return got.body;
}

} // namespace ostrel
