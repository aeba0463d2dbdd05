#pragma once
// The command-line options of the hospital's shared database: moving a workstation's own tables in
// (--import-templates and --import-records; running either again adds nothing twice), applying
// the schema (--migrate-database), checking the archive (--verify-archive) and a copy handed back
// (--verify-copy), and reading a patient's trail (--archive-trail).
#include <string>

namespace ostrel {

class SettingsFile;

struct MoveOutcome {
    bool ok = false;
    std::string message;   // one line for the person running it
};

// The templates of the table file `table` (a workstation's mydata/muban.edb) into the shared
// database named in `settings`; `runFolder` keeps the local copy.
MoveOutcome importTemplates(const std::string& table, const std::string& runFolder, const SettingsFile& settings);
// Every record of the run folder's archive into the shared database.
MoveOutcome importRecords(const std::string& runFolder, const SettingsFile& settings);

// The program's schema applied to the shared database (--migrate-database), by the role data.ini
// names, which must own the database.
MoveOutcome migrateDatabase(const SettingsFile& settings);
// The shared archive's chain and files checked (--verify-archive), with the head this run folder
// remembers; the message has a line per problem and a last line with the outcome.
MoveOutcome verifyArchive(const std::string& runFolder, const SettingsFile& settings);
// Whether the PDF file `copy` is a copy 病历档案 handed out of an archived record (--verify-copy):
// checked against the shared archive, or this run folder's own when data.ini names no server.
MoveOutcome verifyCopy(const std::string& runFolder, const SettingsFile& settings, const std::string& copy);
// Every event of the archived records of one inpatient (--archive-trail), a line each.
MoveOutcome archiveTrailOf(const SettingsFile& settings, const std::string& number);

} // namespace ostrel
