#pragma once
// The update manifest and the decisions of the update check; the restart script.
#include "app/Fetch.h"

#include <string>

namespace ostrel {

struct Manifest {
    std::string latestVersion;     // text as served, "获取失败" when missing
    std::string downloadAddress;
    std::string introduction;
    std::string oldVersionUsable;  // "真" lets the user decline the update
};

// Reads the manifest text (already converted from UTF-8).
Manifest readManifest(const std::string& text);
// The latest version is the single-precision number at the start of its text (0 without one).
// Newer when it exceeds the program's own version by more than 0.0000001.
bool isNewer(const std::string& latestVersion);

// What the automatic check asks and says.
std::string updateQuestion(const Manifest& m);       // caption "更新信息"
std::string manualUpdateInfo(const Manifest& m);     // caption "新版信息"

// The restart script: waits about `pauses - 1` seconds, starts `programPath` and deletes itself.
std::string restartScript(const std::string& programPath, int pauses = 2);

} // namespace ostrel
