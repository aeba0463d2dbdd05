#pragma once
// The compensation column settings served as /tovk/peizhi.txt, and their place in data.ini.
#include "app/Fetch.h"

#include <array>
#include <optional>
#include <string>

namespace ostrel {

class SettingsFile;

struct NetworkConfig {
    std::array<std::string, 12> columns;  // in the order of setting::CompensationColumns
    bool autoSync = false;                // the served "自动同步网络配置=" is "真"
};

// Reads the configuration file (already converted).  Empty when the file is empty, any of the
// thirteen keys (or its end marker) is missing, or a value would not fit on one line of data.ini:
// such a text is not a valid set of settings.
std::optional<NetworkConfig> readNetworkConfig(const std::string& text);

// Fetches /tovk/peizhi.txt and, when it is complete, writes 自动同步网络配置 and the twelve
// columns into data.ini.  A failed or incomplete fetch changes no stored setting.
std::optional<NetworkConfig> syncNetworkConfig(const Fetcher& fetch);

// Writes a configuration read into data.ini; false when any value was refused.
bool storeNetworkConfig(const NetworkConfig& config);

// Writes the thirteen values as given (the settings window's "确定"); false when any was refused.
bool writeCompensationSettings(const SettingsFile& settings, const std::array<std::string, 12>& columns, bool autoSync);

} // namespace ostrel
