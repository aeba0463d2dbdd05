#pragma once
// The installation's values (the keys of section 安装配置 in core/Settings.h) as the layers below
// the windows read them from the run folder's data.ini.
#include "core/SettingKey.h"

#include <string>

namespace ostrel {

// The value of an installation key in the run folder's data.ini, its default when empty.
std::string installSetting(const TextKey& key);
// Writes the defaults of absent non-secret keys into data.ini.
void ensureInstallSettings();
// "http://" + HIS host + ":8888"
std::string hisBase();
// Update server address without a trailing slash.
std::string updateServer();
// How many HIS requests a long fetch (invoice reports, in-ward queries) keeps in flight: 1..32,
// 8 when the setting is absent or not a number.
int requestsInFlight();

} // namespace ostrel
