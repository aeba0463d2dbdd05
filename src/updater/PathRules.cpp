/*
 * Turns names from a manifest or package into paths that cannot leave a folder. cleanRelative
 * rejects absolute, drive-letter and ".." names from the text alone. resolvesInside then checks on
 * disk, through realpath, that the deepest existing part lies under the folder's real path.
 * insideFolder runs the two in that order.
 */
#include "updater/PathRules.h"

#include "core/TextRoutines.h"

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

namespace ostrel::updater {
namespace {

std::optional<std::string> realPath(const std::string& path)
{
    char buffer[PATH_MAX];
    if (!::realpath(path.c_str(), buffer)) return std::nullopt;
    return std::string(buffer);
}

// A name with no slash gives ".", and "/x" or "/" give "/", so walking up reaches a point where
// the parent equals the path.
std::string parentOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

} // namespace

std::optional<std::string> cleanRelative(std::string_view name)
{
    std::string n(name);
    for (char& c : n)
        if (c == '\\') c = '/';
    if (n.empty() || n.front() == '/') return std::nullopt;
    if (n.size() >= 2 && n[1] == ':') return std::nullopt;   // "C:..."
    std::vector<std::string> parts;
    for (const auto& part : Split(n, "/")) {
        if (part.empty() || part == ".") continue;
        if (part == "..") return std::nullopt;
        parts.push_back(part);
    }
    if (parts.empty()) return std::nullopt;
    // "a\.\b//c" becomes "a/b/c"; "./C:x" slips past the first drive check and is caught here once
    // "." is dropped.
    if (parts.front().size() >= 2 && parts.front()[1] == ':') return std::nullopt;   // "./C:..."
    return Join(parts, "/");
}

bool resolvesInside(const std::string& folder, const std::string& path)
{
    const auto root = realPath(folder);
    if (!root) return false;
    std::string probe = path;
    std::optional<std::string> resolved;
    // A file not yet created is judged by its deepest existing ancestor: for /run/new/a.txt with
    // only /run present, /run is compared.
    while (!(resolved = realPath(probe))) {
        const std::string up = parentOf(probe);
        if (up == probe) return false;
        probe = up;
    }
    // The added "/" keeps /runx from passing as inside /run; a root of "/" is used as is.
    return *resolved == *root || StartsWith(*resolved, *root == "/" ? *root : *root + "/");
}

std::optional<std::string> insideFolder(const std::string& folder, std::string_view name)
{
    const auto clean = cleanRelative(name);
    if (!clean) return std::nullopt;
    std::string path = folder + "/" + *clean;
    if (!resolvesInside(folder, path)) return std::nullopt;
    return path;
}

} // namespace ostrel::updater
