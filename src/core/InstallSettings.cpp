#include "core/InstallSettings.h"

#include "core/SettingsFile.h"

#include <charconv>
#include <utility>

namespace ostrel {
namespace {

// Defaults of the non-secret keys.  Secrets (table passwords, the update key) have none here.
const std::pair<const char*, const char*> kDefaults[] = {
    {install::HisHost, "127.0.0.1"},
    {install::UpdateServer, "http://127.0.0.1:8888"},
    {install::ProbeHost, "127.0.0.1"},
    {install::MakerWeb, "http://127.0.0.1:8888/tovk/index.html"},
    {install::ChatGroup, "http://127.0.0.1:8888/tovk/group.html"},
    {install::OfficeDownload, "https://www.libreoffice.org/download/"},
    {install::OfficeProgram, "/usr/lib/libreoffice/program/soffice"},
    {install::Calculator, "gnome-calculator"},
    {install::Notepad, "gedit"},
    {install::RemoteDesktop, "remmina"},
    {install::RequestsInFlight, "8"},
    {install::DesktopEntry, "真"},
};

const char* defaultOf(const char* key)
{
    for (const auto& [k, v] : kDefaults)
        if (std::string_view(k) == key) return v;
    return "";
}

} // namespace

std::string installSetting(const char* key)
{
    std::string value = readSetting(kInstallSection, key);
    return value.empty() ? std::string(defaultOf(key)) : value;
}

void ensureInstallSettings()
{
    for (const auto& [key, value] : kDefaults)
        if (readSetting(kInstallSection, key).empty()) writeSetting(kInstallSection, key, value);
}

std::string hisBase() { return "http://" + installSetting(install::HisHost) + ":8888"; }

std::string updateServer()
{
    std::string s = installSetting(install::UpdateServer);
    while (!s.empty() && s.back() == '/') s.pop_back();
    return s;
}

int requestsInFlight()
{
    const std::string text = installSetting(install::RequestsInFlight);
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 1) return 8;
    return value > 32 ? 32 : value;
}

} // namespace ostrel
