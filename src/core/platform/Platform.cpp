/*
 * Keeps one process-wide Platform behind a mutex: platform() builds the Linux one lazily, and
 * setPlatform swaps in another and hands back the old one.
 */
#include "core/platform/Platform.h"

#include "core/platform/LinuxPlatform.h"

#include <mutex>

namespace ostrel {
namespace {

std::mutex g_mutex;
std::unique_ptr<Platform> g_platform;

} // namespace

Platform& platform()
{
    std::lock_guard lock(g_mutex);
    // A null left by setPlatform is filled again here.
    if (!g_platform) g_platform = std::make_unique<LinuxPlatform>();
    return *g_platform;
}

std::unique_ptr<Platform> setPlatform(std::unique_ptr<Platform> replacement)
{
    std::lock_guard lock(g_mutex);
    std::unique_ptr<Platform> previous = std::move(g_platform);
    g_platform = std::move(replacement);
    return previous;
}

} // namespace ostrel
