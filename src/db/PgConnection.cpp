#include "db/PgConnection.h"

#include <libpq-fe.h>

namespace ostrel {
namespace {

std::string oneLine(const char* message)
{
    std::string s = message ? message : "";
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    for (char& c : s)
        if (c == '\n') c = ' ';
    return s;
}

void quiet(void*, const PGresult*) {}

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

PgConnection::PgConnection() = default;
PgConnection::~PgConnection() { close(); }

bool PgConnection::connect(const std::string& uri, const std::string& password, int timeoutSeconds)
{
    close();
    const std::string timeout = std::to_string(timeoutSeconds < 1 ? 1 : timeoutSeconds);
    // The URI is expanded in place of "dbname"; the keywords after it win over what it says.
    std::vector<const char*> keys{"dbname", "connect_timeout", "application_name", "client_encoding",
                                  "keepalives_idle", "keepalives_interval", "keepalives_count"};
    std::vector<const char*> values{uri.c_str(), timeout.c_str(), "ostrel", "UTF8", "10", "5", "3"};
    if (!password.empty()) {
        keys.push_back("password");
        values.push_back(password.c_str());
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    m_conn = PQconnectdbParams(keys.data(), values.data(), 1);
    if (!m_conn) {
        m_error = "out of memory";
        return false;
    }
    PQsetNoticeReceiver(m_conn, quiet, nullptr);
    return noteStatus();
}

bool PgConnection::reconnect()
{
    if (!m_conn) return false;
    PQreset(m_conn);
    return noteStatus();
}

bool PgConnection::noteStatus()
{
    if (PQstatus(m_conn) != CONNECTION_OK) {
        m_error = oneLine(PQerrorMessage(m_conn));
        return false;
    }
    m_error.clear();
    return true;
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

PgResult PgConnection::exec(std::string_view sql, const std::vector<PgParam>& params)
{
    if (!m_conn) {
        PgResult r;
        r.m_error = "not connected";
        r.m_lost = true;
        return r;
    }
    std::vector<const char*> values;
    std::vector<int> lengths;
    std::vector<int> formats;
    for (const PgParam& p : params) {
        values.push_back(p.value ? p.value->data() : nullptr);
        lengths.push_back(p.value ? static_cast<int>(p.value->size()) : 0);
        formats.push_back(p.binary ? 1 : 0);
    }
    const std::string text(sql);
    return take(PQexecParams(m_conn, text.c_str(), static_cast<int>(params.size()), nullptr, values.data(),
                             lengths.data(), formats.data(), 0));
}

PgResult PgConnection::execScript(std::string_view sql)
{
    if (!m_conn) return exec(sql);
    const std::string text(sql);
    return take(PQexec(m_conn, text.c_str()));
}

bool PgConnection::begin() { return exec("BEGIN").ok(); }
bool PgConnection::commit() { return exec("COMMIT").ok(); }
void PgConnection::rollback() { exec("ROLLBACK"); }

} // namespace ostrel
