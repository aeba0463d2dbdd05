#pragma once
// A Platform for tests: records every call with its arguments and answers from settable fields.
// Nothing real happens: no program starts, no process ends, no machine restarts.
#include "core/platform/Platform.h"

#include <mutex>
#include <string>
#include <vector>

namespace ostrel {

struct PlatformCall {
    std::string op;                   // the member's name: "probe", "startProgram", ...
    std::vector<std::string> args;    // its arguments as texts, in order (a list adds its items)
    bool operator==(const PlatformCall&) const = default;
};

class FakePlatform : public Platform {
public:
    // Answers.  Names already held make acquireSingleInstance fail; a name it grants is held
    // from then on.
    std::vector<std::string> heldInstances;
    int probeAnswer = 0;
    bool startAnswer = true;
    bool openAnswer = true;
    bool endAnswer = false;
    bool runningAnswer = false;
    bool restartAnswer = true;
    std::string temporaryFolderAnswer = "/tmp";
    std::vector<std::string> printerList;
    std::string defaultPrinterName;
    bool setDefaultAnswer = true;     // also needs the name in printerList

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

    // Every call so far, oldest first; the calls of one operation only.
    std::vector<PlatformCall> calls() const;
    std::vector<PlatformCall> callsTo(const std::string& op) const;
    void clearCalls();

private:
    void record(std::string op, std::vector<std::string> args = {});
    mutable std::mutex m_mutex;   // workers may call too
    std::vector<PlatformCall> m_calls;
};

} // namespace ostrel
