/*
 * Builds and writes the desktop's application-menu entry for one run folder. desktopEntryPath
 * picks the location from XDG_DATA_HOME or HOME, and an empty result means neither is usable.
 * desktopEntryText puts together the key=value text: string values are escaped, and the Exec
 * program is quoted as well. installDesktopEntry writes a ".new" file beside the entry and renames
 * it over the entry, so the entry is never left half written. desktopEntryOnFirstStart installs
 * the entry once, when the marker file exists and data.ini allows it, and then deletes the marker.
 */
#include "app/DesktopEntry.h"

#include "core/Log.h"
#include "core/Settings.h"
#include "core/SettingsFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace ostrel {
namespace {

namespace fs = std::filesystem;

// A value of a string key: backslash and the control characters the format names are escaped.
std::string escapeValue(const std::string& text)
{
    // Escaping keeps each value on its own line: a tab inside "a<tab>b" becomes backslash followed
    // by t.
    std::string out;
    for (char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    return out;
}

// One argument of Exec: always quoted; inside the quotes ", `, $ and \ take a backslash, and %
// is doubled (field codes).  The result is then escaped as any string value.
std::string execArgument(const std::string& path)
{
    // Quoting comes first and escaping second. For /opt/a$b%c the quoted form is "/opt/a\$b%%c",
    // and escapeValue then doubles that backslash in the file. Doing the steps in the other order
    // would lose the string-level escape.
    std::string quoted = "\"";
    for (char c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        if (c == '%') quoted += '%';
        quoted += c;
    }
    quoted += '"';
    return escapeValue(quoted);
}

} // namespace

std::string desktopEntryPath()
{
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    fs::path base;
    // Only an absolute XDG_DATA_HOME is used; an empty or relative one falls back to HOME.
    if (dataHome && *dataHome == '/') {
        base = dataHome;
    } else {
        const char* home = std::getenv("HOME");
        // The empty string tells both installDesktopEntry and removeDesktopEntry to fail with
        // their reason.
        if (!home || *home != '/') return {};
        base = fs::path(home) / ".local" / "share";
    }
    return (base / "applications" / "ostrel.desktop").string();
}

std::string desktopIconPath(const std::string& runFolder) { return runFolder + "/icons/ostrel-256.png"; }

std::string desktopEntryText(const std::string& runFolder)
{
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Version=1.4\n"
           "Name=Ostrel 工作台\n"
           "Exec=" + execArgument(runFolder + "/ostrel") + "\n"
           "Path=" + escapeValue(runFolder) + "\n"
           "Icon=" + escapeValue(desktopIconPath(runFolder)) + "\n"
           "Terminal=false\n"
           "Categories=Office;MedicalSoftware;\n"
           "StartupNotify=true\n"
           "StartupWMClass=ostrel\n";
}

bool installDesktopEntry(const std::string& runFolder, std::string& error)
{
    const std::string path = desktopEntryPath();
    if (path.empty()) {
        error = "neither XDG_DATA_HOME nor HOME names a folder";
        return false;
    }
    std::error_code ec;
    // Making an applications folder that already exists is not an error.
    fs::create_directories(fs::path(path).parent_path(), ec);
    if (ec) {
        error = "cannot make " + fs::path(path).parent_path().string() + ": " + ec.message();
        return false;
    }
    // The temporary file sits in the same folder, so the rename below stays on one filesystem and
    // replaces the entry in one step.
    const std::string temp = path + ".new";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << desktopEntryText(runFolder);
        // The stream is closed before it is tested, so a failed final flush is also caught.
        out.close();
        if (!out) {
            fs::remove(temp, ec);
            error = "cannot write " + temp;
            return false;
        }
    }
    ::chmod(temp.c_str(), 0755);   // some desktops start only entries marked executable
    fs::rename(temp, path, ec);
    if (ec) {
        fs::remove(temp, ec);
        error = "cannot write " + path + ": " + ec.message();
        return false;
    }
    logEvent("desktop", "menu entry written: " + path);
    return true;
}

bool removeDesktopEntry(std::string& error)
{
    const std::string path = desktopEntryPath();
    if (path.empty()) {
        error = "neither XDG_DATA_HOME nor HOME names a folder";
        return false;
    }
    std::error_code ec;
    // Removing a file that is not there sets no error, so a missing entry counts as removed.
    fs::remove(path, ec);
    if (ec) {
        error = "cannot remove " + path + ": " + ec.message();
        return false;
    }
    logEvent("desktop", "menu entry removed: " + path);
    return true;
}

bool desktopEntryOnFirstStart(const std::string& runFolder)
{
    const fs::path marker = fs::path(runFolder) / kFirstStartMarker;
    std::error_code ec;
    // With no marker this is not a first start; an error while checking also counts as no marker.
    if (!fs::exists(marker, ec)) return false;
    bool written = false;
    if (SettingsFile(runFolder + "/data.ini").read(setting::DesktopEntry)) {
        std::string error;
        written = installDesktopEntry(runFolder, error);
        if (!written) logEvent("desktop", "menu entry not written: " + error);
    }
    // The marker goes whether or not the entry was written, so a failed write is not tried again
    // on the next start.
    fs::remove(marker, ec);
    return written;
}

} // namespace ostrel
