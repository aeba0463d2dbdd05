// URL splitting and cookie merging: a host never holds a slash, a port is in range, a path starts
// with a slash, and a cookie jar never holds a line break (it goes into a request header).
// Input: URL or response headers, then a cookie jar (separated by 0x01).
#include "FuzzSupport.h"

#include "his/HttpTransport.h"

using namespace ostrel;
using namespace ostrel::fuzz;

namespace {
bool noLineBreak(std::string_view s) { return s.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos; }
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto p = parts(bytesOf(data, size), 2);
    const std::string& first = p[0];
    const std::string& jar = p[1];

    const std::string host = urlHost(first);
    FUZZ_CHECK(host.find('/') == std::string::npos);
    const int port = urlPort(first);
    FUZZ_CHECK(port > 0 && port <= 65535);
    const std::string path = urlPath(first);
    FUZZ_CHECK(!path.empty() && path[0] == '/');

    const std::string cookies = extractCookies(first);
    FUZZ_CHECK(noLineBreak(cookies));
    const std::string merged = mergeCookies(noLineBreak(jar) ? jar : std::string(), cookies);
    FUZZ_CHECK(noLineBreak(merged));
    FUZZ_CHECK(mergeCookies(merged, cookies) == merged);   // merging the same answer twice changes nothing
    if (noLineBreak(jar)) (void)completeRequestHeaders({}, first, merged, size % 2 == 0);
    return 0;
}
