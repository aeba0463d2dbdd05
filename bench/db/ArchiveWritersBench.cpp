// Many workstations writing at once: 20 workstation clients, each a process of its own with its
// own run folder (data.ini, local archive keyed with its own key, sent marks) and its own
// connection, logged in as a workstation role, each keeping 50 records with a 60 KB .doc and a
// 40 KB PDF through the record writer's archive (openRecordArchive, add, the sending thread).  The
// clients open their archives and connect first, then all write at once, a record every half second
// each (the warm office writes a pair of records in about 1.5 s, so no workstation writes faster;
// --pause-ms 0 writes as fast as the archive keeps, a burst the server can only queue).
// Whole-process timing: records per second, and for every record the time from "written" (kept in
// the workstation's archive: add() returned) to "on the server" (the insert came back), as p50, p95,
// p99 and the longest.  Then the same again with two clients killed (SIGKILL) while a record of
// theirs waits to be sent, and restarted on their run folders.  Each run checks on the server that
// exactly 1,000 records are there, each once, and that the chain verifies; a check that fails ends
// the program with status 1.  Target: none lost or doubled; p95 <= 200 ms on loopback.
// The run folders are in memory (/dev/shm) where there is one: a workstation syncs its files to its
// own disk, not to the server's (--folders DIR puts them elsewhere, on the server's disk, say).
// The cluster: OSTREL_TEST_PG_URI's when set (scripts/start-postgres), else a private one.
//
//   bench_archive_writers [--clients N] [--records N] [--pause-ms N] [--folders DIR]
#include "core/InstallSettings.h"
#include "core/Settings.h"
#include "core/LocalRecordArchive.h"
#include "core/SettingsFile.h"
#include "db/ArchiveChain.h"
#include "db/Schema.h"
#include "db/SharedRecordArchive.h"

#include "BenchCluster.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

using namespace ostrel;
namespace fs = std::filesystem;

namespace {

constexpr int kKillAfterKept = 25;   // a killed client dies when it has kept this many records
constexpr std::size_t kDocumentBytes = 60 * 1024;
constexpr std::size_t kPdfBytes = 40 * 1024;

std::int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The inpatient number of a client's n-th record: it names both, so the server's rows can be told apart.
std::string numberOf(int client, int n) { return std::to_string(1000000 + client * 1000 + n); }

std::string localTime()
{
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
    return text;
}

// Bytes of the given size that differ from record to record (so every file has its own hash),
// beginning as the format does.
std::string fileBytes(const std::string& head, std::size_t size, std::uint32_t seed)
{
    std::string bytes = head;
    std::mt19937 random(seed);
    while (bytes.size() < size) bytes += static_cast<char>(random() & 0xff);
    return bytes;
}

// --- one workstation ----------------------------------------------------------------------------

// Writes one event line to stdout ("W|K|S number ns"): written, kept, on the server.
void event(char kind, const std::string& number)
{
    const std::string line = std::string(1, kind) + " " + number + " " + std::to_string(nowNs()) + "\n";
    // One write of a short line to a pipe is not interleaved with another's.
    [[maybe_unused]] const ssize_t w = ::write(STDOUT_FILENO, line.data(), line.size());
}

// `together`: the client gets ready (its archive open, its connection made), says so with a line
// "R", and waits for a byte on stdin before it writes, so that every client writes at once.
int clientMain(const std::string& run, int client, int records, int pauseMs, bool together)
{
    const SettingsFile settings(run + "/data.ini");
    auto archive = openRecordArchive(run, settings, false);
    auto* shared = dynamic_cast<SharedRecordArchive*>(archive.get());
    if (!shared) {
        std::fprintf(stderr, "client %d: no shared archive in %s\n", client, run.c_str());
        return 2;
    }
    shared->watchTaken([](const ArchivedRecord& r) { event('S', r.inpatientNumber); });
    // As the record writer does when it opens: what waited from before goes now.
    shared->watchOutbox([](const OutboxState&) {});
    int done = 0;
    if (!together) {
        // A restarted client goes on after the records it kept before.
        LocalRecordArchive kept(run, settings.read(setting::RecordTablePassword));
        if (!kept.open(true)) return 2;
        done = static_cast<int>(kept.size());
    } else {
        shared->waitForSending(std::chrono::minutes(1));
        if (!shared->online()) {
            std::fprintf(stderr, "client %d: the server does not answer\n", client);
            return 2;
        }
        event('R', "-");
        char go = 0;
        if (::read(STDIN_FILENO, &go, 1) != 1) return 2;
    }
    for (int n = done + 1; n <= records; ++n) {
        // What the office has just written into the run folder.
        const std::string doc = run + "/入院记录.doc", pdf = run + "/入院记录.pdf";
        const auto seed = static_cast<std::uint32_t>(client * 100000 + n);
        if (!replaceFile(doc, fileBytes("\xD0\xCF\x11\xE0", kDocumentBytes, seed)) ||
            !replaceFile(pdf, fileBytes("%PDF-1.6\n", kPdfBytes, ~seed)))
            return 2;
        const std::string number = numberOf(client, n);
        event('W', number);
        if (!archive->add({number, "病人" + number.substr(3), n % 2 ? "入院记录" : "出院记录", localTime(), "医生",
                           doc, pdf})) {
            std::fprintf(stderr, "client %d: record %d not kept\n", client, n);
            return 2;
        }
        event('K', number);
        if (pauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    }
    // Ends when the server holds everything this workstation kept.
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (shared->waiting() > 0 && std::chrono::steady_clock::now() < until) shared->waitForSending(std::chrono::seconds(5));
    const int left = shared->waiting();
    if (left > 0) std::fprintf(stderr, "client %d: %d records still wait\n", client, left);
    shared->watchTaken({});
    return left == 0 ? 0 : 3;
}

// --- the coordinator ------------------------------------------------------------------------------

struct Options {
    int clients = 20;
    int records = 50;
    int pauseMs = 500;
    fs::path folders;
};

struct Client {
    int index = 0;
    std::string run;
    pid_t pid = -1;
    int out = -1;            // the read end of its stdout
    int in = -1;             // the write end of its stdin
    bool ready = false;      // said "R"
    std::string pending;     // a line not complete yet
    int life = 0;            // 0: the first process, 1: restarted after a kill
    bool killAt = false;     // to be killed when it has kept kKillAfterKept records
    int status = -1;
};

struct Times {
    std::int64_t written = 0, kept = 0, taken = 0;
    int keptLife = -1, takenLife = -1;
};

// Starts the client's process; `together`: it waits for a byte on its stdin (c.in) before writing.
bool spawnClient(Client& c, const Options& o, bool together)
{
    int out[2], in[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return false;
    if (::pipe2(in, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    const std::string index = std::to_string(c.index), records = std::to_string(o.records),
                      pause = std::to_string(o.pauseMs), wait = together ? "1" : "0";
    std::vector<char*> args = {const_cast<char*>("bench_archive_writers"), const_cast<char*>("--client"),
                               const_cast<char*>(c.run.c_str()),         const_cast<char*>(index.c_str()),
                               const_cast<char*>(records.c_str()),       const_cast<char*>(pause.c_str()),
                               const_cast<char*>(wait.c_str()),          nullptr};
    const int spawned = ::posix_spawn(&c.pid, "/proc/self/exe", &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(in[0]);
    if (spawned != 0) {
        ::close(out[0]);
        ::close(in[1]);
        return false;
    }
    if (c.in >= 0) ::close(c.in);
    c.out = out[0];
    c.in = in[1];
    return true;
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t at = static_cast<std::size_t>(std::ceil(p / 100.0 * static_cast<double>(values.size()))) - 1;
    return values[std::min(at, values.size() - 1)];
}

// A login role of the workstation group, for the run; dropped at the end.
struct WorkstationRole {
    std::string adminUri, password, name = "bench_ward_" + std::to_string(::getpid());
    bool ok = false;
    WorkstationRole(std::string uri, std::string pw) : adminUri(std::move(uri)), password(std::move(pw))
    {
        PgConnection admin;
        ok = admin.connect(adminUri, password) &&
             admin.exec("CREATE ROLE " + name + " LOGIN IN ROLE ostrel_workstation PASSWORD '" + password + "'").ok();
    }
    ~WorkstationRole()
    {
        PgConnection admin;
        if (admin.connect(adminUri, password)) admin.exec("DROP ROLE IF EXISTS " + name);
    }
};

std::string uriAs(const std::string& uri, const std::string& user)
{
    const auto scheme = uri.find("://");
    return uri.substr(0, scheme + 3) + user + uri.substr(uri.find('@', scheme + 3));
}

// One run: a fresh database, fresh run folders, every client started; those in `killed` die once
// and start again.  Prints its figures; false when a check fails.
bool runOnce(const bench::BenchCluster& cluster, const Options& o, const std::set<int>& killed, const fs::path& base)
{
    const std::string title =
        killed.empty() ? "all at once" : std::to_string(killed.size()) + " clients killed while sending, and restarted";
    test::TestDatabase database(cluster.uri(), cluster.password());
    if (!database.ready()) {
        std::printf("FAILED: no database: %s\n", database.error().c_str());
        return false;
    }
    {
        PgConnection owner;
        if (!owner.connect(database.uri(), database.password()) || !bringSchemaUpToDate(owner).ok) {
            std::printf("FAILED: the schema could not be applied\n");
            return false;
        }
    }
    WorkstationRole role(database.uri(), database.password());
    if (!role.ok) {
        std::printf("FAILED: no workstation role\n");
        return false;
    }
    std::vector<Client> clients(static_cast<std::size_t>(o.clients));
    for (int i = 0; i < o.clients; ++i) {
        Client& c = clients[static_cast<std::size_t>(i)];
        c.index = i + 1;
        c.run = (base / ("ws" + std::to_string(c.index))).string();
        c.killAt = killed.count(c.index) > 0;
        fs::create_directories(c.run);
        const SettingsFile settings(c.run + "/data.ini");
        settings.write(setting::SharedDatabase, uriAs(database.uri(), role.name));
        settings.write(setting::SharedDatabasePassword, database.password());
        settings.write(setting::RecordTablePassword, "ward-key-" + std::to_string(c.index));
    }

    std::map<std::string, Times> times;
    std::vector<std::string> killNotes;
    std::map<int, int> keptCount, takenCount;
    // Takes the complete lines a client has written; true when it is due to be killed now.
    auto take = [&](Client& c) {
        bool due = false;
        for (std::size_t nl; (nl = c.pending.find('\n')) != std::string::npos;) {
            std::istringstream line(c.pending.substr(0, nl));
            c.pending.erase(0, nl + 1);
            char kind = 0;
            std::string number;
            std::int64_t at = 0;
            if (!(line >> kind >> number >> at)) continue;
            if (kind == 'R') {
                c.ready = true;
                continue;
            }
            Times& t = times[number];
            if (kind == 'W') t.written = at;
            if (kind == 'K') {
                t.kept = at;
                t.keptLife = c.life;
                ++keptCount[c.index];
            }
            if (kind == 'S' && t.takenLife < 0) {
                t.taken = at;
                t.takenLife = c.life;
                ++takenCount[c.index];
            }
            // Killed while the server has not taken everything it kept: in the middle of sending.
            if (c.killAt && keptCount[c.index] >= kKillAfterKept && takenCount[c.index] < keptCount[c.index]) due = true;
        }
        return due;
    };
    for (Client& c : clients)
        if (!spawnClient(c, o, true)) {
            std::printf("FAILED: client %d could not be started\n", c.index);
            return false;
        }
    bool started = false;
    auto running = [&] {
        return std::any_of(clients.begin(), clients.end(), [](const Client& c) { return c.out >= 0; });
    };
    char buffer[4096];
    while (running()) {
        // Every workstation open and connected: all write at once from here.
        if (!started && std::all_of(clients.begin(), clients.end(), [](const Client& c) { return c.ready; })) {
            started = true;
            for (Client& c : clients) {
                [[maybe_unused]] const ssize_t w = ::write(c.in, "g", 1);
            }
        }
        std::vector<pollfd> fds;
        std::vector<Client*> of;
        for (Client& c : clients)
            if (c.out >= 0) {
                fds.push_back({c.out, POLLIN, 0});
                of.push_back(&c);
            }
        if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) break;
        for (std::size_t k = 0; k < fds.size(); ++k) {
            if (!(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            Client& c = *of[k];
            const ssize_t got = ::read(c.out, buffer, sizeof buffer);
            if (got <= 0) {
                ::close(c.out);
                ::close(c.in);
                c.out = c.in = -1;
                c.ready = true;   // a client that ended before it was ready holds the others back no longer
                ::waitpid(c.pid, &c.status, 0);
                continue;
            }
            c.pending.append(buffer, static_cast<std::size_t>(got));
            if (!take(c)) continue;
            ::kill(c.pid, SIGKILL);
            ::waitpid(c.pid, nullptr, 0);
            c.killAt = false;
            // What the process wrote before it died is still in the pipe.
            for (ssize_t n; (n = ::read(c.out, buffer, sizeof buffer)) > 0;) c.pending.append(buffer, static_cast<std::size_t>(n));
            take(c);
            killNotes.push_back("client " + std::to_string(c.index) + " killed with " +
                                std::to_string(keptCount[c.index]) + " records kept, " +
                                std::to_string(takenCount[c.index]) + " of them on the server");
            ::close(c.out);
            c.out = -1;
            c.pending.clear();
            c.life = 1;
            if (!spawnClient(c, o, false)) {
                std::printf("FAILED: client %d could not be started again\n", c.index);
                return false;
            }
        }
    }

    bool ok = true;
    auto fail = [&](const std::string& what) {
        std::printf("FAILED: %s\n", what.c_str());
        ok = false;
    };
    for (const Client& c : clients)
        if (!WIFEXITED(c.status) || WEXITSTATUS(c.status) != 0)
            fail("client " + std::to_string(c.index) + " ended with status " + std::to_string(c.status));

    // The server: exactly the records kept, each once, and a chain that verifies.
    PgConnection db;
    if (!db.connect(database.uri(), database.password())) {
        fail("no connection for the checks");
        return false;
    }
    const PgResult rows = db.exec("SELECT \"住院号\", count(*) FROM records GROUP BY \"住院号\"");
    std::set<std::string> expected, found;
    for (int c = 1; c <= o.clients; ++c)
        for (int n = 1; n <= o.records; ++n) expected.insert(numberOf(c, n));
    std::int64_t total = 0;
    for (int i = 0; i < rows.rows(); ++i) {
        total += rows.number(i, 1);
        found.insert(rows.text(i, 0));
        if (rows.number(i, 1) != 1) fail("record " + rows.text(i, 0) + " is on the server " + rows.text(i, 1) + " times");
    }
    if (!rows.ok()) fail("the records could not be read: " + rows.error());
    if (total != static_cast<std::int64_t>(expected.size()))
        fail(std::to_string(total) + " records on the server, not " + std::to_string(expected.size()));
    std::vector<std::string> lost;
    std::set_difference(expected.begin(), expected.end(), found.begin(), found.end(), std::back_inserter(lost));
    if (!lost.empty()) fail(std::to_string(lost.size()) + " records lost, the first " + lost.front());
    const ChainCheck chain = verifyArchiveChain(db, std::nullopt);
    if (!chain.ok() || chain.records != static_cast<int>(expected.size()))
        fail("the chain does not verify: " + chainReport(chain));

    // The figures, from the records kept and sent by the same process.
    std::vector<double> waits, keeps;
    int carried = 0;
    std::int64_t first = 0, last = 0;
    for (const auto& [number, t] : times) {
        if (t.written > 0 && (first == 0 || t.written < first)) first = t.written;
        last = std::max(last, t.taken);
        if (t.keptLife >= 0 && t.written > 0) keeps.push_back(static_cast<double>(t.kept - t.written) / 1e6);
        if (t.keptLife >= 0 && t.takenLife == t.keptLife) waits.push_back(static_cast<double>(t.taken - t.kept) / 1e6);
        else ++carried;
    }
    const double seconds = static_cast<double>(last - first) / 1e9;
    std::printf("\n%s: %d clients x %d records (%zu KB .doc + %zu KB PDF), pause %d ms\n", title.c_str(), o.clients,
                o.records, kDocumentBytes / 1024, kPdfBytes / 1024, o.pauseMs);
    std::printf("  on the server: %lld records, %zu numbers, chain %s (%d records)\n", static_cast<long long>(total),
                found.size(), chain.ok() ? "verifies" : "BROKEN", chain.records);
    std::printf("  %.1f s from the first record written to the last on the server: %.1f records/s\n", seconds,
                static_cast<double>(total) / seconds);
    std::printf("  kept in the workstation's archive (add): p50 %.1f ms, p95 %.1f ms, p99 %.1f ms, max %.1f ms\n",
                percentile(keeps, 50), percentile(keeps, 95), percentile(keeps, 99), percentile(keeps, 100));
    std::printf("  kept -> on the server (%zu records): p50 %.1f ms, p95 %.1f ms, p99 %.1f ms, max %.1f ms\n",
                waits.size(), percentile(waits, 50), percentile(waits, 95), percentile(waits, 99),
                percentile(waits, 100));
    for (const std::string& note : killNotes) std::printf("  %s\n", note.c_str());
    if (carried > 0) std::printf("  %d records kept by a killed process reached the server from its restart\n", carried);
    if (!killed.empty() && killNotes.size() != killed.size()) fail("not every client to kill was killed");
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 7 && std::string(argv[1]) == "--client")
        return clientMain(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]), argv[6][0] == '1');
    Options o;
    std::error_code ec;
    o.folders = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        const int value = std::atoi(argv[i + 1]);
        if (key == "--clients") o.clients = std::clamp(value, 1, 63);
        else if (key == "--records") o.records = std::clamp(value, kKillAfterKept + 1, 999);
        else if (key == "--pause-ms") o.pauseMs = std::max(0, value);
        else if (key == "--folders") o.folders = argv[i + 1];
    }
    // A client that ended early closes its stdin; writing to it must not end this program.
    ::signal(SIGPIPE, SIG_IGN);
    bench::BenchCluster cluster;
    if (!cluster.ready()) {
        std::printf("FAILED: no PostgreSQL cluster\n");
        return 1;
    }
    const fs::path base = o.folders / ("ostrel-writers-" + std::to_string(::getpid()));
    std::printf("run folders under %s\n", o.folders.c_str());
    bool ok = runOnce(cluster, o, {}, base / "together");
    ok = runOnce(cluster, o, {std::min(3, o.clients), std::min(11, o.clients)}, base / "killed") && ok;
    fs::remove_all(base, ec);
    std::printf("\n%s\n", ok ? "every check passed" : "FAILED");
    return ok ? 0 : 1;
}
