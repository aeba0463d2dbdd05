#pragma once
// The few options both programs take.  Without any, a program starts as it always does; --help
// and --version print and end before a window opens or the run folder is read or written.
#include <string>
#include <vector>

namespace ostrel {

enum class CommandAction {
    Run, Help, Version, InstallDesktopEntry, RemoveDesktopEntry,
    ImportTemplates,   // --import-templates FILE: a workstation's template table into the shared database
    ImportRecords,     // --import-records: this run folder's record archive into the shared database
    MigrateDatabase,   // --migrate-database: the schema applied to the shared database by its owner
    VerifyArchive,     // --verify-archive: the shared archive's chain and files checked
    ArchiveTrail,      // --archive-trail NUMBER: every event of that patient's archived records
    VerifyCopy,        // --verify-copy FILE: whether a PDF handed back is an archived record's copy
    Unknown,
};

struct Command {
    CommandAction action = CommandAction::Run;
    std::string offending;   // the argument not understood (Unknown)
    std::string file;        // ImportTemplates, VerifyCopy: the file; ArchiveTrail: the inpatient number
};

// `desktopOptions`: the work-bench also takes --install-desktop-entry, --remove-desktop-entry,
// --import-templates FILE, --import-records, --migrate-database, --verify-archive,
// --verify-copy FILE and --archive-trail NUMBER.  One option at most (with its file); arguments that Qt itself takes (-platform, -style, ...) are not ours and
// are refused as well, since neither program is started with them.
Command parseCommandLine(const std::vector<std::string>& args, bool desktopOptions);
Command parseCommandLine(int argc, char** argv, bool desktopOptions);

// The texts printed for --help and --version.
std::string workbenchHelp();
std::string updaterHelp();
std::string versionText(const std::string& program, const std::string& version);

} // namespace ostrel
