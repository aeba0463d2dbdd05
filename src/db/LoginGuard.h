#pragma once
// What keeps the password of the shared database from travelling in the clear, whatever the
// address in 共享数据库 says:
//  - an address that asks for TLS (sslmode require, verify-ca or verify-full) gets
//    channel_binding=require: only a SCRAM-SHA-256 login bound to that TLS connection passes, so
//    a server that asks for the password itself (pg_hba.conf `password` or `md5`), or lets the
//    program in without a login, is refused; from libpq 16 also require_auth=scram-sha-256;
//  - without TLS, libpq 16 and later get require_auth=scram-sha-256.  libpq 15 has no such option
//    and answers a cleartext request by sending the password, so the server is first asked which
//    login it wants (the start of a login, left before anything secret is sent) and one that wants
//    the password in clear text is refused.  That guards against a server configured for
//    cleartext, not against someone on the way who answers in the server's place: only TLS with a
//    verified certificate does that.
// What the address sets itself is left as it is.
#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace ostrel {

// A TCP end the server may be reached at: a host name or address, and a port.
struct LoginEndpoint {
    std::string host;
    std::string port;
    bool operator==(const LoginEndpoint&) const = default;
};

struct LoginPlan {
    // Keywords and values given after the address (they win over defaults, never over the address:
    // only those it does not set are added).
    std::vector<std::pair<std::string, std::string>> added;
    // Ask the server first which login it wants (libpq older than 16, no TLS asked for).
    bool probe = false;
    // The TCP ends the probe asks, in the order libpq tries them (local sockets are left out).
    std::vector<LoginEndpoint> endpoints;
    std::string user;
    std::string database;
};

// The version of the libpq this program runs on (PQlibVersion(): 150018 for 15.18).
int libpqVersion();

// The plan for a libpq address (URI or key=value) under libpq `libpqVersion` (PQlibVersion()).
// An address libpq cannot parse gets no plan: libpq then refuses it with its own words.
LoginPlan planLogin(const std::string& address, int libpqVersion);

enum class ServerLogin { Unknown, Cleartext, Other };

// Asks the plan's ends in turn which login the server wants of the plan's user, until one answers
// (its end in `answered`) or `until` passes.  Unknown when none answered (libpq then finds out why).
ServerLogin askServerLogin(const LoginPlan& plan, std::chrono::steady_clock::time_point until,
                           LoginEndpoint* answered = nullptr);

// libpq's kind of words for a server found asking for the password in clear text.
std::string cleartextRefused(const LoginEndpoint& at);

// Why libpq refused a connection, in the program's words, when it is a cause of the program's
// concern (a certificate, a host name, a login method that would give the password away, TLS
// missing); empty otherwise.  `libpqWords` as libpq says them in English.
std::string refusalCause(const std::string& libpqWords);

} // namespace ostrel
