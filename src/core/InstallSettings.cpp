/*
 * Reads the installation values from data.ini in the run folder, opening a SettingsFile on that
 * path for each call, and derives the HIS address, the update server and the request count from
 * them.
 */
#include "core/InstallSettings.h"

#include "core/Settings.h"
#include "core/SettingsFile.h"

namespace ostrel {
namespace {

SettingsFile runSettings() { return SettingsFile(runPath("data.ini")); }

} // namespace

std::string installSetting(const TextKey& key) { return runSettings().read(key); }

void ensureInstallSettings()
{
    using namespace setting;
    const SettingsFile settings = runSettings();
    // In this order: a data.ini without the section gets them as earlier versions wrote them.
    for (const TextKey& key : {HisHost, UpdateServer, ProbeHost, MakerWeb, ChatGroup, OfficeDownload, OfficeProgram,
                               Calculator, Notepad, RemoteDesktop})
        if (settings.stored(key).empty()) settings.write(key, key.fallback);
    if (settings.stored(RequestsInFlight).empty()) settings.write(RequestsInFlight, RequestsInFlight.fallback);
    if (settings.stored(DesktopEntry).empty()) settings.write(DesktopEntry, DesktopEntry.fallback);
}

std::string hisBase() { return "http://" + installSetting(setting::HisHost) + ":8888"; }

std::string updateServer()
{
    std::string s = installSetting(setting::UpdateServer);
    while (!s.empty() && s.back() == '/') s.pop_back();
    return s;
}

int requestsInFlight()
{
    const int value = runSettings().read(setting::RequestsInFlight);
    // Zero, negative or unreadable values take the key's default, and 50 is clamped to 32.
    if (value < 1) return setting::RequestsInFlight.fallback;
    return value > 32 ? 32 : value;
}

} // namespace ostrel
