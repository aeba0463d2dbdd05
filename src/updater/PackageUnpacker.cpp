#include "updater/PackageUnpacker.h"

#include "updater/PathRules.h"

#include <zip.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ostrel::updater {
namespace {

enum class Kind { File, Folder, Link };

struct Entry {
    zip_uint64_t index = 0;
    std::string name;           // clean relative path
    Kind kind = Kind::File;
    mode_t mode = 0644;
    zip_uint64_t size = 0;
    std::string linkTarget;
};

using Archive = std::unique_ptr<zip_t, decltype(&zip_discard)>;
using EntryFile = std::unique_ptr<zip_file_t, decltype(&zip_fclose)>;

UnpackResult failure(std::string text) { return {false, std::move(text)}; }

std::string parentOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

bool readEntry(zip_t* archive, zip_uint64_t index, std::string& out)
{
    EntryFile file(zip_fopen_index(archive, index, 0), &zip_fclose);
    if (!file) return false;
    char buffer[4096];
    zip_int64_t n;
    while ((n = zip_fread(file.get(), buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<std::size_t>(n));
    return n == 0;
}

// A link target, taken relative to the link's folder, must stay inside the run folder.
bool linkStaysInside(const std::string& entryName, const std::string& target)
{
    if (target.empty() || target.front() == '/' || target.front() == '\\') return false;
    std::vector<std::string> parts;
    const std::string parent = parentOf(entryName);
    std::string walk = parent.empty() ? target : parent + "/" + target;
    for (char& c : walk)
        if (c == '\\') c = '/';
    std::size_t from = 0;
    while (from <= walk.size()) {
        const auto slash = walk.find('/', from);
        const std::string part = walk.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
        if (part == "..") {
            if (parts.empty()) return false;
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        if (slash == std::string::npos) break;
        from = slash + 1;
    }
    return true;
}

// Opens the archive and lists its entries, checking each; the archive stays open for the unpack.
UnpackResult listEntries(const std::string& archivePath, const std::string& folder, Archive& archive,
                         std::vector<Entry>& entries)
{
    int error = 0;
    archive.reset(zip_open(archivePath.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error));
    if (!archive) return failure("更新包不是有效的压缩文件");
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(archive.get(), index, 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
            return failure("更新包已损坏");
        const std::string raw = st.name;
        const auto clean = cleanRelative(raw);
        if (!clean) return failure("更新包含有越出程序目录的文件：" + raw);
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
        if (S_ISLNK(unixMode)) {
            e.kind = Kind::Link;
            if (!readEntry(archive.get(), index, e.linkTarget)) return failure("更新包已损坏：" + raw);
            const std::string parent = parentOf(e.name);
            if (!linkStaysInside(e.name, e.linkTarget) ||
                !resolvesInside(folder, folder + "/" + (parent.empty() ? "" : parent + "/") + e.linkTarget))
                return failure("更新包含有越出程序目录的链接：" + raw);
        } else if (S_ISDIR(unixMode) || raw.back() == '/' || raw.back() == '\\') {
            e.kind = Kind::Folder;
        } else if (unixMode & 0777) {
            e.mode = unixMode & 0777;
        }
        // Folders already on disk (links among them) must not lead out of the run folder.
        if (!resolvesInside(folder, folder + "/" + (e.kind == Kind::Folder ? e.name : parentOf(e.name))))
            return failure("更新包含有越出程序目录的文件：" + raw);
        entries.push_back(std::move(e));
    }
    return {true, {}};
}

bool makeFolders(const std::string& folder, const std::string& relative)
{
    std::string path = folder;
    std::size_t from = 0;
    while (from < relative.size()) {
        auto slash = relative.find('/', from);
        if (slash == std::string::npos) slash = relative.size();
        path += "/" + relative.substr(from, slash - from);
        if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) return false;
        struct stat st;
        if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
        from = slash + 1;
    }
    return true;
}

std::string temporaryName(const std::string& target)
{
    const auto slash = target.rfind('/');
    return target.substr(0, slash + 1) + ".~upd." + target.substr(slash + 1) + "." + std::to_string(::getpid());
}

bool writeFile(zip_t* archive, const Entry& e, const std::string& target, zip_uint64_t& written,
               const std::function<void(zip_uint64_t)>& advance)
{
    const std::string tmp = temporaryName(target);
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    bool ok = true;
    EntryFile file(zip_fopen_index(archive, e.index, 0), &zip_fclose);
    if (!file) ok = false;
    char buffer[65536];
    while (ok) {
        const zip_int64_t n = zip_fread(file.get(), buffer, sizeof buffer);
        if (n < 0) ok = false;    // a read error or a checksum mismatch
        if (n <= 0) break;
        std::size_t off = 0;
        while (ok && off < static_cast<std::size_t>(n)) {
            const ssize_t w = ::write(fd, buffer + off, static_cast<std::size_t>(n) - off);
            if (w <= 0) ok = false;
            else off += static_cast<std::size_t>(w);
        }
        written += static_cast<zip_uint64_t>(n);
        advance(written);
    }
    ok = ok && ::fchmod(fd, e.mode) == 0 && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok) ok = ::rename(tmp.c_str(), target.c_str()) == 0;
    if (!ok) ::unlink(tmp.c_str());
    return ok;
}

bool placeLink(const Entry& e, const std::string& target)
{
    const std::string tmp = temporaryName(target);
    ::unlink(tmp.c_str());
    if (::symlink(e.linkTarget.c_str(), tmp.c_str()) != 0) return false;
    if (::rename(tmp.c_str(), target.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

} // namespace

UnpackResult checkPackage(const std::string& archivePath, const std::string& folder)
{
    Archive archive(nullptr, &zip_discard);
    std::vector<Entry> entries;
    return listEntries(archivePath, folder, archive, entries);
}

UnpackResult unpackPackage(const std::string& archivePath, const std::string& folder,
                           const std::function<void(int)>& progress, const net::CancelToken* stop)
{
    Archive archive(nullptr, &zip_discard);
    std::vector<Entry> entries;
    UnpackResult checked = listEntries(archivePath, folder, archive, entries);
    if (!checked.ok) return checked;

    zip_uint64_t total = 0;
    for (const auto& e : entries) total += e.kind == Kind::File ? e.size : 0;
    int shown = -1;
    zip_uint64_t doneBefore = 0;
    auto report = [&](zip_uint64_t done) {
        // 100 is kept for the moment every entry is in place.
        const int p = total == 0 ? 0 : static_cast<int>(std::min<zip_uint64_t>(99, done * 100 / total));
        if (p > shown) {
            shown = p;
            if (progress) progress(p);
        }
    };
    report(0);
    for (const auto& e : entries) {
        if (stop && stop->cancelled()) return failure("已取消");
        const std::string target = folder + "/" + e.name;
        const std::string parent = e.kind == Kind::Folder ? e.name : parentOf(e.name);
        if (!parent.empty() && !makeFolders(folder, parent)) return failure("无法创建目录：" + parent);
        // Checked again now that the folders exist: nothing may be written outside the run folder.
        if (!resolvesInside(folder, folder + (parent.empty() ? "" : "/" + parent)))
            return failure("更新包含有越出程序目录的文件：" + e.name);
        if (e.kind == Kind::Link) {
            if (!placeLink(e, target)) return failure("无法写入文件：" + e.name);
        } else if (e.kind == Kind::File) {
            zip_uint64_t written = 0;
            if (!writeFile(archive.get(), e, target, written, [&](zip_uint64_t n) { report(doneBefore + n); }))
                return failure("无法写入文件：" + e.name);
            doneBefore += e.size;
        }
    }
    if (progress) progress(100);
    return {true, {}};
}

} // namespace ostrel::updater
