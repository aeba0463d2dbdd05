// The update manifest and the version-and-description page as the updater reads them, and the
// download display: every value stops before its "/n", the page's version holds no closing
// bracket, the description has no "/n" left, percentages stay within 0 to 100.
// Input: manifest text, then the page text (separated by the byte 0x01); the first 16 bytes of the
// page also give the byte counts of the download display.
#include "FuzzSupport.h"

#include "core/TextRoutines.h"
#include "updater/UpdateCheck.h"
#include "updater/UpdateManifest.h"

#include <cstring>

using namespace ostrel;
using namespace ostrel::fuzz;
using namespace ostrel::updater;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65536) return 0;
    const auto p = parts(bytesOf(data, size), 2);

    const UpdateManifest m = parseManifest(p[0]);
    for (const std::string* value : {&m.settingsName, &m.descriptionUrl, &m.closeBefore, &m.afterUpdate,
                                     &m.packageUrl}) {
        FUZZ_CHECK(value->find("/n") == std::string::npos);
        FUZZ_CHECK(validUtf8(*value));
    }

    const DescriptionPage page = parseDescriptionPage(p[1]);
    FUZZ_CHECK(validUtf8(page.description) && validUtf8(page.remoteVersion));
    if (page.errorPage) {
        FUZZ_CHECK(page.remoteVersion.empty() && page.description.empty());
    } else {
        FUZZ_CHECK(page.description.find("/n") == std::string::npos);
        FUZZ_CHECK(page.remoteVersion.find(']') == std::string::npos);
    }

    std::int64_t done = 0, total = 0;
    if (p[1].size() >= 16) {
        std::memcpy(&done, p[1].data(), 8);
        std::memcpy(&total, p[1].data() + 8, 8);
    }
    const int percent = downloadPercent(done, total);
    FUZZ_CHECK(percent >= 0 && percent <= 100);
    const std::string status = downloadStatus(done, total);
    FUZZ_CHECK(StartsWith(status, "正在下载:"));
    FUZZ_CHECK(status.find('-') == std::string::npos);
    FUZZ_CHECK(status.size() < 80);
    return 0;
}
