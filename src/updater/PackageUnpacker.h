#pragma once
// Unpacks the update package (a ZIP archive) over the run folder.  Every entry is checked before
// anything is written; each file goes to a temporary name in its folder and is renamed into place.
#include "core/net/Curl.h"

#include <functional>
#include <string>

namespace ostrel::updater {

struct UnpackResult {
    bool ok = false;
    std::string error;        // readable reason when !ok
};

// Checks every entry of `archivePath` against `folder`: no absolute name, no "..", no link that
// leads out of the folder, no entry whose existing folder on disk resolves outside it, no encrypted
// entry.  Nothing is written.
UnpackResult checkPackage(const std::string& archivePath, const std::string& folder);

// checkPackage, then the unpack.  `progress` gets whole percentages as they grow; 100 comes only
// after every entry is in place.  A stop request ends the unpack between entries (without 100).
UnpackResult unpackPackage(const std::string& archivePath, const std::string& folder,
                           const std::function<void(int)>& progress, const net::CancelToken* stop = nullptr);

} // namespace ostrel::updater
