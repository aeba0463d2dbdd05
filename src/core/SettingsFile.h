#pragma once
// data.ini: a GBK INI file read and written one key at a time.  Sections and keys match without
// regard to case; an absent key reads empty; a value is cut at 10239 bytes when read.  Writes go
// to a temporary file renamed over the old one, under a file lock shared by every writer.  The file
// holds passwords: each write leaves it readable by its owner only (0600, or the narrower mode the
// file had), whatever the umask.  A file that exists but cannot be read is never written.
// A write changes one line or adds one; it is refused (false, the file untouched) when it could
// change the file's structure: a line break (CR or LF) or NUL anywhere, an empty key, a key with
// "=" or starting with "[", a section with "]", blanks at either end of a section or key.
// Keys come from their definitions (core/Settings.h).
#include "core/SettingKey.h"

#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

class SettingsFile {
public:
    explicit SettingsFile(std::string path);

    // The value of `key`: a text as stored, a switch on when stored "真", a number when the whole
    // text is one; the key's default when data.ini holds nothing for it.  A switch whose default
    // is on is off only when stored "假"; for a number that is not one, the default too.
    std::string read(const TextKey& key) const;
    bool read(const SwitchKey& key) const;
    int read(const NumberKey& key) const;
    bool write(const TextKey& key, std::string_view value) const { return writeText(key.section, key.key, value); }
    bool write(const SwitchKey& key, bool on) const;
    bool write(const SwitchKey& key, const char*) const = delete;   // a switch is written as a bool
    bool write(const NumberKey& key, int value) const;

    // The text data.ini holds for `key`, whatever its type ("" when absent): for the rules that
    // read a stored text in their own way, and for copying a value as it is.
    template <class T> std::string stored(const SettingKey<T>& key) const { return readText(key.section, key.key); }
    // Stores `text` as it is (what an older version or a person may have left, a copied value).
    template <class T> bool store(const SettingKey<T>& key, std::string_view text) const
    {
        return writeText(key.section, key.key, text);
    }
    // Whether a write would take this text (checked before anything is touched).
    template <class T> static bool acceptable(const SettingKey<T>& key, std::string_view text)
    {
        return acceptableText(key.section, key.key, text);
    }
    const std::string& path() const { return m_path; }

private:
    std::string readText(std::string_view section, std::string_view key) const;
    bool writeText(std::string_view section, std::string_view key, std::string_view value) const;
    static bool acceptableText(std::string_view section, std::string_view key, std::string_view value);

    std::string m_path;
};

// The folder of the running program (not the working directory), without a trailing slash.
std::string runFolder();
// Tests point the run folder at a temporary folder.
void setRunFolder(std::string folder);
// runFolder() + "/" + name
std::string runPath(std::string_view name);

// The places of `folder` the program writes that cannot be written now, as paths: its data.ini
// (a file beside which a new one is written and renamed over it) and its mydata/ folder.  Each is
// tried for real (a probe file made and removed), so a read-only mount or a data.ini that is a
// folder counts whoever runs the program.  Empty when both can be written.
std::vector<std::string> unwritablePlaces(const std::string& folder);

// The text data.ini of the run folder holds for `key`, and a text stored there as it is.
template <class T> std::string readSetting(const SettingKey<T>& key) { return SettingsFile(runPath("data.ini")).stored(key); }
template <class T> bool writeSetting(const SettingKey<T>& key, std::string_view text)
{
    return SettingsFile(runPath("data.ini")).store(key, text);
}

// Switches are on only when their value is exactly "真".
inline bool isOn(std::string_view value) { return value == "真"; }
inline const char* switchText(bool on) { return on ? "真" : "假"; }

} // namespace ostrel
