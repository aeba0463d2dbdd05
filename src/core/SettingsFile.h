#pragma once
// data.ini: a GBK INI file read and written one key at a time.  Sections and keys match without
// regard to case; an absent key reads empty; a value is cut at 10239 bytes when read.  Writes go
// to a temporary file renamed over the old one, under a file lock shared by every writer.  The file
// holds passwords: each write leaves it readable by its owner only (0600, or the narrower mode the
// file had), whatever the umask.  A file that exists but cannot be read is never written.
// A write changes one line or adds one; it is refused (false, the file untouched) when it could
// change the file's structure: a line break (CR or LF) or NUL anywhere, an empty key, a key with
// "=" or starting with "[", a section with "]", blanks at either end of a section or key.
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

class SettingsFile {
public:
    explicit SettingsFile(std::string path);
    std::string read(std::string_view section, std::string_view key) const;
    bool write(std::string_view section, std::string_view key, std::string_view value) const;
    // Whether write() would take these texts (checked before anything is touched).
    static bool acceptable(std::string_view section, std::string_view key, std::string_view value);
    const std::string& path() const { return m_path; }

private:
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

// data.ini in the run folder.
std::string readSetting(std::string_view section, std::string_view key);
bool writeSetting(std::string_view section, std::string_view key, std::string_view value);

// Switches are on only when their value is exactly "真".
inline bool isOn(std::string_view value) { return value == "真"; }
inline const char* switchText(bool on) { return on ? "真" : "假"; }

} // namespace ostrel
