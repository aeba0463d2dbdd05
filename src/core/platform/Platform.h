#pragma once
// The operating-system services the program needs, behind one small interface so tests can use
// the recording fake.  Nothing in a test restarts the machine, prints or opens a real browser.
#include <memory>
#include <string>
#include <vector>

namespace ostrel {

class Platform {
public:
    virtual ~Platform() = default;

    // Holds a process-lifetime named object; false when another process already holds it.
    virtual bool acquireSingleInstance(const std::string& name) = 0;
    // ICMP echo (or the kernel's unprivileged ping socket); reply time in ms, 0 when none came back.
    virtual int probe(const std::string& host, int timeoutMs) = 0;
    // Starts a program without waiting.  `program` is a path or a name found on PATH.
    virtual bool startProgram(const std::string& program, const std::vector<std::string>& arguments = {},
                              const std::string& workingFolder = {}) = 0;
    // Opens an address in the default browser.
    virtual bool openAddress(const std::string& address) = 0;
    // Ends the processes whose program file name is `programName`; true when one was found and ended.
    virtual bool endProcessByProgram(const std::string& programName) = 0;
    // Ends the process owning a top-level window titled `title`; true when one was found and ended.
    virtual bool endProcessByWindowTitle(const std::string& title) = 0;
    virtual bool restartComputer() = 0;
    virtual std::string temporaryFolder() = 0;

    // Printers (CUPS): in the order the system lists them.
    virtual std::vector<std::string> printers() = 0;
    virtual std::string defaultPrinter() = 0;
    virtual bool setDefaultPrinter(const std::string& name) = 0;
};

// The platform in use; the Linux implementation unless a test installed another.
Platform& platform();
// Installs `replacement` (tests); returns the previous one.
std::unique_ptr<Platform> setPlatform(std::unique_ptr<Platform> replacement);

} // namespace ostrel
