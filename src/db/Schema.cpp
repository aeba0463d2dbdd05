#include "db/Schema.h"

#include <algorithm>

namespace ostrel {
namespace {

constexpr const char* kUndefinedTable = "42P01";
constexpr const char* kInsufficientPrivilege = "42501";
// A step over an archive of millions of rows (an index built, the table analysed) takes minutes,
// not the seconds an ordinary statement may.
constexpr std::chrono::minutes kStepDeadline{30};

// The connection's deadline raised for the steps, and put back at the end.
class LongerDeadline {
public:
    LongerDeadline(PgConnection& db, std::chrono::milliseconds deadline) : m_db(db), m_before(db.deadline())
    {
        m_db.setDeadline(std::max(m_before, deadline));
    }
    ~LongerDeadline() { m_db.setDeadline(m_before); }
    LongerDeadline(const LongerDeadline&) = delete;
    LongerDeadline& operator=(const LongerDeadline&) = delete;

private:
    PgConnection& m_db;
    std::chrono::milliseconds m_before;
};

std::string newerMessage(int found, int latest)
{
    return "共享数据库的结构版本为 " + std::to_string(found) + "，本程序只认识到版本 " + std::to_string(latest) +
           "。请先把本程序升级到新版本，在此之前不会写入共享数据库。";
}

} // namespace

SchemaCheck bringSchemaUpToDate(PgConnection& db, const std::vector<SchemaStep>& steps)
{
    SchemaCheck check;
    const int latest = steps.empty() ? 0 : steps.back().version;
    // A plain read first: a workstation at the current version runs no DDL and takes no lock.
    const PgResult found = db.exec("SELECT coalesce(max(version), 0) FROM schema_version");
    if (!found.ok() && found.sqlState() == kInsufficientPrivilege) {
        // A database not yet set up for workstation roles (made by a single-role installation).
        check.message = "本工作站的数据库账号不能读取共享数据库的结构版本，本程序需要版本 " + std::to_string(latest) +
                        "。请数据库管理员以数据库所有者的身份运行 ostrel --migrate-database。";
        return check;
    }
    if (!found.ok() && found.sqlState() != kUndefinedTable) {
        check.message = "共享数据库无法读取：" + found.error();
        return check;
    }
    check.before = check.version = found.ok() ? static_cast<int>(found.number(0, 0)) : 0;
    if (check.version == latest) {
        check.ok = true;
        return check;
    }
    if (check.version > latest) {
        check.message = newerMessage(check.version, latest);
        return check;
    }
    const PgResult owner =
        db.exec("SELECT pg_has_role(datdba, 'USAGE') FROM pg_database WHERE datname = current_database()");
    if (!owner.ok() || owner.text(0, 0) != "t") {
        check.message = "共享数据库的结构版本为 " + std::to_string(check.version) + "，本程序需要版本 " +
                        std::to_string(latest) +
                        "。请数据库管理员以数据库所有者的身份运行 ostrel --migrate-database，在此之前不会写入共享数据库。";
        return check;
    }
    auto fail = [&](const std::string& message) {
        db.rollback();
        check.message = message;
        return check;
    };
    if (!db.begin()) return fail("共享数据库无法连接：" + db.error());
    // One workstation at a time brings the schema up; the others wait here and then find it done.
    if (!db.exec("SELECT pg_advisory_xact_lock(7202601)").ok()) return fail("共享数据库无法使用：" + db.error());
    if (!db.exec("CREATE TABLE IF NOT EXISTS schema_version ("
                 " version integer PRIMARY KEY,"
                 " name text NOT NULL,"
                 " applied_at timestamptz NOT NULL DEFAULT now())")
             .ok())
        return fail("共享数据库无法建表：" + db.error());
    const PgResult current = db.exec("SELECT coalesce(max(version), 0) FROM schema_version");
    if (!current.ok()) return fail("共享数据库无法读取：" + db.error());
    check.version = static_cast<int>(current.number(0, 0));
    if (check.version > latest) return fail(newerMessage(check.version, latest));
    for (const SchemaStep& step : steps) {
        if (step.version <= check.version) continue;
        const LongerDeadline longer(db, kStepDeadline);
        const PgResult applied = db.execScript(step.sql);
        if (!applied.ok()) return fail("共享数据库结构升级失败（" + std::string(step.name) + "）：" + applied.error());
        if (!db.exec("INSERT INTO schema_version (version, name) VALUES ($1, $2)",
                     {step.version, std::string(step.name)})
                 .ok())
            return fail("共享数据库结构升级失败：" + db.error());
        check.version = step.version;
    }
    if (!db.commit()) return fail("共享数据库结构升级失败：" + db.error());
    check.ok = true;
    return check;
}

std::string migrationReport(const SchemaCheck& check)
{
    if (!check.ok) return check.message;
    if (check.before == check.version) return "共享数据库结构已是最新版本 " + std::to_string(check.version) + "，无需升级";
    return "共享数据库结构已从版本 " + std::to_string(check.before) + " 升级到版本 " + std::to_string(check.version);
}

} // namespace ostrel
