#include "app/RecordTableKey.h"

#include "core/LocalRecordArchive.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "core/SettingsFile.h"
#include "core/TableFile.h"
#include "db/ArchiveChain.h"
#include "record/DraftJournal.h"

#include <sodium.h>

#include <unistd.h>

#include <cstdio>
#include <utility>

namespace ostrel {
namespace {

// Where a table's enciphered copy is made before it takes the table's place.
std::string copyPathOf(const std::string& table) { return table + ".keyed"; }

void removeCopy(const std::string& table)
{
    ::unlink(copyPathOf(table).c_str());
    ::unlink((copyPathOf(table) + "-journal").c_str());
}

std::string nameIn(const std::string& runFolder, const std::string& path)
{
    return path.rfind(runFolder + "/", 0) == 0 ? path.substr(runFolder.size() + 1) : path;
}

std::string joined(const std::string& runFolder, const std::vector<std::string>& paths)
{
    std::string out;
    for (const std::string& path : paths) out += (out.empty() ? "" : ", ") + nameIn(runFolder, path);
    return out;
}

} // namespace

std::string newRecordTableKey()
{
    if (sodium_init() < 0) return {};
    unsigned char bytes[16];
    randombytes_buf(bytes, sizeof bytes);
    char hex[sizeof bytes * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
    sodium_memzero(bytes, sizeof bytes);
    return hex;
}

std::vector<std::string> recordTablePaths(const std::string& runFolder)
{
    return {LocalRecordArchive(runFolder, {}).tablePath(), DraftJournal(runFolder, {}, {}).tablePath(),
            RememberedHead(runFolder, {}).path()};
}

RecordKeyOutcome ensureRecordTableKey(const std::string& runFolder, const SettingsFile& settings)
{
    RecordKeyOutcome outcome;
    std::string key = settings.read(setting::RecordTablePassword);
    std::vector<std::string> clear;
    for (const std::string& table : recordTablePaths(runFolder)) {
        removeCopy(table);   // left by a start that ended before the copy took the table's place
        if (::access(table.c_str(), F_OK) == 0 && TableFile::isClear(table)) clear.push_back(table);
    }
    if (!key.empty() && clear.empty()) return outcome;

    const bool make = key.empty();
    if (make) key = newRecordTableKey();
    // The copies first: until the key is stored and a copy takes its table's place, every table
    // opens as before, so a start that fails or ends half-way loses nothing and the next one redoes it.
    std::vector<std::string> copied;
    for (const std::string& table : clear) {
        if (!key.empty() && TableFile::encipheredCopy(table, copyPathOf(table), key))
            copied.push_back(table);
        else
            outcome.leftClear.push_back(table);
    }
    if (make && (!outcome.leftClear.empty() || key.empty() || !settings.write(setting::RecordTablePassword, key))) {
        // Without a stored key a copy would lock its rows away: the tables stay as they are.
        for (const std::string& table : copied) removeCopy(table);
        outcome.stored = false;
        outcome.leftClear = clear;
        logEvent("start", "no key for the record tables could be stored in data.ini" +
                              (clear.empty() ? std::string() : "; left without one: " + joined(runFolder, clear)));
        return outcome;
    }
    outcome.made = make;
    if (make) logEvent("start", "a new key for the record tables was stored in data.ini");
    for (const std::string& table : copied) {
        if (std::rename(copyPathOf(table).c_str(), table.c_str()) == 0) {
            outcome.enciphered.push_back(table);
        } else {
            removeCopy(table);
            outcome.leftClear.push_back(table);
        }
    }
    if (!outcome.enciphered.empty())
        logEvent("start", "record tables made without a key are now enciphered: " + joined(runFolder, outcome.enciphered));
    if (!outcome.leftClear.empty())
        logEvent("start", "record tables without a key could not be enciphered: " + joined(runFolder, outcome.leftClear));
    return outcome;
}

} // namespace ostrel
