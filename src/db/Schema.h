#pragma once
// The program's tables in the shared database.  The schema files (src/db/schema/NNN_name.sql) are
// applied in the order of their numbers; the table schema_version remembers each one applied.  A
// database that an older program finds at a version it does not know is left untouched.  The
// schema is applied only by the role that owns the database (the hospital's administrator, with
// "ostrel --migrate-database", or a single-role installation whose workstations log in as the
// owner); a workstation of the group role ostrel_workstation only reads the version, without DDL.
#include "db/PgConnection.h"

#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

struct SchemaStep {
    int version = 0;
    std::string_view name;   // the file's name
    std::string_view sql;
};

// The program's schema files, in order (embedded at build time).
const std::vector<SchemaStep>& schemaSteps();

struct SchemaCheck {
    bool ok = false;
    int before = 0;          // the database's version as found
    int version = 0;         // the database's version after the check
    std::string message;     // why not ok, for the user
};

// Reads the database's version (no DDL when it is the last of `steps`).  Below it, and when the
// connected role owns the database: every step above the database's version runs, each in the same
// transaction as its record, while other workstations doing the same wait.  Below it otherwise:
// refused with a message naming both versions and the command that brings it up.  A database above
// the last step is refused with a message and nothing is written.
SchemaCheck bringSchemaUpToDate(PgConnection& db, const std::vector<SchemaStep>& steps = schemaSteps());

// What "ostrel --migrate-database" prints for a check: what was done, or why not.
std::string migrationReport(const SchemaCheck& check);

} // namespace ostrel
