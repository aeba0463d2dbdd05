#include "app/NetworkConfig.h"

#include "core/Settings.h"
#include "core/SettingsFile.h"
#include "core/TextRoutines.h"

namespace ostrel {

namespace {

// Keys of the served file, in the order of setting::CompensationColumns.
const std::array<const char*, 12> kServedKeys = {
    "住院补偿表名=", "住院姓名列=",     "住院总费用列=",     "住院补偿费用列=",
    "门诊补偿表名=", "门诊姓名位置列=", "门诊总费用列=",     "门诊补偿费用列=",
    "医疗帮扶表名=", "帮扶姓名位置列=", "帮扶住院总费用列=", "帮扶费用列=",
};

constexpr const char* kEnd = "\\n";  // the two characters backslash and n

} // namespace

std::optional<NetworkConfig> readNetworkConfig(const std::string& text)
{
    if (text.empty()) return std::nullopt;
    NetworkConfig config;
    for (std::size_t i = 0; i < kServedKeys.size(); ++i) {
        config.columns[i] = TextBetween(text, kServedKeys[i], kEnd);
        if (config.columns[i] == kFetchFailed) return std::nullopt;
    }
    const std::string sync = TextBetween(text, "自动同步网络配置=", kEnd);
    if (sync == kFetchFailed) return std::nullopt;
    config.autoSync = isOn(sync);
    // Each value becomes one line of data.ini: a value that runs over a line (its end marker
    // missing, or a planted "\r\n[section]\r\nkey=") makes the whole file unusable.
    for (std::size_t i = 0; i < config.columns.size(); ++i)
        if (!SettingsFile::acceptable(setting::CompensationColumns[i], config.columns[i])) return std::nullopt;
    return config;
}

bool writeCompensationSettings(const SettingsFile& settings, const std::array<std::string, 12>& columns, bool autoSync)
{
    bool written = true;
    for (std::size_t i = 0; i < columns.size(); ++i)
        written = settings.write(setting::CompensationColumns[i], columns[i]) && written;
    return settings.write(setting::AutoSyncNetworkConfig, autoSync) && written;
}

bool storeNetworkConfig(const NetworkConfig& config)
{
    // Only the thirteen keys of this section, each written as one line.
    const SettingsFile settings(runPath("data.ini"));
    bool written = settings.write(setting::AutoSyncNetworkConfig, config.autoSync);
    for (std::size_t i = 0; i < config.columns.size(); ++i)
        written = settings.write(setting::CompensationColumns[i], config.columns[i]) && written;
    return written;
}

std::optional<NetworkConfig> syncNetworkConfig(const Fetcher& fetch)
{
    auto config = readNetworkConfig(fetchServerText(fetch, serverAddress("/tovk/peizhi.txt")));
    if (!config || !storeNetworkConfig(*config)) return std::nullopt;
    return config;
}

} // namespace ostrel
