#include "db/PgConnection.h"

#include "db/LoginGuard.h"

#include <libpq-fe.h>

#include <locale.h>
#include <unistd.h>

#include <cerrno>
#include <poll.h>
#include <system_error>
#include <thread>

namespace ostrel {
namespace {

using Clock = std::chrono::steady_clock;

// How long data sent may stay unacknowledged before the kernel drops the connection (a host that
// vanished; a paused server still acknowledges, which only the deadline catches).
constexpr const char* kTcpUserTimeoutMs = "10000";

enum class Wait { Ready, TimedOut, Failed };

// Waits until `socket` is ready for `events` (or in error: libpq then finds out what happened) or
// `until` has passed.
Wait waitFor(int socket, short events, Clock::time_point until)
{
    if (socket < 0) return Wait::Failed;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0) return Wait::TimedOut;
        pollfd watched{socket, events, 0};
        const int ready = ::poll(&watched, 1, static_cast<int>(left));
        if (ready > 0) return Wait::Ready;
        if (ready < 0 && errno != EINTR) return Wait::Failed;
    }
}

std::string span(std::chrono::milliseconds time)
{
    if (time.count() % 1000 == 0) return std::to_string(time.count() / 1000) + " s";
    return std::to_string(time.count()) + " ms";
}

std::string noAnswer(std::chrono::milliseconds time)
{
    return "timeout: the server did not answer within " + span(time);
}

// Asks the server to stop what it runs for `conn`.  libpq's cancel connects anew and waits until
// the server has read the request, which a paused server never does; so it is sent from a thread
// of its own, which holds only the request and ends when the server reads it or TCP gives up.
void cancelApart(PGconn* conn)
{
    PGcancel* cancel = PQgetCancel(conn);
    if (!cancel) return;
    try {
        std::thread([cancel] {
            char error[256];
            PQcancel(cancel, error, sizeof error);
            PQfreeCancel(cancel);
        }).detach();
    } catch (const std::system_error&) {
        PQfreeCancel(cancel);
    }
}

std::string oneLine(const char* message)
{
    std::string s = message ? message : "";
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    for (char& c : s)
        if (c == '\n') c = ' ';
    return s;
}

void quiet(void*, const PGresult*) {}

// libpq words its failures in the language of the thread's locale.  While connecting it speaks
// English on this thread, so that the causes the program names in its own words are recognised
// whatever the workstation's language; the words kept beside them are then libpq's English ones.
class LibraryInEnglish {
public:
    LibraryInEnglish()
    {
        const locale_t base = ::duplocale(::uselocale(locale_t(nullptr)));
        if (!base) return;
        m_english = ::newlocale(LC_MESSAGES_MASK, "C", base);
        if (!m_english) {
            ::freelocale(base);
            return;
        }
        m_previous = ::uselocale(m_english);
    }
    ~LibraryInEnglish()
    {
        if (!m_english) return;
        ::uselocale(m_previous);
        ::freelocale(m_english);
    }
    LibraryInEnglish(const LibraryInEnglish&) = delete;
    LibraryInEnglish& operator=(const LibraryInEnglish&) = delete;

private:
    locale_t m_english = nullptr;
    locale_t m_previous = nullptr;
};

} // namespace

int PgResult::rows() const { return m_result ? PQntuples(m_result.get()) : 0; }
int PgResult::columns() const { return m_result ? PQnfields(m_result.get()) : 0; }

bool PgResult::isNull(int row, int column) const
{
    if (row < 0 || row >= rows() || column < 0 || column >= columns()) return true;
    return PQgetisnull(m_result.get(), row, column) != 0;
}

std::string PgResult::text(int row, int column) const
{
    if (isNull(row, column)) return {};
    return {PQgetvalue(m_result.get(), row, column),
            static_cast<std::size_t>(PQgetlength(m_result.get(), row, column))};
}

std::int64_t PgResult::number(int row, int column) const
{
    const std::string t = text(row, column);
    if (t.empty()) return 0;
    try {
        return std::stoll(t);
    } catch (...) {
        return 0;
    }
}

std::string PgResult::bytes(int row, int column) const
{
    if (isNull(row, column)) return {};
    std::size_t length = 0;
    unsigned char* raw =
        PQunescapeBytea(reinterpret_cast<const unsigned char*>(PQgetvalue(m_result.get(), row, column)), &length);
    if (!raw) return {};
    std::string out(reinterpret_cast<const char*>(raw), length);
    PQfreemem(raw);
    return out;
}

int PgResult::affected() const
{
    if (!m_result) return 0;
    const char* n = PQcmdTuples(m_result.get());
    return n && *n ? std::atoi(n) : 0;
}

std::string workstationName()
{
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0 || !host[0]) return "ostrel";
    std::string name = "ostrel@";
    for (const char* c = host; *c && name.size() < 63; ++c) name += (*c > ' ' && *c < 0x7f) ? *c : '_';
    return name;
}

PgConnection::PgConnection() = default;
PgConnection::~PgConnection() { close(); }

bool PgConnection::connect(const std::string& uri, const std::string& password, int timeoutSeconds)
{
    close();
    m_uri = uri;
    m_password = password;
    m_refusal.clear();
    m_connectSeconds = timeoutSeconds < 1 ? 1 : timeoutSeconds;
    const auto until = Clock::now() + std::chrono::seconds(m_connectSeconds);
    const LibraryInEnglish english;
    const LoginPlan plan = planLogin(m_uri, libpqVersion());
    // libpq 15 without TLS would answer a cleartext request with the password: ask first.
    LoginEndpoint asked;
    if (plan.probe && askServerLogin(plan, until, &asked) == ServerLogin::Cleartext) {
        m_error = cleartextRefused(asked);
        m_refusal = refusalCause(m_error);
        return false;
    }
    // The URI is expanded in place of "dbname"; the keywords after it win over what it says.
    std::vector<const char*> keys{"dbname",           "application_name",    "client_encoding",  "keepalives",
                                  "keepalives_idle",  "keepalives_interval", "keepalives_count", "tcp_user_timeout"};
    // The server records the workstation by this name beside the client's address.
    const std::string application = workstationName();
    std::vector<const char*> values{m_uri.c_str(), application.c_str(), "UTF8", "1", "10", "5", "3", kTcpUserTimeoutMs};
    // Only what the URI does not set itself.
    for (const auto& [key, value] : plan.added) {
        keys.push_back(key.c_str());
        values.push_back(value.c_str());
    }
    if (!m_password.empty()) {
        keys.push_back("password");
        values.push_back(m_password.c_str());
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    // A host name is looked up before the first poll, the one wait that the deadline does not bound.
    m_conn = PQconnectStartParams(keys.data(), values.data(), 1);
    if (!m_conn) {
        m_error = "out of memory";
        return false;
    }
    PQsetNoticeReceiver(m_conn, quiet, nullptr);
    return finishConnecting(until);
}

bool PgConnection::finishConnecting(Clock::time_point until)
{
    // Before the first poll the library wants to write.
    PostgresPollingStatusType step = PGRES_POLLING_WRITING;
    while (PQstatus(m_conn) != CONNECTION_BAD && step != PGRES_POLLING_FAILED) {
        if (step == PGRES_POLLING_OK) {
            // Sending never waits for the socket either; run() waits with the deadline.
            if (PQsetnonblocking(m_conn, 1) != 0) break;
            m_error.clear();
            return true;
        }
        const Wait wait = waitFor(PQsocket(m_conn), step == PGRES_POLLING_READING ? POLLIN : POLLOUT, until);
        if (wait == Wait::TimedOut) {
            close();
            m_error = noAnswer(std::chrono::seconds(m_connectSeconds));
            return false;
        }
        if (wait == Wait::Failed) break;
        step = PQconnectPoll(m_conn);
    }
    m_error = oneLine(PQerrorMessage(m_conn));
    if (m_error.empty()) m_error = "could not connect to the server";
    m_refusal = refusalCause(m_error);
    close();
    return false;
}

std::string PgConnection::failureText() const
{
    return m_refusal.empty() ? m_error : m_refusal + "（" + m_error + "）";
}

bool PgConnection::reconnect()
{
    if (m_uri.empty()) return false;
    const std::string uri = m_uri;
    const std::string password = m_password;
    return connect(uri, password, m_connectSeconds);
}

void PgConnection::close()
{
    if (m_conn) PQfinish(m_conn);
    m_conn = nullptr;
}

bool PgConnection::connected() const { return m_conn && PQstatus(m_conn) == CONNECTION_OK; }

PgResult PgConnection::take(PGresult* raw)
{
    PgResult r;
    r.m_result = std::shared_ptr<PGresult>(raw, [](PGresult* p) { PQclear(p); });
    const ExecStatusType status = raw ? PQresultStatus(raw) : PGRES_FATAL_ERROR;
    r.m_ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    if (!r.m_ok) {
        r.m_error = oneLine(raw ? PQresultErrorMessage(raw) : PQerrorMessage(m_conn));
        if (r.m_error.empty()) r.m_error = oneLine(PQerrorMessage(m_conn));
        const char* state = raw ? PQresultErrorField(raw, PG_DIAG_SQLSTATE) : nullptr;
        r.m_state = state ? state : "";
        r.m_lost = PQstatus(m_conn) != CONNECTION_OK;
        m_error = r.m_error;
    }
    return r;
}

PgResult PgConnection::giveUp()
{
    cancelApart(m_conn);
    close();
    PgResult r;
    r.m_error = noAnswer(m_deadline);
    r.m_lost = true;
    r.m_timedOut = true;
    m_error = r.m_error;
    return r;
}

PgResult PgConnection::lost()
{
    PgResult r;
    r.m_error = oneLine(PQerrorMessage(m_conn));
    if (r.m_error.empty()) r.m_error = "connection to the server lost";
    r.m_lost = true;
    m_error = r.m_error;
    close();
    return r;
}

template <class Send> PgResult PgConnection::run(Send send)
{
    if (!m_conn) {
        PgResult r;
        r.m_error = "not connected";
        r.m_lost = true;
        return r;
    }
    const auto until = Clock::now() + m_deadline;
    if (!send()) return take(nullptr);
    // What did not fit into the socket goes out as the server reads; an answer may come meanwhile.
    for (int left; (left = PQflush(m_conn)) != 0;) {
        if (left < 0) return lost();
        const Wait wait = waitFor(PQsocket(m_conn), POLLIN | POLLOUT, until);
        if (wait == Wait::TimedOut) return giveUp();
        if (wait == Wait::Failed || !PQconsumeInput(m_conn)) return lost();
    }
    // Every result up to the end: the first error, else the last result (as PQexec keeps them).
    PGresult* kept = nullptr;
    for (;;) {
        while (PQisBusy(m_conn)) {
            const Wait wait = waitFor(PQsocket(m_conn), POLLIN, until);
            // A connection the server closed is no longer busy; its error comes as a result.
            const bool read = wait == Wait::Ready && (PQconsumeInput(m_conn) || PQstatus(m_conn) == CONNECTION_BAD);
            if (read) continue;
            PQclear(kept);
            return wait == Wait::TimedOut ? giveUp() : lost();
        }
        PGresult* next = PQgetResult(m_conn);
        if (!next) break;
        if (kept && PQresultStatus(kept) == PGRES_FATAL_ERROR) {
            PQclear(next);
            continue;
        }
        PQclear(kept);
        kept = next;
        const ExecStatusType status = PQresultStatus(kept);
        if (status == PGRES_COPY_IN || status == PGRES_COPY_OUT || status == PGRES_COPY_BOTH) break;
    }
    return take(kept);
}

PgResult PgConnection::exec(std::string_view sql, const std::vector<PgParam>& params)
{
    std::vector<const char*> values;
    std::vector<int> lengths;
    std::vector<int> formats;
    for (const PgParam& p : params) {
        values.push_back(p.value ? p.value->data() : nullptr);
        lengths.push_back(p.value ? static_cast<int>(p.value->size()) : 0);
        formats.push_back(p.binary ? 1 : 0);
    }
    const std::string text(sql);
    return run([&] {
        return PQsendQueryParams(m_conn, text.c_str(), static_cast<int>(params.size()), nullptr, values.data(),
                                 lengths.data(), formats.data(), 0);
    });
}

PgResult PgConnection::execScript(std::string_view sql)
{
    const std::string text(sql);
    return run([&] { return PQsendQuery(m_conn, text.c_str()); });
}

bool PgConnection::begin() { return exec("BEGIN").ok(); }
bool PgConnection::commit() { return exec("COMMIT").ok(); }
void PgConnection::rollback() { exec("ROLLBACK"); }

} // namespace ostrel
