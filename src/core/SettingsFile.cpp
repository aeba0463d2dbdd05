/*
 * Reads and writes single keys of a GBK-encoded INI file, and also finds the program's folder and
 * checks whether its data.ini and mydata folder can be written. Each read loads the whole file,
 * converts each line from GBK to UTF-8 and looks for the section header and then the key,
 * comparing both after ASCII lowercasing. Each write takes an exclusive flock on a companion
 * ".lock" file and rebuilds the lines with one line replaced or inserted. It writes them with CRLF
 * endings to a temporary file with owner-only permissions, fsyncs it and renames it over the
 * original. The run folder is cached in a mutex-guarded global that only setRunFolder fills; until
 * then it is derived from /proc/self/exe on each call.
 */
#include "core/SettingsFile.h"

#include "core/Gbk.h"
#include "core/TextRoutines.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

namespace ostrel {
namespace {

// Limit, in GBK bytes, on a value returned by readText; a longer value is cut after the last whole
// character that fits.
constexpr std::size_t kValueLimit = 10239;

// False only when the file cannot be opened, so an existing empty file gives true with empty
// bytes.
bool readBytes(const std::string& path, std::string& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    bytes = buffer.str();
    return true;
}

// Splits on LF and drops one trailing CR per line, so LF and CRLF files read alike; the empty
// piece after a final newline is dropped so a rewrite does not add a blank line. Example:
// "a\r\nb\r\n" gives {"a", "b"}.
std::vector<std::string> splitLines(const std::string& bytes)
{
    std::vector<std::string> lines = Split(bytes, "\n");
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    for (auto& line : lines)
        if (!line.empty() && line.back() == '\r') line.pop_back();
    return lines;
}

bool equalNoCase(std::string_view a, std::string_view b) { return ToLowerAscii(a) == ToLowerAscii(b); }

// Section name of a line "[name]" (UTF-8), or false.
bool sectionOf(const std::string& utf8Line, std::string& name)
{
    // Trimming first lets a header have blanks before "[", while the name is what lies between "["
    // and the first "]", trimmed, with anything after "]" ignored: "  [ Net ] x" gives "Net", and
    // "[]" gives an empty name.
    const std::string t = Trim(utf8Line);
    if (t.size() < 2 || t.front() != '[') return false;
    const auto close = t.find(']');
    if (close == std::string::npos) return false;
    name = Trim(std::string_view(t).substr(1, close - 1));
    return true;
}

// Key and value of a line "key=value" (UTF-8), or false.
bool keyOf(const std::string& utf8Line, std::string& key, std::string& value)
{
    // Splits at the first "=", so a value may itself hold "=": ` a = "b=c" ` gives key "a" and
    // value "b=c"; only a matching pair of quotes at both ends is removed, and "=x" is refused for
    // its empty key.
    const auto eq = utf8Line.find('=');
    if (eq == std::string::npos) return false;
    key = Trim(std::string_view(utf8Line).substr(0, eq));
    value = Trim(std::string_view(utf8Line).substr(eq + 1));
    if (value.size() >= 2 && ((value.front() == '"' && value.back() == '"') || (value.front() == '\'' && value.back() == '\'')))
        value = value.substr(1, value.size() - 2);
    return !key.empty();
}

// Examples: "/usr/bin/x" gives "/usr/bin", "/x" gives "/", and "x" with no slash gives ".".
std::string folderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// An exclusive lock on a companion lock file, held for the life of the object.  Serialises
// writers in every thread and process; readers need none because the file is replaced by rename.
class WriteLock {
public:
    explicit WriteLock(const std::string& path)
    {
        // The ".lock" file beside the settings file is created when missing and never removed;
        // flock blocks until every other holder has released it. A failed open leaves m_fd at -1
        // and the destructor has nothing to release.
        m_fd = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (m_fd >= 0) ::flock(m_fd, LOCK_EX);
    }
    ~WriteLock()
    {
        if (m_fd >= 0) {
            ::flock(m_fd, LOCK_UN);
            ::close(m_fd);
        }
    }
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;

private:
    int m_fd = -1;
};

// The mode of a new data.ini: the owner's only, and never more than the file it replaces allows
// (an administrator's 0400 stays 0400).
mode_t modeFor(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return 0600;
    // Masking with 0600 keeps only the owner's read and write bits of the existing file: 0644
    // gives 0600, 0400 stays 0400, and a missing file gets 0600.
    return info.st_mode & 0600;
}

// A new file `path` with exactly `mode` whatever the umask; a file or link left there by a writer
// that died with the same name is removed first, never written through.
int createPrivate(const std::string& path, mode_t mode)
{
    // At most two attempts: O_EXCL with O_NOFOLLOW never opens an existing file or follows a link,
    // so an EEXIST leftover is unlinked and creation is tried once more; any other error, or a
    // failed unlink, gives -1.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0) {
            // open's mode is reduced by the umask, so fchmod sets the exact bits; if that fails,
            // the new file is closed and removed rather than left with other bits.
            if (::fchmod(fd, mode) == 0) return fd;
            ::close(fd);
            ::unlink(path.c_str());
            return -1;
        }
        if (errno != EEXIST || ::unlink(path.c_str()) != 0) return -1;
    }
    return -1;
}

// Guards g_runFolder, which runFolder reads and setRunFolder writes from any thread.
std::mutex g_runFolderMutex;
// Empty means unset, and runFolder then reads /proc/self/exe instead.
std::string g_runFolder;

} // namespace

SettingsFile::SettingsFile(std::string path) : m_path(std::move(path)) {}

std::string SettingsFile::read(const TextKey& key) const
{
    std::string value = stored(key);
    // An empty stored value counts as absent, so a text key cannot read back as empty while its
    // fallback is non-empty.
    return value.empty() ? std::string(key.fallback) : value;
}

bool SettingsFile::read(const SwitchKey& key) const
{
    const std::string value = stored(key);
    if (value.empty()) return key.fallback;
    // With a default of on, every stored text except switchText(false) reads as on; with a default
    // of off, only a text isOn accepts does. For example, a stored "1" reads on under the first
    // rule and off under the second.
    return key.fallback ? value != switchText(false) : isOn(value);
}

int SettingsFile::read(const NumberKey& key) const
{
    const std::string text = stored(key);
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must parse: "12abc" stops early and "+5" is refused by from_chars, and an
    // out-of-range number gives an error; each of these yields the fallback. Values reach here
    // already trimmed by keyOf.
    return error == std::errc() && end == text.data() + text.size() && !text.empty() ? value : key.fallback;
}

bool SettingsFile::write(const SwitchKey& key, bool on) const { return store(key, switchText(on)); }

bool SettingsFile::write(const NumberKey& key, int value) const { return store(key, std::to_string(value)); }

std::string SettingsFile::readText(std::string_view section, std::string_view key) const
{
    std::string bytes;
    if (!readBytes(m_path, bytes)) return {};
    bool inSection = false;
    // inSection is set again at every header, so repeated sections with the same name are all
    // searched, and the first matching key in file order wins.
    for (const auto& raw : splitLines(bytes)) {
        const std::string line = gbk::toUtf8(raw);
        std::string name, k, v;
        if (sectionOf(line, name)) {
            inSection = equalNoCase(name, section);
            continue;
        }
        if (inSection && keyOf(line, k, v) && equalNoCase(k, key)) {
            // The limit applies to the GBK form, so the value is converted back to measure it; a
            // value within the limit is returned as parsed, without a second conversion.
            std::string g = gbk::fromUtf8(v);
            if (g.size() > kValueLimit) {
                std::size_t cut = 0;
                // Walks whole characters with gbk::charLength: for 5120 two-byte characters (10240
                // bytes), it stops after 5119 characters, so 10238 bytes are kept.
                while (cut < g.size()) {
                    const std::size_t len = gbk::charLength(g, cut);
                    if (cut + len > kValueLimit) break;
                    cut += len;
                }
                g.resize(cut);
                return gbk::toUtf8(g);
            }
            return v;
        }
    }
    return {};
}

bool SettingsFile::acceptableText(std::string_view section, std::string_view key, std::string_view value)
{
    // The explicit length of 3 keeps the NUL inside the view; a view built from the literal alone
    // would end before it.
    static constexpr std::string_view kBreaks("\r\n\0", 3);
    for (std::string_view text : {section, key, value})
        if (text.find_first_of(kBreaks) != std::string_view::npos) return false;
    // These key rules make the written line parse back as the same key: an "=" would split it
    // elsewhere, a leading "[" could make it read as a header, and outer blanks would be trimmed
    // away.
    if (key.empty() || key.find('=') != std::string_view::npos || key.front() == '[' || Trim(key) != key) return false;
    if (section.find(']') != std::string_view::npos || Trim(section) != section) return false;
    return true;
}

bool SettingsFile::writeText(std::string_view section, std::string_view key, std::string_view value) const
{
    if (!acceptableText(section, key, value)) return false;
    // Held from before the read until after the rename, so two writers cannot both start from the
    // same old contents and lose one change.
    WriteLock lock(m_path);
    std::string bytes;
    // A file that is there but cannot be read is left alone: rewriting it would drop every other key.
    if (!readBytes(m_path, bytes) && ::access(m_path.c_str(), F_OK) == 0) return false;
    // A missing file falls through with empty bytes, and the write then creates it.
    std::vector<std::string> lines = splitLines(bytes);
    const std::string newLine = gbk::fromUtf8(std::string(key) + "=" + std::string(value));

    bool inSection = false, sectionFound = false, done = false;
    std::size_t insertAt = lines.size();
    // The scan ends at the first matching key in the first section of that name; keyOf trims keys,
    // so blank lines never match.
    for (std::size_t i = 0; i < lines.size() && !done; ++i) {
        const std::string line = gbk::toUtf8(lines[i]);
        std::string name, k, v;
        if (sectionOf(line, name)) {
            // Only the first section with this name is edited; a later duplicate is never reached.
            if (inSection) break;          // end of our section: insert before the next one
            inSection = equalNoCase(name, section);
            if (inSection) {
                sectionFound = true;
                // insertAt moves past each non-blank line of the section, so a new key goes after
                // its last entry, ahead of any blank lines that separate it from the next header.
                insertAt = i + 1;
            }
            continue;
        }
        if (!inSection) continue;
        if (keyOf(line, k, v) && equalNoCase(k, key)) {
            lines[i] = gbk::fromUtf8(k + "=" + std::string(value));   // the stored spelling of the key stays
            done = true;
        } else if (!Trim(line).empty()) {
            insertAt = i + 1;
        }
    }
    if (!done) {
        if (sectionFound) {
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insertAt), newLine);
        } else {
            // A missing section is added at the end of the file, with the key as its only line.
            lines.push_back(gbk::fromUtf8("[" + std::string(section) + "]"));
            lines.push_back(newLine);
        }
    }

    std::string out;
    // Every line, including the last, ends in CRLF.
    for (const auto& line : lines) out += line + "\r\n";

    std::ostringstream tmpName;
    // The process id and thread id keep temporary names apart between concurrent writers in
    // different processes or threads.
    tmpName << m_path << ".tmp" << ::getpid() << "_" << std::this_thread::get_id();
    const std::string tmp = tmpName.str();
    const int fd = createPrivate(tmp, modeFor(m_path));
    if (fd < 0) return false;
    std::size_t written = 0;
    // write may store fewer bytes than asked, so the loop continues from where it stopped; an
    // error or a zero return ends it, and the size check below then fails the write.
    while (written < out.size()) {
        const ssize_t n = ::write(fd, out.data() + written, out.size() - written);
        if (n <= 0) break;
        written += static_cast<std::size_t>(n);
    }
    // fsync before rename, so the name never points at a file whose data has not reached the disk.
    const bool ok = written == out.size() && ::fsync(fd) == 0;
    ::close(fd);
    // rename replaces the file in one step, so readers see either the old contents or the new, and
    // never a partial file; on any failure the temporary file is removed and the original stays.
    if (!ok || ::rename(tmp.c_str(), m_path.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

namespace {

// Whether a new file can be made in `folder` (made and removed at once).
bool canCreateIn(const std::string& folder)
{
    // O_EXCL with a name that includes the process id creates only a new file of this process's
    // own, never an existing one.
    const std::string probe = folder + "/.ostrel-write-probe-" + std::to_string(::getpid());
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

} // namespace

std::vector<std::string> unwritablePlaces(const std::string& folder)
{
    std::vector<std::string> places;
    const std::string ini = folder + "/data.ini";
    struct stat info {};
    bool iniWritable = canCreateIn(folder);
    // data.ini is replaced by rename, so its folder must allow a new file; an existing data.ini
    // must also be a regular file that opens for writing. O_APPEND with no data written leaves it
    // unchanged.
    if (iniWritable && ::stat(ini.c_str(), &info) == 0) {
        const int fd = S_ISREG(info.st_mode) ? ::open(ini.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC) : -1;
        iniWritable = fd >= 0;
        if (fd >= 0) ::close(fd);
    }
    if (!iniWritable) places.push_back(ini);
    const std::string data = folder + "/mydata";
    // The trailing slash marks the entry as a folder in the returned list.
    if (!canCreateIn(data)) places.push_back(data + "/");
    return places;
}

std::string runFolder()
{
    {
        std::lock_guard lock(g_runFolderMutex);
        // The lock covers only the cache lookup; the /proc fallback below needs no shared state
        // and is not cached.
        if (!g_runFolder.empty()) return g_runFolder;
    }
    char buffer[4096];
    // readlink adds no terminator, so the string is built from the returned length; failure gives
    // ".".
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return ".";
    return folderOf(std::string(buffer, static_cast<std::size_t>(n)));
}

void setRunFolder(std::string folder)
{
    std::lock_guard lock(g_runFolderMutex);
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    g_runFolder = std::move(folder);
}

std::string runPath(std::string_view name) { return runFolder() + "/" + std::string(name); }

} // namespace ostrel
