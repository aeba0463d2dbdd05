/*
 * Pulls the manifest's keyed values and the description page's version and text out of fetched
 * text. It also reads and writes the installed version in the settings file through SettingsFile.
 */
#include "updater/UpdateManifest.h"

#include "core/Gbk.h"
#include "core/Settings.h"
#include "core/SettingsFile.h"
#include "core/TextRoutines.h"

namespace ostrel::updater {
namespace {

// Each value runs from its key up to the literal two characters "/n", the separator that the
// description page also turns into CR LF.
std::string value(std::string_view text, std::string_view key) { return TextBetween(text, key, "/n"); }

} // namespace

UpdateManifest parseManifest(std::string_view text)
{
    const std::string t = gbk::roundTrip(text);
    UpdateManifest m;
    m.settingsName = value(t, "本地版本=");
    m.descriptionUrl = value(t, "远程版本及介绍=");
    m.closeBefore = value(t, "更新前需关闭=");
    m.restartWanted = isOn(value(t, "是否重启电脑="));
    m.afterUpdate = value(t, "更新后执行文件=");
    m.updateNow = isOn(value(t, "立即更新="));
    m.packageUrl = value(t, "下载地址=");
    return m;
}

DescriptionPage parseDescriptionPage(std::string_view text)
{
    const std::string t = gbk::roundTrip(text);
    DescriptionPage page;
    // Text beginning with "<" is taken as an error page and parsed no further.
    if (!t.empty() && t.front() == '<') {
        page.errorPage = true;
        return page;
    }
    page.description = ReplaceMany(t, {{"/n", "\r\n"}}, -1, 1, true);
    const auto open = t.find('[');
    if (open != std::string::npos) {
        const auto close = t.find(']', open + 1);
        // For "[2.1] fixes" the version is "2.1"; without a closing "]" it stays empty, which
        // prepareUpdate treats as no update.
        if (close != std::string::npos) page.remoteVersion = t.substr(open + 1, close - open - 1);
    }
    return page;
}

std::string localVersion(const std::string& settingsPath)
{
    return SettingsFile(settingsPath).read(setting::InstalledVersion);
}

bool writeLocalVersion(const std::string& settingsPath, const std::string& version)
{
    return SettingsFile(settingsPath).write(setting::InstalledVersion, version);
}

} // namespace ostrel::updater
