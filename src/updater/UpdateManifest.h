#pragma once
// The update manifest (updata.txt) and the version-and-description page, as the updater reads them.
#include <string>
#include <string_view>

namespace ostrel::updater {

struct UpdateManifest {
    std::string settingsName;      // "本地版本=": settings file, relative to the run folder
    std::string descriptionUrl;    // "远程版本及介绍="
    std::string closeBefore;       // "更新前需关闭=": window title or program file name
    bool restartWanted = false;    // "是否重启电脑=" is "真"
    std::string afterUpdate;       // "更新后执行文件=": program relative to the run folder
    bool updateNow = false;        // "立即更新=" is "真"
    std::string packageUrl;        // "下载地址="
};

struct DescriptionPage {
    bool errorPage = false;        // first character "<": no update
    std::string remoteVersion;     // between the first "[" and the first "]" after it; empty when absent
    std::string description;       // whole text with every "/n" turned into CR LF
};

// `text` is the manifest as fetched (UTF-8); it passes through the GBK round trip first.  A
// missing key reads as "获取失败", like any other value.
UpdateManifest parseManifest(std::string_view text);
DescriptionPage parseDescriptionPage(std::string_view text);

// The installed version: 软件版本 of section 软件配置 in `settingsPath`, "1.0.0.0" when absent.
std::string localVersion(const std::string& settingsPath);
bool writeLocalVersion(const std::string& settingsPath, const std::string& version);

} // namespace ostrel::updater
