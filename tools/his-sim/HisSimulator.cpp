// The simulator's core: connections, latency and faults, the request log and the route table
// that hands each path to its page family; the public interface of HisSimulator.
#include "SimulatorImpl.h"

#include "core/TextRoutines.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>

#ifndef OSTREL_HIS_SIM_DATA
// Used by defaultDataDir when the build defines no data folder; the constructor falls back to
// defaultDataDir only when it is given an empty dataDir.
#define OSTREL_HIS_SIM_DATA ""
#endif

namespace fs = std::filesystem;
using nlohmann::json;

namespace ostrel::sim {

// -------------------------------------------------------------------------------------------------
// LoggedRequest

std::string LoggedRequest::path() const { return target.substr(0, target.find('?')); }

// Returns the value of the first pair whose name matches exactly, with no URL decoding; for the
// target "/x?a=1&b", query("a") gives "1", while query("b") and query("c") both give empty text.
std::string LoggedRequest::query(std::string_view name) const
{
    const auto q = target.find('?');
    if (q == std::string::npos) return {};
    for (const std::string& pair : Split(target.substr(q + 1), "&")) {
        const auto eq = pair.find('=');
        if (pair.substr(0, eq) == name) return eq == std::string::npos ? std::string() : pair.substr(eq + 1);
    }
    return {};
}

// Names are compared case-insensitively and both sides are trimmed, so the line "content-length:
// 12" answers header("Content-Length") with "12"; the first matching line wins.
std::string LoggedRequest::header(std::string_view name) const
{
    const std::string wanted = ToLowerAscii(name);
    for (const std::string& line : headerLines) {
        const auto colon = line.find(':');
        if (colon != std::string::npos && ToLowerAscii(Trim(line.substr(0, colon))) == wanted)
            return Trim(line.substr(colon + 1));
    }
    return {};
}

namespace {

// Loops because send may write only part of the bytes; MSG_NOSIGNAL makes a closed peer return an
// error instead of raising SIGPIPE, and on any error the rest is silently dropped.
void sendAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

// The body cut right after the first byte of its last multi-byte character (GBK or UTF-8
// alike: a lead byte of 0x81 or more), or at half its length when it has none.
std::string cutInsideDoubleByte(const std::string& body)
{
    // Scans backwards for the first high byte of the last run of high bytes: for "ab\xC4\xE3",
    // 0xE3 follows a high byte and is passed over, 0xC4 follows 'b', so the result is "ab\xC4".
    for (std::size_t i = body.size(); i-- > 0;)
        if (static_cast<unsigned char>(body[i]) >= 0x81 && (i == 0 || static_cast<unsigned char>(body[i - 1]) < 0x80))
            return body.substr(0, i + 1);
    // With no such byte, a 10-byte ASCII body keeps its first 5 bytes.
    return body.substr(0, body.size() / 2);
}

} // namespace

// -------------------------------------------------------------------------------------------------
// Serving

bool HisSimulator::Impl::loadData()
{
    std::ifstream in(fs::path(dataDir) / "his.json");
    if (!in) return false;
    // Exceptions are off, so malformed JSON leaves a discarded value rather than throwing; start
    // refuses to serve while data is null or discarded.
    data = json::parse(in, nullptr, false);
    return !data.is_discarded();
}

void HisSimulator::Impl::acceptLoop()
{
    while (!stopping.load()) {
        pollfd fds[2] = {{listenFd, POLLIN, 0}, {wakePipe[0], POLLIN, 0}};
        // The 200 ms timeout lets the loop recheck stopping, and the wake pipe lets stop interrupt
        // the wait at once.
        if (poll(fds, 2, 200) <= 0) continue;
        // A byte on the wake pipe ends the loop before any pending connection is accepted.
        if (fds[1].revents) break;
        if (!(fds[0].revents & POLLIN)) continue;
        const int fd = accept(listenFd, nullptr, nullptr);
        if (fd < 0) continue;
        // The lock guards the connection list, which stop swaps out under the same mutex.
        std::lock_guard lock(mutex);
        // Finished connections are joined here, so a long demo run does not pile them up.
        std::erase_if(connections, [](Connection& c) {
            if (!c.done->load()) return false;
            c.thread.join();
            return true;
        });
        // Shared because the serving thread sets the flag after serveConnection returns, while the
        // list entry reads it here on later accepts.
        auto done = std::make_shared<std::atomic<bool>>(false);
        connections.push_back({std::thread([this, fd, done] {
                                   serveConnection(fd);
                                   done->store(true);
                               }),
                               done});
    }
}

// Each readMore waits up to 30 seconds for data, polling every 100 ms to notice stopping, and
// fails on a close, an error, a timeout or a stop.
bool HisSimulator::Impl::readRequest(int fd, LoggedRequest& req)
{
    std::string buffer;
    char chunk[8192];
    std::size_t headerEnd = std::string::npos;
    auto readMore = [&]() {
        pollfd p{fd, POLLIN, 0};
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!stopping.load() && std::chrono::steady_clock::now() < deadline) {
            if (poll(&p, 1, 100) > 0) {
                const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
                if (n <= 0) return false;
                buffer.append(chunk, static_cast<std::size_t>(n));
                return true;
            }
        }
        return false;
    };
    while ((headerEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
        // Headers larger than 1,048,576 bytes without a blank line end the request unanswered.
        if (buffer.size() > (1 << 20) || !readMore()) return false;
    }
    std::vector<std::string> lines = Split(buffer.substr(0, headerEnd), "\r\n");
    if (lines.empty()) return false;
    const std::vector<std::string> first = Split(lines[0], " ");
    // The request line must split into exactly method, target and version.
    if (first.size() != 3) return false;
    req.method = first[0];
    req.target = first[1];
    req.version = first[2];
    req.headerLines.assign(lines.begin() + 1, lines.end());
    std::size_t length = 0;
    const std::string declared = req.header("Content-Length");
    // Without a Content-Length header the body is empty.
    if (!declared.empty()) length = static_cast<std::size_t>(std::stoull(declared));
    const std::size_t bodyStart = headerEnd + 4;
    // With the header ending at offset 100 and a Content-Length of 20, the body starts at 104 and
    // reading continues until the buffer holds 124 bytes; bytes beyond that are ignored.
    while (buffer.size() < bodyStart + length)
        if (!readMore()) return false;
    req.body = buffer.substr(bodyStart, length);
    return true;
}

// Rules are tried in the order they were added; a positive count is used up one request at a time
// and then skipped, while a negative count never runs out.
Fault HisSimulator::Impl::takeFault(const std::string& path)
{
    std::lock_guard lock(mutex);
    for (auto& rule : faults) {
        if (rule.times == 0 || !StartsWith(path, rule.prefix)) continue;
        if (rule.times > 0) --rule.times;
        return rule.fault;
    }
    return Fault::None;
}

// Serves exactly one request per connection; the log entry and its notification come before
// latency and faults, so waitForRequests sees requests that are still being delayed.
void HisSimulator::Impl::serveConnection(int fd)
{
    LoggedRequest req;
    if (readRequest(fd, req)) {
        {
            std::lock_guard lock(mutex);
            log.push_back(req);
        }
        changed.notify_all();
        int latency = 0;
        {
            std::lock_guard lock(mutex);
            latency = latencyMs;
        }
        if (latency > 0) {
            // Waiting on the condition variable with the stopping predicate lets stop cut the
            // latency short.
            std::unique_lock lock(mutex);
            changed.wait_for(lock, std::chrono::milliseconds(latency), [this] { return stopping.load(); });
        }
        // Faults match against the path without its query.
        const Fault fault = takeFault(req.path());
        if (fault == Fault::Stall) {
            std::unique_lock lock(mutex);
            changed.wait_for(lock, std::chrono::milliseconds(stallMs), [this] { return stopping.load(); });
        }
        if (fault == Fault::Garbage) {
            // The trailing NUL of the literal is dropped by sizeof minus one.
            static const char garbage[] = "\x01\x02 not http \xff\xfe\r\n\r\n";
            sendAll(fd, std::string_view(garbage, sizeof garbage - 1));
        } else if (fault != Fault::DropConnection && !stopping.load()) {
            Response res;
            if (fault == Fault::ErrorStatus) {
                res.status = 500;
                res.reason = "Internal Server Error";
                res.body = "<html><body>500</body></html>";
            } else {
                res = route(req);
                if (fault == Fault::MissingCookie) {
                    // MissingCookie keeps the routed answer but strips every Set-Cookie header
                    // from it.
                    std::erase_if(res.headers, [](const std::string& h) { return StartsWith(h, "Set-Cookie:"); });
                }
            }
            // The cut happens before Content-Length is computed, so the declared length matches
            // the shortened body.
            if (fault == Fault::TruncatedGbk) res.body = cutInsideDoubleByte(res.body);
            std::string out = "HTTP/1.1 " + std::to_string(res.status) + " " + res.reason + "\r\n";
            out += "Server: his-sim\r\nContent-Type: " + res.contentType + "\r\n";
            for (const std::string& h : res.headers) out += h + "\r\n";
            // Content-Length always states the full body, so DropMidAnswer sends half of what is
            // announced and the client sees a short read.
            out += "Content-Length: " + std::to_string(res.body.size()) + "\r\nConnection: close\r\n\r\n";
            // HEAD requests get the headers alone, with the full body's length.
            if (req.method != "HEAD") out += fault == Fault::DropMidAnswer ? res.body.substr(0, res.body.size() / 2) : res.body;
            sendAll(fd, out);
        }
    }
    shutdown(fd, SHUT_RDWR);
    close(fd);
}

// -------------------------------------------------------------------------------------------------
// Routes: which family answers which path

Response HisSimulator::Impl::route(const LoggedRequest& r)
{
    // The first matching route wins; "/tovk/" is stripped and the rest is handed to serveFile, and
    // the login path answers only POST.
    const std::string path = r.path();
    if (StartsWith(path, "/tovk/")) return serveFile(path.substr(6));
    if (path == "/chss/j_unieap_security_check.do" && r.method == "POST") return login(r);
    if (path == "/chss/si/childmenu.do") return unitPage(r);
    if (path == "/chss/si/pages/ips/patientinfo/patientinfo.jsp") {
        // This one menuid on the patient information page is answered by the doctor page instead.
        if (r.query("menuid") == "1348448167497") return doctorPage(r);
        return patientInfoPage(r);
    }
    if (path == "/chss/si/pages/ips/patientbill/patientbill.jsp") return patientBillPage(r);
    if (path == "/chss/SiBusinessDelegateAction.do") return business(r);
    if (path == "/chss/Report-ResultAction.do") return incomeReport(r);
    return notFound();
}

// -------------------------------------------------------------------------------------------------
// HisSimulator

HisSimulator::HisSimulator(std::string dataDir) : m_impl(std::make_unique<Impl>())
{
    // The result of loadData is not checked here; start refuses to run when the data failed to
    // load.
    m_impl->dataDir = dataDir.empty() ? defaultDataDir() : std::move(dataDir);
    m_impl->loadData();
}

// Stopping in the destructor joins the accept and connection threads, which capture this.
HisSimulator::~HisSimulator() { stop(); }

std::string HisSimulator::defaultDataDir() { return OSTREL_HIS_SIM_DATA; }

bool HisSimulator::start(const std::string& address, int port)
{
    // Refuses a second start while running.
    if (m_running.load()) return false;
    if (m_impl->data.is_null() || m_impl->data.is_discarded()) return false;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    // Loopback only: the simulator never listens anywhere else.
    if (inet_pton(AF_INET, address.c_str(), &sa.sin_addr) != 1 || (ntohl(sa.sin_addr.s_addr) >> 24) != 127) return false;
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const int one = 1;
    // Lets a new bind reuse an address still held by a closed socket.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || listen(fd, 64) != 0) {
        close(fd);
        return false;
    }
    // A fresh wake pipe is made on each start; stop closes both ends.
    if (pipe(m_impl->wakePipe) != 0) {
        close(fd);
        return false;
    }
    m_impl->listenFd = fd;
    m_impl->stopping = false;
    m_address = address;
    m_port = port;
    m_running = true;
    m_impl->acceptThread = std::thread([this] { m_impl->acceptLoop(); });
    return true;
}

// Tries up to 50 random addresses 127.a.b.c, each octet from 1 to 254, all on the same port, and
// returns false when every attempt fails to bind.
bool HisSimulator::startOnFreeAddress(int port)
{
    std::mt19937 gen{std::random_device{}()};
    std::uniform_int_distribution<int> octet(1, 254);
    for (int attempt = 0; attempt < 50; ++attempt) {
        const std::string address = "127." + std::to_string(octet(gen)) + "." + std::to_string(octet(gen)) + "." +
                                    std::to_string(octet(gen));
        if (start(address, port)) return true;
    }
    return false;
}

void HisSimulator::stop()
{
    // The exchange lets only the first stop after a start do the work; later calls return at once.
    if (!m_running.exchange(false)) return;
    m_impl->stopping = true;
    // Wakes connections waiting out latency or a stall so they finish quickly.
    m_impl->changed.notify_all();
    const char byte = 1;
    (void)!write(m_impl->wakePipe[1], &byte, 1);
    if (m_impl->acceptThread.joinable()) m_impl->acceptThread.join();
    // Connections are swapped out under the lock but joined outside it, since their threads take
    // the same mutex; the accept thread is already joined, so no new ones appear.
    std::vector<Impl::Connection> connections;
    {
        std::lock_guard lock(m_impl->mutex);
        connections.swap(m_impl->connections);
    }
    for (auto& c : connections) c.thread.join();
    close(m_impl->listenFd);
    close(m_impl->wakePipe[0]);
    close(m_impl->wakePipe[1]);
    m_impl->listenFd = m_impl->wakePipe[0] = m_impl->wakePipe[1] = -1;
}

std::string HisSimulator::base() const { return "http://" + m_address + ":" + std::to_string(m_port); }

// Read afresh for each request, so it applies to requests read after the call.
void HisSimulator::setLatency(int milliseconds)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->latencyMs = milliseconds;
}

// New rules go to the end, so earlier rules on a matching prefix take precedence until used up.
void HisSimulator::setFault(Fault fault, std::string pathPrefix, int times)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->faults.push_back({fault, std::move(pathPrefix), times});
}

void HisSimulator::setStallTime(int milliseconds)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->stallMs = milliseconds;
}

void HisSimulator::clearFaults()
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->faults.clear();
}

void HisSimulator::setExtraFolder(std::string folder)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->extraFolder = std::move(folder);
}

void HisSimulator::setWard(std::vector<WardPatient> ward)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->ward = std::move(ward);
    // Clearing the cached rows makes the next in-ward query rebuild them from the new ward.
    m_impl->wardRows = nullptr;
}

void HisSimulator::setOrgPage(OrgPage page)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->orgPage = page;
}

std::vector<LoggedRequest> HisSimulator::requests() const
{
    std::lock_guard lock(m_impl->mutex);
    // Returns a copy taken under the lock, so callers may read it while requests keep arriving.
    return m_impl->log;
}

void HisSimulator::clearLog()
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->log.clear();
}

bool HisSimulator::waitForRequests(std::size_t count, int timeoutMs) const
{
    std::unique_lock lock(m_impl->mutex);
    // True as soon as the log since the last clearLog holds count entries, false on timeout;
    // serveConnection notifies after each logged request.
    return m_impl->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                    [&] { return m_impl->log.size() >= count; });
}

// The loaded data's organisationCode, or empty text when the key is absent.
std::string HisSimulator::organisationCode() const { return m_impl->data.value("organisationCode", ""); }

} // namespace ostrel::sim
