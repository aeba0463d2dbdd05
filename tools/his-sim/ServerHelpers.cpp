/*
 * Decodes the form bodies and cookies of logged requests and builds the 404 answer, for all the
 * page families to share.
 */
#include "ServerHelpers.h"

#include "HisSimulator.h"
#include "core/TextRoutines.h"

#include <cctype>

namespace ostrel::sim {

Response notFound()
{
    Response res;
    res.status = 404;
    res.reason = "Not Found";
    res.body = "<html><body>404</body></html>";
    return res;
}

std::string urlDecode(std::string_view s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+') {
            out += ' ';
        } else if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
                   std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
            out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::map<std::string, std::string> formFields(std::string_view body)
{
    std::map<std::string, std::string> out;
    for (const std::string& pair : Split(body, "&")) {
        const auto eq = pair.find('=');
        // Pairs without '=' are skipped, and a repeated name keeps its last value.
        if (eq == std::string::npos) continue;
        out[urlDecode(pair.substr(0, eq))] = urlDecode(pair.substr(eq + 1));
    }
    return out;
}

std::string cookieValue(const LoggedRequest& r, std::string_view name)
{
    // Only the first Cookie header is read. A name must match exactly after trimming, and the
    // first match wins.
    for (std::string part : Split(r.header("Cookie"), ";")) {
        part = Trim(part);
        const auto eq = part.find('=');
        if (eq != std::string::npos && part.substr(0, eq) == name) return part.substr(eq + 1);
    }
    return {};
}

} // namespace ostrel::sim
