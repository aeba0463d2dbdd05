// Sockets left by killed offices go; a socket in use, a young one, another name or a plain file stay.
#include "office/StalePipes.h"

#include "../core/TempFolder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

using namespace ostrel;

namespace {

// A socket bound at `path`, listening when `listening`; closed (the file stays) when not.
int bindSocket(const std::string& path, bool listening)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path must also hold the terminating zero that the memcpy below copies, hence strictly
    // less than its size.
    EXPECT_LT(path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // bind creates the socket file at path; it stays on disk after close, which is what makes a
    // dead socket.
    EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << path;
    if (listening) {
        EXPECT_EQ(::listen(fd, 1), 0);
        return fd;
    }
    ::close(fd);
    // Only the listening socket stays open, so only its descriptor needs closing by the caller.
    return -1;
}

void makeOld(const std::string& path)
{
    // Two hours back, past the one-hour age limit passed to removeStalePipes below.
    const timespec twoHoursAgo{std::time(nullptr) - 7200, 0};
    const timespec times[2] = {twoHoursAgo, twoHoursAgo};
    // AT_SYMLINK_NOFOLLOW sets the access and modification times of the entry itself.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

} // namespace

TEST(StalePipes, OnlyOldSocketsNobodyHoldsAreRemoved)
{
    test::TempFolder folder("pipes");
    const std::string dir = folder.path().string() + "/";
    const int live = bindSocket(dir + "P_live", true);
    bindSocket(dir + "P_dead", false);
    bindSocket(dir + "P_young", false);
    bindSocket(dir + "Q_dead", false);
    std::ofstream(dir + "P_file") << "x";
    // P_young is left out, so its times stay current and under the age limit.
    for (const char* old : {"P_live", "P_dead", "Q_dead", "P_file"}) makeOld(dir + old);

    // Only P_dead has the P_ prefix, is older than 3600 seconds, has no listener and is a socket,
    // so exactly one is removed.
    EXPECT_EQ(removeStalePipes(folder.path().string(), "P_", std::chrono::seconds(3600)), 1);
    const struct {
        const char* name;
        bool stays;
    } cases[] = {{"P_dead", false}, {"P_live", true}, {"P_young", true}, {"Q_dead", true}, {"P_file", true}};
    for (const auto& c : cases) EXPECT_EQ(std::filesystem::exists(dir + c.name), c.stays) << c.name;
    ::close(live);
}
