#pragma once
// Installs the update package (a ZIP archive) over the run folder, all or nothing: the whole
// package is unpacked into a work area inside the run folder and checked, the new version is
// recorded in a staged copy of the settings file, and only then are the files swapped in together
// (core/FileSwap.h).  Any failure leaves the run folder as it was.
#include "core/FileSwap.h"
#include "core/net/Curl.h"

#include <functional>
#include <string>
#include <vector>

namespace ostrel::updater {

// The entry at the root of every package that holds its version (a line of text); it is read,
// not installed.
inline constexpr const char* kPackageVersionEntry = "update-version.txt";

struct UnpackResult {
    bool ok = false;
    std::string error;        // readable reason when !ok
};

// What a package holds, as checked by readPackage.
struct PackageContents {
    std::vector<std::string> files;      // clean relative paths (UTF-8), the version entry left out
    std::vector<std::string> folders;    // folder entries
    std::string version;                 // the version entry's text, trimmed; empty when absent
};

// Lists and checks every entry of `archivePath` without writing anything: no absolute name, no
// "..", no control character, no link or other special file, no encrypted entry, no name twice,
// no file where another entry needs a folder.  Names without the UTF-8 flag are read as GBK.
UnpackResult readPackage(const std::string& archivePath, PackageContents* contents = nullptr);

// Test hooks for faults: a byte budget after which writes fail as on a full disk, and the swap's
// hooks.
struct InstallHooks {
    long long writeBudget = -1;          // < 0: unlimited
    SwapHooks swap;
};

// Unpacks the checked package into `target`, a new empty folder; nothing is written outside it.
// A file entry without Unix attributes takes the mode of the file it will replace in
// `modeSource` (0644 when there is none).  `progress` gets 0 to 99 as bytes are written.
UnpackResult unpackInto(const std::string& archivePath, const std::string& target, const std::string& modeSource,
                        const std::function<void(int)>& progress = {}, const net::CancelToken* stop = nullptr,
                        const InstallHooks* hooks = nullptr);

struct InstallRequest {
    std::string archive;             // the verified package
    std::string folder;              // the run folder
    std::string settingsName;        // settings file relative to the run folder (records the version)
    std::string version;             // the version the description page announced
    std::string installedVersion;    // the version recorded before the update
};

// Finishes or undoes an interrupted earlier swap, checks the package and its version (it must be
// the announced one and not lower than the installed one), unpacks it into the work area, records
// the version, and swaps everything in.  `progress` grows from 0; 100 comes only once the new
// files and the version are in place.  A stop request is honoured until the swap begins.
UnpackResult installPackage(const InstallRequest& request, const std::function<void(int)>& progress,
                            const net::CancelToken* stop = nullptr, const InstallHooks* hooks = nullptr);

} // namespace ostrel::updater
