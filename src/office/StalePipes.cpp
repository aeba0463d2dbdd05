#include "office/StalePipes.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>

namespace ostrel {

namespace {

// The paths of the sockets some process has bound now, from the kernel's table; nothing when the
// table cannot be read.
std::optional<std::set<std::string>> boundSockets()
{
    std::ifstream table("/proc/net/unix");
    if (!table) return std::nullopt;
    std::set<std::string> paths;
    std::string line;
    std::getline(table, line);   // the heading
    while (std::getline(table, line)) {
        // Num RefCount Protocol Flags Type St Inode Path
        std::istringstream fields(line);
        std::string field, path;
        int read = 0;
        while (read < 7 && fields >> field) ++read;
        if (read == 7 && std::getline(fields >> std::ws, path) && !path.empty() && path[0] == '/') paths.insert(path);
    }
    return paths;
}

// Nobody accepts a connection on the socket at `path`: asked only of a socket the table does not
// hold, so that a path written another way than it was bound never costs a live socket.
bool refuses(const std::string& path)
{
    sockaddr_un address{};
    if (path.size() >= sizeof address.sun_path) return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool refused =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 && errno == ECONNREFUSED;
    ::close(fd);
    return refused;
}

} // namespace

int removeStalePipes(const std::string& folder, const std::string& prefix, std::chrono::seconds minAge)
{
    namespace fs = std::filesystem;
    const auto bound = boundSockets();
    if (!bound) return 0;
    std::error_code ec;
    const std::time_t now = std::time(nullptr);
    int removed = 0;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string path = it->path().string();
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode) || info.st_uid != ::getuid()) continue;
        if (now - info.st_mtime < minAge.count()) continue;
        if (!bound->count(path) && refuses(path) && ::unlink(path.c_str()) == 0) ++removed;
    }
    return removed;
}

std::string officePipePath(const std::string& pipeName)
{
    return "/tmp/OSL_PIPE_" + std::to_string(::getuid()) + "_" + pipeName;
}

int removeStaleOfficePipes()
{
    const std::filesystem::path prefix = officePipePath("SingleOfficeIPC_");
    return removeStalePipes(prefix.parent_path().string(), prefix.filename().string(), std::chrono::seconds(10));
}

} // namespace ostrel
