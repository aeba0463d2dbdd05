#pragma once
// Moving a workstation's own tables into the hospital's shared database (the command-line options
// --import-templates and --import-records).  Running either again adds nothing twice.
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

} // namespace ostrel
