#pragma once
// One synchronous HTTP request per call, handing back the body, the response headers and the
// cookies the server set, merged into a cookie jar that the caller keeps.  Three operations differ
// in their defaults and in how they report failure: `request` (every business and report request),
// `pageRequest` (login and pages read after it), `textRequest` (pages decoded by their charset).
// Texts are UTF-8; a body text goes on the wire as its GBK bytes.
#include "core/net/Curl.h"

#include <string>
#include <string_view>

namespace ostrel {

enum HttpMethod : int { HttpGet = 0, HttpPost = 1, HttpHead = 2, HttpPut = 3 };

// In and out arguments; each operation reads the ones its table names and ignores the rest.
// Pointers left null are omitted arguments.
struct HttpArgs {
    int method = HttpGet;                    // outside the known range: GET
    std::string bodyText;
    std::string bodyBytes;                   // sent instead of bodyText when not empty (request, pageRequest)
    std::string* cookieJar = nullptr;        // in and out
    std::string* returnedCookies = nullptr;  // out: what this response set
    std::string* headers = nullptr;          // in and out: completed with the default lines
    std::string* responseHeaders = nullptr;  // out: status line and header lines joined by CR LF
    bool noRedirect = false;
    std::string proxy;
    int timeoutSeconds = 0;                  // pageRequest, textRequest
    std::string proxyUser, proxyPassword;    // pageRequest, textRequest
    bool credentialsForServer = false;       // pageRequest: proxy user/password go to the server
    std::string serverUser, serverPassword;  // textRequest: basic authentication
    int* status = nullptr;                   // pageRequest: out
    std::string* redirectLocation = nullptr; // textRequest: out
    std::string* statusText = nullptr;       // textRequest: out ("200 OK" or a 7xx error text)
    std::string* bodyBytesOut = nullptr;     // textRequest: out
    const net::CancelToken* cancel = nullptr;
};

class HttpTransport {
public:
    static std::string request(std::string_view url, const HttpArgs& args = {});
    static std::string pageRequest(std::string_view url, const HttpArgs& args = {});
    static std::string textRequest(std::string_view url, const HttpArgs& args = {});
};

// Conversions every HIS exchange uses.
std::string utf8ToText(std::string_view bytes);       // lossy through GBK, ends at the first NUL
std::string utf8TextToText(std::string_view text);
std::string textToUtf16(std::string_view text);       // UTF-16LE with a terminating NUL; empty -> empty
std::string utf16ToText(std::string_view bytes);
// An HIS page or answer as the program's text: decoded by the charset its Content-Type header or
// its meta tag declares, as UTF-8 when it declares none, then lossy through GBK like utf8ToText.
std::string hisText(std::string_view bytes, std::string_view responseHeaders);

std::string urlHost(std::string_view url);
int urlPort(std::string_view url);
std::string urlPath(std::string_view url);

// Cookies: the name=value pairs of the Set-Cookie lines of raw response headers, and the jar merge.
std::string extractCookies(std::string_view responseHeaders);
std::string mergeCookies(std::string_view jar, std::string_view newCookies);

// Header completion as each operation does it (exposed for the window code that shows them).
std::string completeRequestHeaders(std::string headers, std::string_view url, std::string_view jar, bool forPage);
std::string completeTextHeaders(std::string headers, std::string_view jar);

} // namespace ostrel
