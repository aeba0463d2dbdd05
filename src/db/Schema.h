#pragma once
// The program's tables in the shared database.  The schema files (src/db/schema/NNN_name.sql) are
// applied in the order of their numbers; the table schema_version remembers each one applied.  A
// database that an older program finds at a version it does not know is left untouched.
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
    int version = 0;         // the database's version after the check
    std::string message;     // why not ok, for the user
};

// Brings the database up to the last of `steps`: every step above the database's version runs,
// each in the same transaction as its record, while other workstations doing the same wait.  A
// database above the last step is refused with a message and nothing is written.
SchemaCheck bringSchemaUpToDate(PgConnection& db, const std::vector<SchemaStep>& steps = schemaSteps());

} // namespace ostrel
