/*
 * Decides whether an update goes ahead, and formats the download display. prepareUpdate fetches
 * the manifest, keeps its settings file inside the run folder, and reads the installed version. It
 * then fetches the description page and returns a plan only when the remote version differs, the
 * manifest asks for an update now and the named process is gone. The other functions turn the plan
 * and the byte counts into a program path, a percentage and MB text.
 */
#include "updater/UpdateCheck.h"

#include "core/platform/Platform.h"
#include "updater/PathRules.h"

#include <algorithm>

namespace ostrel::updater {

std::string manifestUrl(const std::string& updateServer) { return updateServer + "/tovk/updata.txt"; }

std::optional<UpdatePlan> prepareUpdate(const std::string& runFolder, const std::string& manifestAddress,
                                        const FetchText& fetch, Platform& platform)
{
    // A failed fetch is parsed as empty text rather than stopping here; the checks below decide.
    const UpdateManifest manifest = parseManifest(fetch(manifestAddress).value_or(std::string()));

    // The settings file named by the manifest must lie inside the run folder.
    const auto settingsPath = insideFolder(runFolder, manifest.settingsName);
    if (!settingsPath) return std::nullopt;

    UpdatePlan plan;
    plan.runFolder = runFolder;
    plan.settingsPath = *settingsPath;
    // insideFolder returns runFolder + "/" + the clean name, so this cuts back to the clean form:
    // "/run" and "/run/cfg/a.ini" give "cfg/a.ini".
    plan.settingsName = settingsPath->substr(runFolder.size() + 1);
    plan.localVersion = localVersion(plan.settingsPath);

    const DescriptionPage page = parseDescriptionPage(fetch(manifest.descriptionUrl).value_or(std::string()));
    if (page.errorPage || page.remoteVersion.empty() || page.remoteVersion == plan.localVersion) return std::nullopt;
    // The update-now switch and the ending of processes come after the version checks, so nothing
    // is ended unless an update would follow. The ways of ending are tried in turn, and only a
    // process still running stops the update.
    if (!manifest.updateNow) return std::nullopt;
    // A program that is not running counts as closed: the work-bench usually ends by itself right
    // after starting the updater.  One that runs and cannot be ended stops the update.
    if (!manifest.closeBefore.empty() && !platform.endProcessByWindowTitle(manifest.closeBefore) &&
        !platform.endProcessByProgram(manifest.closeBefore) && platform.isRunning(manifest.closeBefore))
        return std::nullopt;

    plan.remoteVersion = page.remoteVersion;
    plan.description = page.description;
    plan.packageUrl = manifest.packageUrl;
    plan.restartWanted = manifest.restartWanted;
    plan.afterUpdate = manifest.afterUpdate;
    return plan;
}

std::optional<std::string> afterUpdateProgram(const UpdatePlan& plan)
{
    if (plan.afterUpdate.empty()) return std::nullopt;
    return insideFolder(plan.runFolder, plan.afterUpdate);
}

int downloadPercent(std::int64_t done, std::int64_t total)
{
    // Gives 0 until a total is known. Otherwise it rounds done*100/total half up: 1 of 3 gives
    // (200+3)/6 = 33, and 2 of 3 gives 67. More bytes than announced are capped at 100.
    if (total <= 0 || done <= 0) return 0;
    // Wide arithmetic: a server may announce any length.
    const auto wide = (static_cast<__int128>(done) * 200 + total) / (static_cast<__int128>(total) * 2);
    return static_cast<int>(std::min<__int128>(wide, 100));
}

std::string megabytes(std::int64_t bytes)
{
    if (bytes < 0) bytes = 0;
    // Hundredths of a MB, rounded half up (524288 is half of 1048576): 1572864 bytes give 150,
    // shown as "1.5"; 52429 bytes give 5, shown as "0.05".
    const auto hundredths = static_cast<std::int64_t>((static_cast<__int128>(bytes) * 100 + 524288) / 1048576);
    std::string text = std::to_string(hundredths / 100);
    const int cents = static_cast<int>(hundredths % 100);
    if (cents != 0) {
        text += '.';
        text += static_cast<char>('0' + cents / 10);
        if (cents % 10 != 0) text += static_cast<char>('0' + cents % 10);
    }
    return text;
}

std::string downloadStatus(std::int64_t done, std::int64_t total)
{
    return "正在下载:" + megabytes(done) + "MB/" + megabytes(total) + "MB  进度:" +
           std::to_string(downloadPercent(done, total)) + "%";
}

} // namespace ostrel::updater
