#pragma once
// Little pieces of HTTP shared by the simulator's page families: the answer being built, the
// 404 page, form fields and cookies of a request.  Internal to the simulator.
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel::sim {

struct LoggedRequest;

struct Response {
    int status = 200;
    std::string reason = "OK";
    std::vector<std::string> headers;   // "Name: value"
    std::string body;
    std::string contentType = "text/html;charset=UTF-8";
};

// 404 with a short page, for paths no family serves.
Response notFound();

// A percent-encoded text ('+' is a blank) as bytes.
std::string urlDecode(std::string_view s);
// The fields of a form body (application/x-www-form-urlencoded), decoded.
std::map<std::string, std::string> formFields(std::string_view body);
// A cookie the request sends; empty when it sends none of that name.
std::string cookieValue(const LoggedRequest& r, std::string_view name);

} // namespace ostrel::sim
