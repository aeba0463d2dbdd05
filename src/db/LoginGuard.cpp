#include "db/LoginGuard.h"

#include <libpq-fe.h>

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <map>
#include <memory>

namespace ostrel {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kLibpq16 = 160000;

// The options of an address as libpq reads them: what the address says, else the environment's
// and libpq's defaults (PGHOST, PGPORT, PGUSER, PGSSLMODE, the user's login name, ...).
struct Options {
    std::map<std::string, std::string> given;   // by the address itself
    std::map<std::string, std::string> all;     // with the defaults

    std::string operator[](const std::string& key) const
    {
        const auto found = all.find(key);
        return found == all.end() ? std::string() : found->second;
    }
};

bool read(const std::string& address, Options& out)
{
    char* error = nullptr;
    const std::unique_ptr<PQconninfoOption, void (*)(PQconninfoOption*)> parsed(PQconninfoParse(address.c_str(), &error),
                                                                               PQconninfoFree);
    if (error) PQfreemem(error);
    if (!parsed) return false;
    const std::unique_ptr<PQconninfoOption, void (*)(PQconninfoOption*)> defaults(PQconndefaults(), PQconninfoFree);
    for (const PQconninfoOption* o = defaults.get(); o && o->keyword; ++o)
        if (o->val) out.all[o->keyword] = o->val;
    for (const PQconninfoOption* o = parsed.get(); o->keyword; ++o)
        if (o->val) out.given[o->keyword] = out.all[o->keyword] = o->val;
    return true;
}

std::vector<std::string> listOf(const std::string& text)
{
    std::vector<std::string> items;
    std::string::size_type from = 0;
    for (;;) {
        const auto comma = text.find(',', from);
        items.push_back(text.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
        if (comma == std::string::npos) return items;
        from = comma + 1;
    }
}

// The TCP ends libpq would try, in its order: host i (or hostaddr i when given), with port i or the
// one port for all.  A host that names a socket folder (or none, libpq's socket folder) is local.
std::vector<LoginEndpoint> endpointsOf(const Options& o)
{
    const std::vector<std::string> hosts = listOf(o["host"]);
    const std::vector<std::string> addresses = listOf(o["hostaddr"]);
    const std::vector<std::string> ports = listOf(o["port"]);
    const std::size_t count = std::max(hosts.size(), addresses.size());
    std::vector<LoginEndpoint> ends;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string host = i < hosts.size() ? hosts[i] : "";
        const std::string address = i < addresses.size() ? addresses[i] : "";
        std::string port = ports.size() == 1 ? ports[0] : i < ports.size() ? ports[i] : "";
        if (port.empty()) port = "5432";
        if (!address.empty()) ends.push_back({address, port});
        else if (!host.empty() && host[0] != '/' && host[0] != '@') ends.push_back({host, port});
    }
    return ends;
}

bool asksForTls(const std::string& sslmode)
{
    return sslmode == "require" || sslmode == "verify-ca" || sslmode == "verify-full";
}

// A socket closed at the end of the scope.
struct Socket {
    int fd = -1;
    ~Socket()
    {
        if (fd >= 0) ::close(fd);
    }
};

// Waits for `events` on `fd` until `until`; false when the time passed or the wait failed.
bool waitFor(int fd, short events, Clock::time_point until)
{
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0) return false;
        pollfd watched{fd, events, 0};
        const int ready = ::poll(&watched, 1, static_cast<int>(left));
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return false;
    }
}

// The protocol-3 StartupMessage: length, version 3.0, then name/value pairs and a closing NUL.
std::string startupMessage(const std::string& user, const std::string& database)
{
    std::string body("\x00\x03\x00\x00", 4);
    const auto put = [&body](const char* name, const std::string& value) {
        body += name;
        body += '\0';
        body += value;
        body += '\0';
    };
    put("user", user);
    put("database", database);
    body += '\0';
    const auto length = static_cast<std::uint32_t>(body.size() + 4);
    std::string message;
    for (int shift = 24; shift >= 0; shift -= 8) message += static_cast<char>((length >> shift) & 0xff);
    return message + body;
}

std::uint32_t bigEndian(const unsigned char* bytes)
{
    return (std::uint32_t(bytes[0]) << 24) | (std::uint32_t(bytes[1]) << 16) | (std::uint32_t(bytes[2]) << 8) | bytes[3];
}

// Reads `size` bytes unless the connection ends or `until` passes first; how many it read.
std::size_t receive(int fd, unsigned char* into, std::size_t size, Clock::time_point until)
{
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::recv(fd, into + got, size - got, 0);
        if (n > 0) got += static_cast<std::size_t>(n);
        else if (n < 0 && errno == EINTR) continue;
        else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waitFor(fd, POLLIN, until)) continue;
        else break;
    }
    return got;
}

// Connects to one address of an end within the deadline; -1 when it cannot.
int connectTo(const addrinfo& a, Clock::time_point until)
{
    const int fd = ::socket(a.ai_family, a.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a.ai_protocol);
    if (fd < 0) return -1;
    if (::connect(fd, a.ai_addr, a.ai_addrlen) == 0) return fd;
    int problem = errno;
    if (problem == EINPROGRESS && waitFor(fd, POLLOUT, until)) {
        socklen_t size = sizeof problem;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &problem, &size) != 0) problem = errno;
        if (problem == 0) return fd;
    }
    ::close(fd);
    return -1;
}

// Sends the start of a login to one end and reads the server's first answer: an authentication
// request 'R' with its code (3: the password in clear text), or anything else.
ServerLogin ask(const LoginEndpoint& end, const std::string& startup, Clock::time_point until)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    // The name is looked up before any wait: like libpq's own, this lookup is not bounded by the deadline.
    if (::getaddrinfo(end.host.c_str(), end.port.c_str(), &hints, &found) != 0) return ServerLogin::Unknown;
    const std::unique_ptr<addrinfo, void (*)(addrinfo*)> addresses(found, freeaddrinfo);
    for (const addrinfo* a = found; a; a = a->ai_next) {
        Socket s{connectTo(*a, until)};
        if (s.fd < 0) continue;
        std::size_t sent = 0;
        while (sent < startup.size()) {
            const ssize_t n = ::send(s.fd, startup.data() + sent, startup.size() - sent, MSG_NOSIGNAL);
            if (n > 0) sent += static_cast<std::size_t>(n);
            else if (n < 0 && errno == EINTR) continue;
            else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waitFor(s.fd, POLLOUT, until)) continue;
            else break;
        }
        if (sent < startup.size()) continue;
        // 'R', its length and the code: nine bytes tell all the probe needs.
        unsigned char answer[9];
        const std::size_t got = receive(s.fd, answer, sizeof answer, until);
        if (got == 0) continue;
        if (got < sizeof answer || answer[0] != 'R') return ServerLogin::Other;
        // The rest of the request (the SASL mechanisms) is read too: a socket closed with data
        // unread is reset, which the server would log as an error.
        const std::uint32_t length = bigEndian(answer + 1);
        unsigned char rest[256];
        for (std::uint32_t left = length > 8 && length <= 65536 ? length - 8 : 0; left > 0;) {
            const std::size_t n = receive(s.fd, rest, std::min<std::size_t>(left, sizeof rest), until);
            if (n == 0) break;
            left -= static_cast<std::uint32_t>(n);
        }
        return length == 8 && bigEndian(answer + 5) == 3 ? ServerLogin::Cleartext : ServerLogin::Other;
    }
    return ServerLogin::Unknown;
}

bool has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// The host name in libpq's `... does not match host name "NAME"`.
std::string namedHost(const std::string& words)
{
    const std::string mark = "host name \"";
    const auto from = words.rfind(mark);
    if (from == std::string::npos) return {};
    const auto start = from + mark.size();
    const auto end = words.find('"', start);
    return end == std::string::npos ? std::string() : words.substr(start, end - start);
}

} // namespace

int libpqVersion() { return PQlibVersion(); }

LoginPlan planLogin(const std::string& address, int libpqVersion)
{
    LoginPlan plan;
    Options o;
    if (!read(address, o)) return plan;
    const bool recent = libpqVersion >= kLibpq16;
    const auto add = [&](const char* key, const char* value) {
        if (!o.given.count(key)) plan.added.emplace_back(key, value);
    };
    if (asksForTls(o["sslmode"])) add("channel_binding", "require");
    if (recent) {
        add("require_auth", "scram-sha-256");
        return plan;
    }
    if (asksForTls(o["sslmode"])) return plan;
    plan.endpoints = endpointsOf(o);
    plan.probe = !plan.endpoints.empty();
    plan.user = o["user"];
    plan.database = o["dbname"].empty() ? plan.user : o["dbname"];
    return plan;
}

ServerLogin askServerLogin(const LoginPlan& plan, Clock::time_point until, LoginEndpoint* answered)
{
    const std::string startup = startupMessage(plan.user, plan.database);
    for (const LoginEndpoint& end : plan.endpoints) {
        const ServerLogin answer = ask(end, startup, until);
        if (answer != ServerLogin::Unknown) {
            if (answered) *answered = end;
            return answer;
        }
        if (Clock::now() >= until) break;
    }
    return ServerLogin::Unknown;
}

std::string cleartextRefused(const LoginEndpoint& at)
{
    return "server at \"" + at.host + "\", port " + at.port +
           " requested a cleartext password; the password was not sent";
}

std::string refusalCause(const std::string& w)
{
    static const std::string kNotScram = "服务器要求的登录方式不是 SCRAM-SHA-256（pg_hba.conf 中的 password 明文密码或 md5），"
                                         "本程序不会把密码交给它；请把服务器的登录方式改为 scram-sha-256";
    if (has(w, "requested a cleartext password"))
        return "服务器要求以明文发送密码（pg_hba.conf 中的 password 方式），本程序不会这样送出密码；"
               "请把服务器的登录方式改为 scram-sha-256";
    if (has(w, "not supported by server's authentication request") || has(w, "authentication method requirement"))
        return kNotScram;
    if (has(w, "authenticated client without channel binding"))
        return "服务器未经 SCRAM-SHA-256 登录就让本程序进入（pg_hba.conf 中的 trust），无法确认它是医院的服务器";
    if (has(w, "did not offer an authentication method that supports channel binding") ||
        has(w, "channel binding required, but SSL not in use"))
        return "服务器的登录没有与 TLS 连接绑定（channel binding），无法确认它是医院的服务器";
    if (has(w, "certificate verify failed"))
        return "服务器的证书不可信：它不是由 sslrootcert 所指的 CA 签发的（或已过期、尚未生效）";
    if (has(w, "does not match host name")) {
        const std::string host = namedHost(w);
        return "服务器证书上的名字与连接的主机名" + (host.empty() ? std::string() : " " + host + " ") +
               "不符：证书的 subjectAltName 里没有这个名字";
    }
    if (has(w, "root certificate file"))
        return "找不到或无法读取 CA 证书文件（sslrootcert），无法验证服务器的证书";
    if (has(w, "server does not support SSL"))
        return "服务器不提供 TLS 加密连接，而 共享数据库 的 sslmode 要求 TLS";
    return {};
}

} // namespace ostrel
