#pragma once
// The platform services on Linux: an abstract Unix socket as the single-instance mark, ICMP echo
// through the kernel's ping socket (or a raw socket where the process may open one, or else the
// system's ping program), programs
// started detached, xdg-open for addresses, /proc for ending processes, wmctrl or xdotool for
// window titles, systemctl for restarting, and CUPS for the printers.
#include "core/platform/Platform.h"

#include <vector>

namespace ostrel {

class LinuxPlatform : public Platform {
public:
    ~LinuxPlatform() override;

    bool acquireSingleInstance(const std::string& name) override;
    int probe(const std::string& host, int timeoutMs) override;
    bool startProgram(const std::string& program, const std::vector<std::string>& arguments = {},
                      const std::string& workingFolder = {}) override;
    bool openAddress(const std::string& address) override;
    bool endProcessByProgram(const std::string& programName) override;
    bool endProcessByWindowTitle(const std::string& title) override;
    bool isRunning(const std::string& titleOrProgram) override;
    bool restartComputer() override;
    std::string temporaryFolder() override;

    std::vector<std::string> printers() override;
    std::string defaultPrinter() override;
    bool setDefaultPrinter(const std::string& name) override;
};

// One echo to a numeric IPv4 address through the system's ping program (found on PATH): the reply
// time in ms (at least 1), or 0 for no reply within `timeoutMs`, or no ping program.
int probeWithPingProgram(const std::string& address, int timeoutMs);

} // namespace ostrel
