#pragma once
// The updater's checks before any window: manifest, installed version, remote version, the
// "update now" switch and the process to end.  Every "no" ends the updater silently.
#include "updater/UpdateManifest.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace ostrel {
class Platform;
}

namespace ostrel::updater {

// A GET of a whole resource: the body, or nullopt when it could not be fetched.
using FetchText = std::function<std::optional<std::string>(const std::string& url)>;

struct UpdatePlan {
    std::string runFolder;
    std::string settingsPath;
    std::string settingsName;    // the same, relative to the run folder
    std::string localVersion;
    std::string remoteVersion;
    std::string description;
    std::string packageUrl;
    bool restartWanted = false;
    std::string afterUpdate;     // as written in the manifest; empty for none
};

// The manifest address on the update server.
std::string manifestUrl(const std::string& updateServer);

// Runs the checks; nullopt means stop.  Ends the "更新前需关闭=" process through `platform`; one
// that is not running counts as closed.
std::optional<UpdatePlan> prepareUpdate(const std::string& runFolder, const std::string& manifestAddress,
                                        const FetchText& fetch, Platform& platform);

// The after-update program as a full path inside the run folder; nullopt when the value is empty
// or leads out of the folder.
std::optional<std::string> afterUpdateProgram(const UpdatePlan& plan);

// Download display: whole percent (0 while the total is unknown) and the status line.
int downloadPercent(std::int64_t done, std::int64_t total);
// Bytes in MB, rounded to two places, without trailing zeros ("0", "1.5", "12.25").
std::string megabytes(std::int64_t bytes);
std::string downloadStatus(std::int64_t done, std::int64_t total);

} // namespace ostrel::updater
