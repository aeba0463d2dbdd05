/*
 * Answers every Platform call from the public fields of FakePlatform and logs it as a
 * PlatformCall, under one mutex so worker threads may call too. Each override takes the lock,
 * records the operation name with its arguments turned to text, then returns the configured
 * answer. Only acquireSingleInstance and setDefaultPrinter change any state. Tests read the log
 * back with calls or callsTo and empty it with clearCalls.
 */
#include "FakePlatform.h"

#include <algorithm>

namespace ostrel {

// Takes no lock itself: every caller already holds m_mutex.
void FakePlatform::record(std::string op, std::vector<std::string> args)
{
    m_calls.push_back(PlatformCall{std::move(op), std::move(args)});
}

bool FakePlatform::acquireSingleInstance(const std::string& name)
{
    std::lock_guard lock(m_mutex);
    // The call is recorded before the check, so a refused name shows in the log too; a granted
    // name is never released.
    record("acquireSingleInstance", {name});
    if (std::find(heldInstances.begin(), heldInstances.end(), name) != heldInstances.end()) return false;
    heldInstances.push_back(name);
    return true;
}

int FakePlatform::probe(const std::string& host, int timeoutMs)
{
    std::lock_guard lock(m_mutex);
    record("probe", {host, std::to_string(timeoutMs)});
    return probeAnswer;
}

bool FakePlatform::startProgram(const std::string& program, const std::vector<std::string>& arguments,
                                const std::string& workingFolder)
{
    std::lock_guard lock(m_mutex);
    // Flattens to the program, each argument, then the working folder, which is appended even when
    // empty: startProgram("update", {}, "/run") records {"update", "/run"}.
    std::vector<std::string> args{program};
    args.insert(args.end(), arguments.begin(), arguments.end());
    args.push_back(workingFolder);
    record("startProgram", std::move(args));
    return startAnswer;
}

bool FakePlatform::openAddress(const std::string& address)
{
    std::lock_guard lock(m_mutex);
    record("openAddress", {address});
    return openAnswer;
}

bool FakePlatform::endProcessByProgram(const std::string& programName)
{
    std::lock_guard lock(m_mutex);
    record("endProcessByProgram", {programName});
    return endAnswer;
}

bool FakePlatform::endProcessByWindowTitle(const std::string& title)
{
    std::lock_guard lock(m_mutex);
    record("endProcessByWindowTitle", {title});
    return endAnswer;
}

bool FakePlatform::isRunning(const std::string& titleOrProgram)
{
    std::lock_guard lock(m_mutex);
    record("isRunning", {titleOrProgram});
    return runningAnswer;
}

bool FakePlatform::restartComputer()
{
    std::lock_guard lock(m_mutex);
    record("restartComputer");
    return restartAnswer;
}

std::string FakePlatform::temporaryFolder()
{
    std::lock_guard lock(m_mutex);
    record("temporaryFolder");
    return temporaryFolderAnswer;
}

std::vector<std::string> FakePlatform::printers()
{
    std::lock_guard lock(m_mutex);
    record("printers");
    return printerList;
}

std::string FakePlatform::defaultPrinter()
{
    std::lock_guard lock(m_mutex);
    record("defaultPrinter");
    return defaultPrinterName;
}

bool FakePlatform::setDefaultPrinter(const std::string& name)
{
    std::lock_guard lock(m_mutex);
    record("setDefaultPrinter", {name});
    // Refused when setDefaultAnswer is false or the name is not in printerList; defaultPrinterName
    // then stays as it was.
    if (!setDefaultAnswer || std::find(printerList.begin(), printerList.end(), name) == printerList.end()) return false;
    defaultPrinterName = name;
    return true;
}

std::vector<PlatformCall> FakePlatform::calls() const
{
    std::lock_guard lock(m_mutex);
    // Returns a copy taken under the lock, so later calls do not change what the caller holds.
    return m_calls;
}

std::vector<PlatformCall> FakePlatform::callsTo(const std::string& op) const
{
    std::lock_guard lock(m_mutex);
    std::vector<PlatformCall> result;
    for (const auto& c : m_calls)
        if (c.op == op) result.push_back(c);
    return result;
}

void FakePlatform::clearCalls()
{
    std::lock_guard lock(m_mutex);
    m_calls.clear();
}

} // namespace ostrel
