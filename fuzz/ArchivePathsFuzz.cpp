// The path rules of the updater: a clean relative name never climbs, never starts at the root or
// a drive, has no empty part and cleans to itself; a name accepted inside a folder lies below it.
// Input: a name as a package or a manifest may carry it.
#include "FuzzSupport.h"

#include "core/TextRoutines.h"
#include "updater/PathRules.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

using namespace ostrel;
using namespace ostrel::fuzz;
using namespace ostrel::updater;

namespace {
std::string g_folder;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char pattern[] = "/tmp/ostrel-fuzz-paths-XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    g_folder = pattern;
    std::atexit([] {   // the folder goes when the run ends
        std::error_code ec;
        std::filesystem::remove_all(g_folder, ec);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096) return 0;
    const std::string name(bytesOf(data, size));
    const auto clean = cleanRelative(name);
    if (clean) {
        FUZZ_CHECK(!clean->empty() && clean->front() != '/' && clean->back() != '/');
        FUZZ_CHECK(clean->find('\\') == std::string::npos);
        FUZZ_CHECK(!(clean->size() >= 2 && (*clean)[1] == ':'));
        for (const auto& part : Split(*clean, "/")) FUZZ_CHECK(!part.empty() && part != "." && part != "..");
        FUZZ_CHECK(cleanRelative(*clean) == clean);
    }
    if (name.find('\0') == std::string::npos) {
        const auto inside = insideFolder(g_folder, name);
        FUZZ_CHECK(inside.has_value() == clean.has_value());
        if (inside) FUZZ_CHECK(*inside == g_folder + "/" + *clean);
    }
    return 0;
}
