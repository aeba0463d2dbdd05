#pragma once
// The operating-system services the program needs, behind one small interface so tests can use
// the recording fake.  Nothing in a test restarts the machine, prints or opens a real browser.
#include <memory>
#include <string>
#include <vector>

namespace ostrel {

// Name of the mark that tells a second start of the program that one is already running.
inline constexpr const char* kInstanceMarkName = "myOstrel系统，作者Varnoq";

class Platform {
public:
    virtual ~Platform() = default;

    // Holds a process-lifetime named object; false when a process (this one included) already
    // holds it.  The mark goes away with the process that holds it, however it ends.
    virtual bool acquireSingleInstance(const std::string& name) = 0;
    // ICMP echo (or the kernel's unprivileged ping socket); reply time in ms, 0 when none came back
    // within the time-out.  A reply always gives at least 1, however fast it came.
    virtual int probe(const std::string& host, int timeoutMs) = 0;
    // Starts a program without waiting, in a session of its own.  `program` is a path or a name
    // found on PATH; the arguments are passed as they are (no shell).  False when it cannot start.
    virtual bool startProgram(const std::string& program, const std::vector<std::string>& arguments = {},
                              const std::string& workingFolder = {}) = 0;
    // Opens an address in the default browser.
    virtual bool openAddress(const std::string& address) = 0;
    // Ends the processes whose program file name is `programName` (a name ending in ".exe" also
    // matches without it; letter case does not matter); true when one was found and ended.
    virtual bool endProcessByProgram(const std::string& programName) = 0;
    // Ends the process owning a top-level window titled exactly `title`; true when one was found
    // and ended.  Without a display or a window tool (wmctrl, xdotool) nothing is found.
    virtual bool endProcessByWindowTitle(const std::string& title) = 0;
    // True when a top-level window titled exactly `titleOrProgram` is shown or a process of that
    // program file name runs (matched as endProcessByProgram matches), this process aside.
    virtual bool isRunning(const std::string& titleOrProgram) = 0;
    virtual bool restartComputer() = 0;
    // The user's temporary folder, without a trailing slash.
    virtual std::string temporaryFolder() = 0;

    // Printers (CUPS): in the order the system lists them ("queue" or "queue/instance").
    virtual std::vector<std::string> printers() = 0;
    // The user's default printer (the user's choice where there is one, else the system's);
    // empty when there is none.
    virtual std::string defaultPrinter() = 0;
    // Makes an installed printer the current user's default; false for an unknown name.
    virtual bool setDefaultPrinter(const std::string& name) = 0;
};

// The platform in use; the Linux implementation unless a test installed another.
Platform& platform();
// Installs `replacement` (tests); returns the previous one.  A null replacement brings the Linux
// implementation back on the next platform() call.
std::unique_ptr<Platform> setPlatform(std::unique_ptr<Platform> replacement);

} // namespace ostrel
