/*
 * Replaces a set of files in a program folder with copies staged under the work folder's "new"
 * area, and journals the change so an interruption can be undone or finished. swapIntoFolder first
 * checks and plans every folder and file, then writes a "swapping" journal. It next moves each
 * existing file aside into "old", moves the staged file into place, and syncs the folders.
 * Rewriting the journal as "done" is the commit, after which the work area is deleted.
 * recoverInterruptedSwap runs under SwapLock, an exclusive non-blocking flock on the folder; it
 * clears a "done" journal and undoes a "swapping" one.
 */
#include "core/FileSwap.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>

namespace ostrel {

// "a/b/c" gives "a/b"; a top-level name gives "", for which makeFolders and needFolder do nothing.
std::string parentOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Creates each part of `relative` under `base`; an existing part is fine only if lstat shows a
// real directory, so a symlink or file in the way fails.
bool makeFolders(const std::string& base, const std::string& relative)
{
    std::string path = base;
    std::size_t from = 0;
    while (from < relative.size()) {
        auto slash = relative.find('/', from);
        if (slash == std::string::npos) slash = relative.size();
        path += "/" + relative.substr(from, slash - from);
        if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) return false;
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
        from = slash + 1;
    }
    return true;
}

namespace {

namespace fs = std::filesystem;

// readJournal rejects any journal whose first line differs.
constexpr const char* kJournalHeader = "ostrel-swap 1";
constexpr const char* kSwapping = "swapping";
constexpr const char* kDone = "done";

// Folders are listed shallow first because needFolder meets prefixes in that order; undo removes
// them deepest first.
struct Journal {
    std::string state;
    std::vector<std::string> folders;                     // created by the swap, shallow first
    std::vector<std::pair<bool, std::string>> files;      // (an old file existed, path)
};

std::string journalPath(const std::string& folder) { return swapWorkFolder(folder) + "/journal"; }
std::string oldFolder(const std::string& folder) { return swapWorkFolder(folder) + "/old"; }

bool exists(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// A relative path of plain parts: no "..", ".", empty part, leading slash or control character.
bool plainRelative(const std::string& path)
{
    // Rejecting control characters keeps newlines out, so each journal entry stays on one line.
    // The loop rejects empty parts, as in "a//b".
    if (path.empty() || path.front() == '/' || path.back() == '/') return false;
    for (unsigned char c : path)
        if (c < 0x20 || c == 0x7f) return false;
    std::size_t from = 0;
    while (from <= path.size()) {
        auto slash = path.find('/', from);
        if (slash == std::string::npos) slash = path.size();
        const std::string part = path.substr(from, slash - from);
        if (part.empty() || part == "." || part == "..") return false;
        from = slash + 1;
    }
    return true;
}

std::optional<std::string> realPath(const std::string& path)
{
    char buffer[PATH_MAX];
    if (!::realpath(path.c_str(), buffer)) return std::nullopt;
    return std::string(buffer);
}

bool syncPath(const std::string& path)
{
    // fsync on a folder opened read-only makes renames inside it durable.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}


// Example: "ostrel-swap 1", "swapping", "d lib", "f 1 lib/x.so", "end", one per line; readJournal
// needs the final "end" to trust the file.
std::string renderJournal(const Journal& j)
{
    std::ostringstream out;
    out << kJournalHeader << '\n' << j.state << '\n';
    for (const auto& f : j.folders) out << "d " << f << '\n';
    for (const auto& [existed, path] : j.files) out << "f " << (existed ? 1 : 0) << ' ' << path << '\n';
    out << "end\n";
    return out.str();
}

// Written to a temporary name, synced and renamed, so the journal is either whole or absent.
bool writeJournal(const std::string& folder, const Journal& j)
{
    const std::string path = journalPath(folder);
    const std::string tmp = path + ".new";
    const std::string text = renderJournal(j);
    // O_NOFOLLOW keeps a symlink planted at the temporary name from being followed.
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    bool ok = true;
    std::size_t off = 0;
    while (ok && off < text.size()) {
        const ssize_t w = ::write(fd, text.data() + off, text.size() - off);
        if (w <= 0) ok = false;
        else off += static_cast<std::size_t>(w);
    }
    // fsync and close run even after a failed write, and the rename happens only if all succeeded,
    // so a half-written journal never takes the real name.
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok) ::unlink(tmp.c_str());
    // Syncing the work folder makes the rename itself survive a crash.
    return ok && syncPath(swapWorkFolder(folder));
}

std::optional<Journal> readJournal(const std::string& folder)
{
    std::ifstream in(journalPath(folder), std::ios::binary);
    if (!in) return std::nullopt;
    std::string line;
    if (!std::getline(in, line) || line != kJournalHeader) return std::nullopt;
    Journal j;
    if (!std::getline(in, j.state) || (j.state != kSwapping && j.state != kDone)) return std::nullopt;
    bool ended = false;
    while (std::getline(in, line)) {
        if (line == "end") {
            ended = true;
            break;
        }
        // The size checks ensure a non-empty path; any unknown or unsafe line rejects the whole
        // journal.
        if (line.size() > 2 && line.compare(0, 2, "d ") == 0 && plainRelative(line.substr(2))) {
            j.folders.push_back(line.substr(2));
        } else if (line.size() > 4 && line.compare(0, 2, "f ") == 0 && (line[2] == '0' || line[2] == '1') &&
                   line[3] == ' ' && plainRelative(line.substr(4))) {
            j.files.emplace_back(line[2] == '1', line.substr(4));
        } else {
            return std::nullopt;
        }
    }
    if (!ended) return std::nullopt;
    return j;
}

// Puts every old file back and removes what the swap added.  Safe to run again after an
// interruption of its own: each step looks at what is on disk.
bool undo(const std::string& folder, const Journal& j)
{
    bool ok = true;
    // Files are walked in reverse plan order.
    for (auto it = j.files.rbegin(); it != j.files.rend(); ++it) {
        const auto& [existed, path] = *it;
        const std::string target = folder + "/" + path;
        const std::string saved = oldFolder(folder) + "/" + path;
        if (existed) {
            // A missing saved copy also covers a rerun in which this file was already restored.
            if (!exists(saved)) continue;   // never moved aside: the old file is still in place
            if (exists(target) && ::unlink(target.c_str()) != 0) ok = false;
            if (::rename(saved.c_str(), target.c_str()) != 0) ok = false;
        } else if (exists(target) && ::unlink(target.c_str()) != 0) {
            ok = false;
        }
    }
    // rmdir only removes empty folders; a failure is ignored and does not affect the result.
    for (auto it = j.folders.rbegin(); it != j.folders.rend(); ++it) ::rmdir((folder + "/" + *it).c_str());
    syncPath(folder);
    return ok;
}

void removeWorkArea(const std::string& folder)
{
    ::unlink(journalPath(folder).c_str());
    std::error_code ec;
    fs::remove_all(swapWorkFolder(folder), ec);
}

} // namespace

// LOCK_NB makes a second updater fail at once instead of waiting; m_fd stays -1 when the lock is
// not obtained, and closing the fd releases it.
SwapLock::SwapLock(const std::string& folder)
{
    m_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_fd >= 0 && ::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

SwapLock::~SwapLock()
{
    if (m_fd >= 0) ::close(m_fd);
}

std::string swapWorkFolder(const std::string& folder) { return folder + "/" + kSwapWorkFolder; }
std::string swapNewFolder(const std::string& folder) { return swapWorkFolder(folder) + "/new"; }

bool swapIntoFolder(const std::string& folder, const std::vector<std::string>& files,
                    const std::vector<std::string>& folders, std::string& error, const SwapHooks* hooks)
{
    // Every failure also deletes the work area, including the staged files.
    auto fail = [&](std::string why) {
        error = std::move(why);
        removeWorkArea(folder);
        return false;
    };
    const auto root = realPath(folder);
    if (!root) return fail("程序目录不存在");
    // Compares resolved paths against root plus "/", so "/opt/app2" does not count as inside
    // "/opt/app".
    auto inside = [&](const std::string& path) {
        const auto resolved = realPath(path);
        return resolved && (*resolved == *root || resolved->rfind(*root + "/", 0) == 0);
    };

    // Plan every step before the first change: folders to create, files to move aside.
    Journal j;
    j.state = kSwapping;
    std::set<std::string> known;
    // For "a/b" it checks "a" and then "a/b", each prefix only once across all entries. A missing
    // prefix is queued for creation, and its deeper prefixes are then missing too. An existing one
    // must be a directory after following symlinks and must resolve inside the folder.
    auto needFolder = [&](const std::string& relative) -> bool {
        std::size_t from = 0;
        while (from < relative.size()) {
            auto slash = relative.find('/', from);
            if (slash == std::string::npos) slash = relative.size();
            const std::string prefix = relative.substr(0, slash);
            from = slash + 1;
            if (!known.insert(prefix).second) continue;
            const std::string path = folder + "/" + prefix;
            struct stat st;
            if (::lstat(path.c_str(), &st) != 0) {
                j.folders.push_back(prefix);
                continue;
            }
            if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
                error = "程序目录中已有同名文件：" + prefix;
                return false;
            }
            if (!inside(path)) {
                error = "更新包含有越出程序目录的文件：" + prefix;
                return false;
            }
        }
        return true;
    };
    for (const auto& f : folders) {
        // A name starting with the work folder's name is refused, so an update cannot write into
        // its own work area.
        if (!plainRelative(f) || f.rfind(kSwapWorkFolder, 0) == 0) return fail("更新包含有无效的文件名：" + f);
        if (!needFolder(f)) return fail(error);
    }
    for (const auto& path : files) {
        if (!plainRelative(path) || path.rfind(kSwapWorkFolder, 0) == 0) return fail("更新包含有无效的文件名：" + path);
        if (!needFolder(parentOf(path))) return fail(error);
        struct stat st;
        const std::string staged = swapNewFolder(folder) + "/" + path;
        // lstat plus S_ISREG rejects a staged symlink or folder.
        if (::lstat(staged.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return fail("更新文件缺失：" + path);
        const std::string target = folder + "/" + path;
        const bool existed = ::lstat(target.c_str(), &st) == 0;
        if (existed && S_ISDIR(st.st_mode)) return fail("程序目录中已有同名文件夹：" + path);
        j.files.emplace_back(existed, path);
    }
    if (::mkdir(oldFolder(folder).c_str(), 0700) != 0 && errno != EEXIST) return fail("无法写入程序目录");
    // The journal exists before the first change, so any later interruption is recoverable.
    if (!writeJournal(folder, j)) return fail("无法写入程序目录");

    auto rollBack = [&](std::string why) {
        undo(folder, j);
        return fail(std::move(why));
    };
    // afterStep receives 1, 2, … after each rename, then 0 after the commit.
    int step = 0;
    auto stepDone = [&] {
        if (hooks && hooks->afterStep) hooks->afterStep(++step);
    };
    for (const auto& f : j.folders)
        if (::mkdir((folder + "/" + f).c_str(), 0755) != 0 && errno != EEXIST) return rollBack("无法创建目录：" + f);
    // Each target's parent folder is synced before the commit, so no "done" journal can precede
    // renames that did not reach the disk.
    std::set<std::string> touched{folder};
    for (const auto& [existed, path] : j.files) {
        const std::string target = folder + "/" + path;
        if (existed) {
            if (!makeFolders(oldFolder(folder), parentOf(path))) return rollBack("无法写入程序目录");
            if (::rename(target.c_str(), (oldFolder(folder) + "/" + path).c_str()) != 0)
                return rollBack("无法替换文件：" + path);
            stepDone();
        }
        if (::rename((swapNewFolder(folder) + "/" + path).c_str(), target.c_str()) != 0)
            return rollBack("无法替换文件：" + path);
        stepDone();
        touched.insert(parentOf(target));
    }
    for (const auto& dir : touched) syncPath(dir);

    // The commit point: from here on a recovery completes the swap instead of undoing it.
    j.state = kDone;
    // If the commit cannot be written the journal still reads "swapping", and the swap is undone.
    if (!writeJournal(folder, j)) return rollBack("无法写入程序目录");
    if (hooks && hooks->afterStep) hooks->afterStep(0);
    // An interruption here leaves a "done" journal, which recovery just clears.
    removeWorkArea(folder);
    return true;
}

SwapRecovery recoverInterruptedSwap(const std::string& folder, const SwapLock* held)
{
    if (!exists(swapWorkFolder(folder))) return SwapRecovery::Nothing;
    std::optional<SwapLock> own;
    // A caller already holding the lock passes it in, because a second flock on a new descriptor
    // would conflict even within one process.
    if (!held) {
        own.emplace(folder);
        if (!own->held()) return SwapRecovery::Busy;   // an update is under way
    }
    if (!exists(journalPath(folder))) {
        // Only prepared files were there: no swap had begun.
        removeWorkArea(folder);
        return SwapRecovery::Nothing;
    }
    const auto j = readJournal(folder);
    // The work area is kept, with the old files saved in it, when the journal cannot be read.
    if (!j) return SwapRecovery::Failed;   // keep the saved files for a person to look at
    if (j->state == kDone) {
        removeWorkArea(folder);
        return SwapRecovery::Completed;
    }
    // After a failed undo the work area stays, so the saved old files are not lost.
    if (!undo(folder, *j)) return SwapRecovery::Failed;
    removeWorkArea(folder);
    return SwapRecovery::Undone;
}

} // namespace ostrel
