/*
 * Turns the arguments after the program name into one Command and holds the help and version
 * texts. Only the first argument is read as an option. Three options take one following value, and
 * any argument beyond what an option takes turns the result into Unknown, naming that argument.
 * The work-bench's own options are recognised only when desktopOptions is set, so the updater
 * reports them as Unknown.
 */
#include "core/CommandLine.h"

namespace ostrel {

Command parseCommandLine(const std::vector<std::string>& args, bool desktopOptions)
{
    Command command;
    // No argument at all means a normal run.
    if (args.empty()) return command;
    const std::string& a = args.front();
    // Each branch checks desktopOptions first, so without it a work-bench option falls through to
    // the final else.
    if (a == "--help" || a == "-h") command.action = CommandAction::Help;
    else if (a == "--version" || a == "-V") command.action = CommandAction::Version;
    else if (desktopOptions && a == "--install-desktop-entry") command.action = CommandAction::InstallDesktopEntry;
    else if (desktopOptions && a == "--remove-desktop-entry") command.action = CommandAction::RemoveDesktopEntry;
    else if (desktopOptions && a == "--import-records") command.action = CommandAction::ImportRecords;
    else if (desktopOptions && a == "--migrate-database") command.action = CommandAction::MigrateDatabase;
    else if (desktopOptions && a == "--verify-archive") command.action = CommandAction::VerifyArchive;
    else if (desktopOptions && (a == "--import-templates" || a == "--archive-trail" || a == "--verify-copy")) {
        // The value must exist, be non-empty and not start with '-', so "--verify-copy --help" is
        // refused with --verify-copy named as offending.
        if (args.size() < 2 || args[1].empty() || args[1].front() == '-') {
            command.action = CommandAction::Unknown;
            command.offending = a;
            return command;
        }
        // For --archive-trail, the value kept in file is the inpatient number.
        command.action = a == "--import-templates" ? CommandAction::ImportTemplates
                         : a == "--verify-copy"    ? CommandAction::VerifyCopy
                                                   : CommandAction::ArchiveTrail;
        command.file = args[1];
        // A third argument makes the whole line Unknown and drops the file: "--archive-trail 123
        // x" reports "x".
        if (args.size() > 2) {
            command.action = CommandAction::Unknown;
            command.offending = args[2];
            command.file.clear();
        }
        return command;
    } else {
        // Every unrecognised first argument, Qt's own options such as -style included, is reported
        // as given.
        command.action = CommandAction::Unknown;
        command.offending = a;
        return command;
    }
    // Options without a value take nothing more: "--help extra" gives Unknown naming "extra", so
    // the help text is not printed.
    if (args.size() > 1) {
        command.action = CommandAction::Unknown;
        command.offending = args[1];
    }
    return command;
}

Command parseCommandLine(int argc, char** argv, bool desktopOptions)
{
    std::vector<std::string> args;
    // Skips argv[0], the program name.
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return parseCommandLine(args, desktopOptions);
}

std::string workbenchHelp()
{
    return "Usage: ostrel [OPTION]\n"
           "The Ostrel work-bench.  Without an option it starts from the folder it lives in (its run\n"
           "folder), which holds data.ini, the record templates, mydata/ and the updater.\n"
           "\n"
           "  --install-desktop-entry  add \"Ostrel 工作台\" to the desktop's application menu\n"
           "  --remove-desktop-entry   take that menu entry away\n"
           "  --import-templates FILE  move the templates of the table FILE (a workstation's\n"
           "                           mydata/muban.edb) into the shared database (共享数据库 in\n"
           "                           data.ini); templates moved before are not added again\n"
           "  --import-records         move this run folder's record archive into the shared\n"
           "                           database; records moved before are not added again\n"
           "  --migrate-database       apply the program's schema to the shared database (run once\n"
           "                           by the administrator, with the database owner's login in\n"
           "                           data.ini) and print what was done\n"
           "  --verify-archive         check the shared archive's chain of records and its files;\n"
           "                           exits with status 1 when anything is wrong\n"
           "  --verify-copy FILE.pdf   say whether FILE.pdf, a copy handed out by 病历档案, is the\n"
           "                           archived record's copy; exits with status 1 when it is not\n"
           "  --archive-trail NUMBER   print every event of the archived records of inpatient\n"
           "                           NUMBER (ten digits, as stored), oldest first\n"
           "  -h, --help               print this text and exit\n"
           "  -V, --version            print the version and exit\n"
           "\n"
           "The log for support is logs/ostrel.log in the run folder.\n";
}

std::string updaterHelp()
{
    return "Usage: update [OPTION]\n"
           "The Ostrel updater.  Without an option it reads the update manifest from the update\n"
           "server named in data.ini and, when a newer version is due, installs it into its own\n"
           "folder (the run folder).  The work-bench starts it; there is no need to start it by hand.\n"
           "\n"
           "  -h, --help     print this text and exit\n"
           "  -V, --version  print the version and exit\n"
           "\n"
           "The log for support is logs/update.log in the run folder.\n";
}

std::string versionText(const std::string& program, const std::string& version)
{
    // Ends in a newline so it can be printed as is.
    return program + " " + version + "\n";
}

} // namespace ostrel
