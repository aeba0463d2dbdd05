#pragma once
// A connection to the hospital's PostgreSQL server through libpq.  Every statement is sent with
// its values as separate parameters (never spliced into the text); results and failures come back
// as a PgResult, never as exceptions.  One connection serves one thread at a time.
//
// No call waits longer than its deadline: a server that is paused or hung still acknowledges TCP,
// so neither the server's statement_timeout nor the kernel's tcp_user_timeout would end the wait.
// Every statement is therefore sent with libpq's asynchronous calls and its socket waited on with
// poll() until the deadline; past it the statement is cancelled (the request sent from a thread of
// its own, since libpq's cancel waits for the server), the connection is dropped and the result
// says connectionLost() and timedOut().  Connecting is bounded the same way.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct pg_conn;
struct pg_result;

namespace ostrel {

// One parameter of a statement: a text, a number, NULL, or raw bytes (sent in binary, for bytea).
struct PgParam {
    std::optional<std::string> value;
    bool binary = false;

    PgParam(std::string text) : value(std::move(text)) {}
    PgParam(const char* text) : value(std::string(text)) {}
    PgParam(std::int64_t number) : value(std::to_string(number)) {}
    PgParam(int number) : value(std::to_string(number)) {}
    static PgParam null() { return PgParam(std::nullopt); }
    static PgParam bytes(std::string_view data)
    {
        PgParam p{std::string(data)};
        p.binary = true;
        return p;
    }

private:
    explicit PgParam(std::nullopt_t) {}
};

class PgResult {
public:
    PgResult() = default;
    bool ok() const { return m_ok; }
    // The server's or the library's message, one line; empty when ok.
    const std::string& error() const { return m_error; }
    // The five-character SQLSTATE of a failed statement ("40001", "23505"); empty when none.
    const std::string& sqlState() const { return m_state; }
    // The connection itself was lost (the server is away); the statement did not run, or its end
    // is unknown.
    bool connectionLost() const { return m_lost; }
    // The server did not answer within the deadline; the connection was dropped (connectionLost).
    bool timedOut() const { return m_timedOut; }

    int rows() const;
    int columns() const;
    bool isNull(int row, int column) const;
    // A value in its text form; "" for NULL or outside the result.
    std::string text(int row, int column) const;
    std::int64_t number(int row, int column) const;
    // A bytea value, decoded.
    std::string bytes(int row, int column) const;
    // Rows changed by an INSERT, UPDATE or DELETE.
    int affected() const;

private:
    friend class PgConnection;
    std::shared_ptr<pg_result> m_result;
    bool m_ok = false;
    bool m_lost = false;
    bool m_timedOut = false;
    std::string m_error;
    std::string m_state;
};

// "ostrel@<host name>": the application name every connection gives the server, so that the
// server's records of who wrote name the workstation.
std::string workstationName();

class PgConnection {
public:
    PgConnection();
    ~PgConnection();
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    static constexpr std::chrono::milliseconds kDefaultDeadline{10000};

    // Connects to a libpq URI ("postgresql://user@host:port/db"), with the password given apart
    // (none: the library's own ways, such as ~/.pgpass).  Waits at most `timeoutSeconds` for the
    // server, the start-up and the login included.  False with error() set when it cannot.  The
    // password never travels in the clear (db/LoginGuard.h says how).
    bool connect(const std::string& uri, const std::string& password, int timeoutSeconds = 3);
    // Connects again to the server of the last connect(), as it did, after the connection was lost.
    bool reconnect();
    void close();
    bool connected() const;
    const std::string& error() const { return m_error; }
    // When connect() was refused because the connection could not be trusted (a certificate the
    // CA did not sign, a host name the certificate does not name, a server that wants the password
    // in clear text or without SCRAM, no TLS where the address asks for it): that cause in the
    // program's words; empty otherwise.  The password never goes to such a server.
    const std::string& refusal() const { return m_refusal; }
    // Why the last connect() failed, for the people who use the program: the refusal with libpq's
    // words beside it, else libpq's words.  Never holds the password.
    std::string failureText() const;

    PgResult exec(std::string_view sql, const std::vector<PgParam>& params = {});
    // Several statements of the program's own text (schema files), without parameters.
    PgResult execScript(std::string_view sql);

    // BEGIN / COMMIT / ROLLBACK.
    bool begin();
    bool commit();
    void rollback();

    // How long one statement (sent, run and answered) may take; kDefaultDeadline unless set.
    void setDeadline(std::chrono::milliseconds deadline) { m_deadline = deadline; }
    std::chrono::milliseconds deadline() const { return m_deadline; }

private:
    PgResult take(pg_result* raw);
    // Sends one statement with `send` and collects its answer within the deadline.
    template <class Send> PgResult run(Send send);
    // The deadline passed: cancels what the server runs, drops the connection, says so.
    PgResult giveUp();
    // The connection broke while waiting: drops it and says why.
    PgResult lost();
    // Drives PQconnectPoll to its end within the connect time; true when the connection is up,
    // otherwise the error is kept and the connection closed.
    bool finishConnecting(std::chrono::steady_clock::time_point until);

    pg_conn* m_conn = nullptr;
    std::string m_error;
    std::string m_refusal;
    std::string m_uri;
    std::string m_password;
    int m_connectSeconds = 3;
    std::chrono::milliseconds m_deadline = kDefaultDeadline;
};

} // namespace ostrel
