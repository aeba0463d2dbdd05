#pragma once
// The key of the record tables (the archive mydata/archive.edb, the draft journal mydata/draft.edb
// and the shared archive's remembered chain head mydata/archive-head.edb): setting::RecordTablePassword
// of data.ini.  No installation ships one; the start makes one before any of those tables is opened, so they are never made without a key.
// Tables that an older version made without a key are enciphered with it then and keep their rows.
#include <string>
#include <vector>

namespace ostrel {

class SettingsFile;

struct RecordKeyOutcome {
    bool made = false;                     // a new key was stored in data.ini
    bool stored = true;                    // data.ini holds a key (false: none could be stored)
    std::vector<std::string> enciphered;   // tables found without a key, now enciphered with it
    std::vector<std::string> leftClear;    // tables found without a key that stay so (logged)
};

// A new key: 32 hexadecimal digits (128 bits) from the system's random source.
std::string newRecordTableKey();

// The record tables of `runFolder`, whether they exist or not.
std::vector<std::string> recordTablePaths(const std::string& runFolder);

// Makes sure `settings` (data.ini of `runFolder`) holds a record-table key and that the record
// tables are enciphered with it; call it before any of them is opened.  A key present is kept.
// Nothing that opens now stops opening: a table without a key is enciphered only when its copy
// checks out and the key is stored; when data.ini cannot be written the tables stay as they are.
// Each step taken is logged (topic "start"), never the key.
RecordKeyOutcome ensureRecordTableKey(const std::string& runFolder, const SettingsFile& settings);

} // namespace ostrel
