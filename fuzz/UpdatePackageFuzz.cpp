// The unpacker and the all-or-nothing install: whatever the archive holds, nothing appears outside
// the run folder, no link is ever made, and afterwards the folder holds either its old files or the
// package's files, with no work area left.  Input: the bytes of a ZIP archive.
#include "FuzzSupport.h"

#include "core/FileSwap.h"
#include "updater/PackageUnpacker.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

using namespace ostrel;
using namespace ostrel::fuzz;
using namespace ostrel::updater;

namespace {

namespace fs = std::filesystem;

std::string g_sandbox;   // holds the run folder and nothing else

std::map<std::string, std::string> listing(const std::string& root)
{
    std::map<std::string, std::string> out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string rel = fs::relative(it->path(), root).string();
        if (it->is_symlink()) {
            out[rel] = "link";
        } else if (it->is_directory()) {
            out[rel] = "dir";
        } else {
            std::ifstream in(it->path(), std::ios::binary);
            std::ostringstream bytes;
            bytes << in.rdbuf();
            out[rel] = bytes.str();
        }
    }
    return out;
}

void resetRun(const std::string& run)
{
    fs::remove_all(run);
    fs::create_directories(run + "/mydata");
    std::ofstream(run + "/ostrel") << "old program";
    std::ofstream(run + "/data.ini") << "[软件配置]\r\n软件版本=0\r\n";
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char pattern[] = "/tmp/ostrel-fuzz-package-XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    g_sandbox = pattern;
    // The sandbox and its package file go when the run ends.
    std::atexit([] {
        std::error_code ec;
        fs::remove_all(g_sandbox, ec);
        fs::remove(g_sandbox + ".zip", ec);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65536) return 0;
    const std::string archive = g_sandbox + ".zip";
    {
        std::ofstream out(archive, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const std::string run = g_sandbox + "/run";
    resetRun(run);
    const auto before = listing(run);

    PackageContents contents;
    const bool readable = readPackage(archive, &contents).ok;
    // Announce whatever version the package carries, so the install goes as far as it can.
    const UnpackResult result = installPackage({archive, run, "data.ini", contents.version, "0"}, {});
    FUZZ_CHECK(!result.ok || readable);

    // Nothing beside the run folder, no link inside it, no work area left behind.
    std::size_t entries = 0;
    for (const auto& e : fs::directory_iterator(g_sandbox)) {
        ++entries;
        FUZZ_CHECK(e.path().filename() == "run");
    }
    FUZZ_CHECK(entries == 1);
    const auto after = listing(run);
    FUZZ_CHECK(!after.count(kSwapWorkFolder));
    for (const auto& [name, content] : after) FUZZ_CHECK(content != "link");
    if (!result.ok) {
        FUZZ_CHECK(after == before);
    } else {
        for (const auto& file : contents.files) FUZZ_CHECK(after.count(file) && after.at(file) != "dir");
        for (const auto& [name, content] : before)
            FUZZ_CHECK(after.count(name));   // an update replaces, it never removes
    }
    return 0;
}
