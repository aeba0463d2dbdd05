#include "db/Schema.h"

namespace ostrel {

SchemaCheck bringSchemaUpToDate(PgConnection& db, const std::vector<SchemaStep>& steps)
{
    SchemaCheck check;
    const int latest = steps.empty() ? 0 : steps.back().version;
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
    if (check.version > latest)
        return fail("共享数据库的结构版本为 " + std::to_string(check.version) + "，本程序只认识到版本 " +
                    std::to_string(latest) + "。请先把本程序升级到新版本，在此之前不会写入共享数据库。");
    for (const SchemaStep& step : steps) {
        if (step.version <= check.version) continue;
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

} // namespace ostrel
