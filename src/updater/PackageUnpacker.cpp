/*
 * Checks and installs an update package held in a zip archive. listEntries opens the archive and
 * refuses it unless every entry has a relative name inside the program folder, is not encrypted,
 * is neither a link nor a special file, and clashes with no other entry; readPackage and
 * unpackInto both start from that list. installPackage, under the swap lock, first recovers an
 * interrupted swap and checks the package's version text. It then unpacks every file into the
 * staging folder of the work area, records the new version in a staged settings file and hands the
 * staged files to swapIntoFolder. Each failure before the swap removes the work area and returns a
 * readable reason.
 */
#include "updater/PackageUnpacker.h"

#include "core/FileSwap.h"

#include "core/Gbk.h"
#include "core/NumberFormat.h"
#include "core/Settings.h"
#include "core/SettingsFile.h"
#include "core/TextRoutines.h"
#include "updater/PathRules.h"
#include "updater/UpdateManifest.h"

#include <zip.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace ostrel::updater {
namespace {

namespace fs = std::filesystem;

enum class Kind { File, Folder, Version };

// One checked archive entry; `size` is the uncompressed size from its stat, or 0 when the archive
// gives none.
struct Entry {
    zip_uint64_t index = 0;
    std::string name;           // clean relative path
    Kind kind = Kind::File;
    bool hasMode = false;       // Unix attributes present
    mode_t mode = 0644;
    zip_uint64_t size = 0;
};

using Archive = std::unique_ptr<zip_t, decltype(&zip_discard)>;
using EntryFile = std::unique_ptr<zip_file_t, decltype(&zip_fclose)>;

// The version entry is read whole into memory, so a larger one is refused as damaged.
constexpr zip_uint64_t kVersionEntryLimit = 256;

UnpackResult failure(std::string text) { return {false, std::move(text)}; }

// The entry's name in UTF-8.  libzip hands the stored bytes back unchanged under "strict" rules
// only when they are ASCII or flagged UTF-8; any other name was written in the local code page
// of the machine that made the package, which for our packages is GBK.
std::string entryName(zip_t* archive, zip_uint64_t index)
{
    const char* raw = zip_get_name(archive, index, ZIP_FL_ENC_RAW);
    const char* strict = zip_get_name(archive, index, ZIP_FL_ENC_STRICT);
    if (!raw) return {};
    if (strict && std::string_view(raw) == std::string_view(strict)) return raw;
    return gbk::toUtf8(raw);
}

bool hasControlCharacter(std::string_view name)
{
    return std::any_of(name.begin(), name.end(), [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return c < 0x20 || c == 0x7f;
    });
}

bool readWhole(zip_t* archive, zip_uint64_t index, std::string& out)
{
    EntryFile file(zip_fopen_index(archive, index, 0), &zip_fclose);
    if (!file) return false;
    char buffer[4096];
    zip_int64_t n;
    while ((n = zip_fread(file.get(), buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<std::size_t>(n));
    // n is 0 only at the end of the entry; a negative n is a read or checksum error and gives
    // false.
    return n == 0;
}

// Opens the archive and lists its entries, checking each; the archive stays open for the unpack.
UnpackResult listEntries(const std::string& archivePath, Archive& archive, std::vector<Entry>& entries)
{
    int error = 0;
    // ZIP_CHECKCONS makes libzip check the archive's consistency on opening, so a damaged central
    // directory fails here.
    archive.reset(zip_open(archivePath.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error));
    if (!archive) return failure("更新包不是有效的压缩文件");
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    std::set<std::string> files, folders;
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(archive.get(), index, 0, &st) != 0) return failure("更新包已损坏");
        const std::string raw = entryName(archive.get(), index);
        // An entry whose name cannot be read counts as damage.
        if (raw.empty()) return failure("更新包已损坏");
        if (hasControlCharacter(raw)) return failure("更新包含有无效的文件名");
        const auto clean = cleanRelative(raw);
        if (!clean) return failure("更新包含有越出程序目录的文件：" + raw);
        // Nothing may unpack into the work area's own folder; the first path component is compared
        // with its name.
        if (clean->substr(0, clean->find('/')) == kSwapWorkFolder) return failure("更新包含有无效的文件名：" + raw);
        if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
            return failure("更新包含有加密文件：" + raw);

        Entry e;
        e.index = index;
        e.name = *clean;
        e.size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        mode_t unixMode = 0;
        if (zip_file_get_external_attributes(archive.get(), index, 0, &opsys, &attributes) == 0 &&
            opsys == ZIP_OPSYS_UNIX)
            unixMode = static_cast<mode_t>(attributes >> 16);
        const mode_t type = unixMode & S_IFMT;
        // An update needs plain files and folders only; a link could lead later entries anywhere.
        if (S_ISLNK(unixMode)) return failure("更新包含有链接文件：" + raw);
        if (type != 0 && type != S_IFREG && type != S_IFDIR) return failure("更新包含有特殊文件：" + raw);
        // A folder is recognised by its Unix type or by a trailing slash or backslash in its name.
        if (type == S_IFDIR || raw.back() == '/' || raw.back() == '\\') {
            e.kind = Kind::Folder;
            folders.insert(e.name);
        } else {
            // Two file entries with the same clean name would overwrite each other, so the second
            // one is refused; repeated folder entries are allowed.
            if (!files.insert(e.name).second) return failure("更新包含有重复的文件：" + raw);
            // Only the permission bits are kept; a mode without any leaves the entry to modeFor's
            // fallbacks.
            if (unixMode & 0777) {
                e.hasMode = true;
                e.mode = unixMode & 0777;
            }
            if (e.name == kPackageVersionEntry) e.kind = Kind::Version;
        }
        entries.push_back(std::move(e));
    }
    // A file cannot stand where another entry needs a folder.
    for (const auto& e : entries) {
        // Every ancestor of every entry is checked: a file "lib" next to an entry "lib/x.so" would
        // stand where a folder is needed.
        for (std::string up = parentOf(e.name); !up.empty(); up = parentOf(up))
            if (files.count(up)) return failure("更新包含有重复的文件：" + up);
        if (e.kind == Kind::Folder && files.count(e.name)) return failure("更新包含有重复的文件：" + e.name);
    }
    return {true, {}};
}

// The mode a file entry gets: its own, else that of the file it replaces, else 0644.
mode_t modeFor(const Entry& e, const std::string& modeSource)
{
    if (e.hasMode) return e.mode;
    struct stat st;
    // With the installed folder as modeSource, an updated program keeps its executable bits when
    // the archive carries no mode.
    if (!modeSource.empty() && ::stat((modeSource + "/" + e.name).c_str(), &st) == 0 && S_ISREG(st.st_mode))
        return st.st_mode & 0777;
    return 0644;
}

enum class WriteOutcome { Ok, Damaged, WriteFailed, DiskFull };

WriteOutcome writeEntry(zip_t* archive, const Entry& e, const std::string& target, mode_t mode,
                        long long& budget, const std::function<void(zip_uint64_t)>& advance)
{
    // Created with mode 0600 and given its final mode only once complete; O_EXCL refuses a name
    // that already exists in the target folder.
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return errno == ENOSPC ? WriteOutcome::DiskFull : WriteOutcome::WriteFailed;
    WriteOutcome outcome = WriteOutcome::Ok;
    EntryFile file(zip_fopen_index(archive, e.index, 0), &zip_fclose);
    if (!file) outcome = WriteOutcome::Damaged;
    char buffer[65536];
    zip_uint64_t written = 0;
    while (outcome == WriteOutcome::Ok) {
        const zip_int64_t n = zip_fread(file.get(), buffer, sizeof buffer);
        if (n < 0) outcome = WriteOutcome::Damaged;   // a read error or a checksum mismatch
        if (n <= 0) break;
        std::size_t off = 0;
        while (outcome == WriteOutcome::Ok && off < static_cast<std::size_t>(n)) {
            std::size_t chunk = static_cast<std::size_t>(n) - off;
            // A budget of -1 means no limit. Otherwise writing stops at the budget and the entry
            // fails as disk full: a budget of 100 against a 4096-byte chunk writes 100 bytes, then
            // reports DiskFull on the next pass.
            if (budget >= 0 && static_cast<long long>(chunk) > budget) {
                chunk = static_cast<std::size_t>(budget);
                if (chunk == 0) {
                    outcome = WriteOutcome::DiskFull;
                    break;
                }
            }
            const ssize_t w = ::write(fd, buffer + off, chunk);
            // A write that stores nothing or fails ends the entry; errno ENOSPC or EDQUOT makes
            // the outcome DiskFull.
            if (w <= 0) {
                outcome = errno == ENOSPC || errno == EDQUOT ? WriteOutcome::DiskFull : WriteOutcome::WriteFailed;
            } else {
                off += static_cast<std::size_t>(w);
                if (budget >= 0) budget -= w;
            }
        }
        written += static_cast<zip_uint64_t>(n);
        // advance receives the bytes read from this entry so far; unpackInto adds the sizes of the
        // earlier entries.
        advance(written);
    }
    // An entry whose stated size differs from the bytes it yields counts as damaged.
    if (outcome == WriteOutcome::Ok && written != e.size) outcome = WriteOutcome::Damaged;
    // The mode is set and the data synced only after every byte is in and checked, so a failed
    // entry never gets its final mode.
    if (outcome == WriteOutcome::Ok && (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0))
        outcome = errno == ENOSPC || errno == EDQUOT ? WriteOutcome::DiskFull : WriteOutcome::WriteFailed;
    if (::close(fd) != 0 && outcome == WriteOutcome::Ok) outcome = WriteOutcome::WriteFailed;
    return outcome;
}

bool copyFile(const std::string& from, const std::string& to)
{
    std::error_code ec;
    // overwrite_existing replaces any file already at `to`, and the error code keeps the copy from
    // throwing.
    return fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec) && !ec;
}

void removeWorkArea(const std::string& folder)
{
    std::error_code ec;
    // Errors are ignored, since an absent work area is the usual case.
    fs::remove_all(swapWorkFolder(folder), ec);
}

} // namespace

UnpackResult readPackage(const std::string& archivePath, PackageContents* contents)
{
    Archive archive(nullptr, &zip_discard);
    std::vector<Entry> entries;
    UnpackResult result = listEntries(archivePath, archive, entries);
    // Without `contents`, only the checks run; on a failed check, `contents` is left untouched.
    if (!result.ok || !contents) return result;
    *contents = {};
    for (const auto& e : entries) {
        if (e.kind == Kind::Folder) {
            contents->folders.push_back(e.name);
        } else if (e.kind == Kind::File) {
            contents->files.push_back(e.name);
        } else {
            std::string text;
            // A version entry larger than the limit, or one that cannot be read whole, fails the
            // package as damaged.
            if (e.size > kVersionEntryLimit || !readWhole(archive.get(), e.index, text))
                return failure(std::string("更新包已损坏：") + kPackageVersionEntry);
            contents->version = Trim(text);
        }
    }
    return result;
}

UnpackResult unpackInto(const std::string& archivePath, const std::string& target, const std::string& modeSource,
                        const std::function<void(int)>& progress, const net::CancelToken* stop,
                        const InstallHooks* hooks)
{
    Archive archive(nullptr, &zip_discard);
    std::vector<Entry> entries;
    UnpackResult checked = listEntries(archivePath, archive, entries);
    if (!checked.ok) return checked;

    zip_uint64_t total = 0;
    // Progress counts file bytes only; folders and the version entry add nothing to it.
    for (const auto& e : entries) total += e.kind == Kind::File ? e.size : 0;
    int shown = -1;
    zip_uint64_t doneBefore = 0;
    auto report = [&](zip_uint64_t done) {
        // Capped at 99, so 100 is reported only by installPackage after the swap. With a total of
        // 2000 and 1500 bytes done, p is 75. `shown` keeps any percentage from being reported
        // twice or going backwards.
        const int p = total == 0 ? 0 : static_cast<int>(std::min<zip_uint64_t>(99, done * 100 / total));
        if (p > shown) {
            shown = p;
            if (progress) progress(p);
        }
    };
    report(0);
    // Without hooks there is no write budget (-1).
    long long budget = hooks ? hooks->writeBudget : -1;
    for (const auto& e : entries) {
        if (stop && stop->cancelled()) return failure("已取消");
        if (e.kind == Kind::Version) continue;
        // A folder entry creates itself and a file entry its parent folders, so the archive's
        // entries need no particular order.
        const std::string parent = e.kind == Kind::Folder ? e.name : parentOf(e.name);
        if (!parent.empty() && !makeFolders(target, parent)) return failure("无法创建目录：" + parent);
        if (e.kind != Kind::File) continue;
        switch (writeEntry(archive.get(), e, target + "/" + e.name, modeFor(e, modeSource), budget,
                           [&](zip_uint64_t n) { report(doneBefore + n); })) {
        case WriteOutcome::Ok: break;
        case WriteOutcome::Damaged: return failure("更新包已损坏：" + e.name);
        case WriteOutcome::DiskFull: return failure("磁盘空间不足，无法写入文件：" + e.name);
        case WriteOutcome::WriteFailed: return failure("无法写入文件：" + e.name);
        }
        // The entry's stated size moves the base for the next entry's progress; writeEntry has
        // already checked that it matches the bytes read.
        doneBefore += e.size;
    }
    return {true, {}};
}

UnpackResult installPackage(const InstallRequest& request, const std::function<void(int)>& progress,
                            const net::CancelToken* stop, const InstallHooks* hooks)
{
    const std::string& folder = request.folder;
    // The lock is held for the whole install, so two updates of the same folder cannot interleave.
    const SwapLock lock(folder);
    if (!lock.held()) return failure("另一个更新正在进行");
    // A swap left half done by an earlier run is recovered first, before the work area it may use
    // is removed below.
    if (recoverInterruptedSwap(folder, &lock) == SwapRecovery::Failed)
        return failure("上次未完成的更新无法恢复，请检查程序目录中的 " + std::string(kSwapWorkFolder));

    PackageContents contents;
    UnpackResult checked = readPackage(request.archive, &contents);
    if (!checked.ok) return checked;
    if (contents.version.empty()) return failure("更新包中没有版本信息");
    if (contents.version != request.version)
        return failure("更新包的版本（" + contents.version + "）与公布的版本（" + request.version + "）不符");
    // The versions are compared as numbers with a small tolerance, so a package of the installed
    // version counts as not lower and may be reinstalled.
    if (static_cast<double>(parseSingle(contents.version)) <
        static_cast<double>(parseSingle(request.installedVersion)) - 0.0000001)
        return failure("更新包的版本（" + contents.version + "）低于已安装的版本（" + request.installedVersion + "）");
    // The settings name is cleaned like an entry name, so it cannot point outside the program
    // folder.
    const auto settingsName = cleanRelative(request.settingsName);
    if (!settingsName) return failure("设置文件名无效");

    removeWorkArea(folder);
    // The work area and its staging folder are made with mode 0700; any leftover work area was
    // removed just before, so mkdir does not trip over an old one.
    if (::mkdir(swapWorkFolder(folder).c_str(), 0700) != 0 || ::mkdir(swapNewFolder(folder).c_str(), 0700) != 0) {
        removeWorkArea(folder);
        return failure(errno == ENOSPC ? "磁盘空间不足，无法写入程序目录" : "无法写入程序目录");
    }
    const std::string staging = swapNewFolder(folder);
    // The installed folder is the mode source, so replaced files keep their installed modes when
    // the package gives none.
    UnpackResult unpacked = unpackInto(request.archive, staging, folder, progress, stop, hooks);
    if (!unpacked.ok) {
        removeWorkArea(folder);
        return unpacked;
    }

    // The new version goes into a staged copy of the settings file and is swapped in with the rest.
    std::vector<std::string> files = contents.files;
    const std::string stagedSettings = staging + "/" + *settingsName;
    // A package without a settings file gets a staged copy of the installed one, so that only the
    // version changes; when none is installed, no copy is made.
    if (std::find(files.begin(), files.end(), *settingsName) == files.end()) {
        const std::string current = folder + "/" + *settingsName;
        struct stat st;
        const bool ok = makeFolders(staging, parentOf(*settingsName)) &&
                        (::stat(current.c_str(), &st) != 0 || copyFile(current, stagedSettings));
        if (!ok) {
            removeWorkArea(folder);
            return failure("无法记录新版本");
        }
        // The staged settings file joins the file list, so the swap carries it in with the
        // package's own files.
        files.push_back(*settingsName);
    } else {
        // A package that brings a settings file of its own still leaves the installation's record
        // tables readable: their key, made at the installation's first start, is carried over.
        const std::string key = SettingsFile(folder + "/" + *settingsName).read(setting::RecordTablePassword);
        const SettingsFile staged(stagedSettings);
        // The key is written only when the installation has one and the package's own file has
        // none; a key the package brings is kept.
        if (!key.empty() && staged.read(setting::RecordTablePassword).empty() &&
            !staged.write(setting::RecordTablePassword, key)) {
            removeWorkArea(folder);
            return failure("无法记录新版本");
        }
    }
    if (!writeLocalVersion(stagedSettings, request.version)) {
        removeWorkArea(folder);
        return failure("无法记录新版本");
    }
    ::unlink((stagedSettings + ".lock").c_str());
    // A cancel is checked once more here, before the swap; `stop` is not passed on to
    // swapIntoFolder.
    if (stop && stop->cancelled()) {
        removeWorkArea(folder);
        return failure("已取消");
    }

    std::string error;
    if (!swapIntoFolder(folder, files, contents.folders, error, hooks ? &hooks->swap : nullptr))
        return failure(error);
    // 100 is reported only after the swap succeeds; unpacking stops at 99.
    if (progress) progress(100);
    return {true, {}};
}

} // namespace ostrel::updater
