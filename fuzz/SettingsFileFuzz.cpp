// data.ini: a write of one key never changes any other key and can never add a line of its own;
// a value it accepts reads back unchanged.  Input: file text, section, key, value (separated by
// the byte 0x01).
#include "FuzzSupport.h"

#include "core/Gbk.h"
#include "core/SettingsFile.h"
#include "core/TextRoutines.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <utility>

using namespace ostrel;
using namespace ostrel::fuzz;

namespace {

std::string g_folder;

std::string fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// (section, key) pairs that the file text seems to hold, seen line by line.
std::vector<std::pair<std::string, std::string>> probes(const std::string& gbkText)
{
    std::vector<std::pair<std::string, std::string>> out;
    std::string section;
    for (const std::string& raw : Split(gbk::toUtf8(gbkText), "\n")) {
        const std::string line = Trim(raw);
        if (!line.empty() && line[0] == '[' && line.find(']') != std::string::npos) {
            section = Trim(line.substr(1, line.find(']') - 1));
        } else if (line.find('=') != std::string::npos) {
            out.emplace_back(section, Trim(line.substr(0, line.find('='))));
        }
        if (out.size() >= 32) break;
    }
    return out;
}

std::size_t lineCount(const std::string& bytes)
{
    std::size_t n = 0;
    for (char c : bytes) n += c == '\n';
    return n;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // In memory where there is /dev/shm: each write ends with an fsync.
    char pattern[] = "/dev/shm/ostrel-fuzz-settings-XXXXXX";
    char fallback[] = "/tmp/ostrel-fuzz-settings-XXXXXX";
    const char* folder = mkdtemp(pattern);
    if (!folder) folder = mkdtemp(fallback);
    if (!folder) std::abort();
    g_folder = folder;
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(g_folder, ec);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 16384) return 0;
    const auto p = parts(bytesOf(data, size), 4);
    const std::string path = g_folder + "/data.ini";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << p[0];
    }
    const SettingsFile file(path);
    const std::string& section = p[1];
    const std::string& key = p[2];
    const std::string& value = p[3];

    const auto others = probes(p[0]);
    std::vector<std::string> before;
    for (const auto& [s, k] : others) before.push_back(file.stored(TextKey{s, k}));
    const std::size_t linesBefore = lineCount(fileBytes(path));

    const bool written = file.store(TextKey{section, key}, value);
    const std::string after = fileBytes(path);

    if (!written) {
        FUZZ_CHECK(after == p[0]);   // a refused write leaves the file as it was
        return 0;
    }
    // One line changed or two added (a new section and its key), never more.
    FUZZ_CHECK(lineCount(after) <= linesBefore + 3);
    const std::string sameSection = ToLowerAscii(section), sameKey = ToLowerAscii(key);
    for (std::size_t i = 0; i < others.size(); ++i) {
        const auto& [s, k] = others[i];
        if (ToLowerAscii(Trim(s)) == ToLowerAscii(Trim(section)) && ToLowerAscii(Trim(k)) == ToLowerAscii(Trim(key)))
            continue;
        FUZZ_CHECK(file.stored(TextKey{s, k}) == before[i]);
    }
    // A value that GBK holds, without blanks at its ends or enclosing quotes, reads back as written
    // (under a section and key that GBK holds).
    const auto inGbk = [](const std::string& t) { return validUtf8(t) && gbk::toUtf8(gbk::fromUtf8(t)) == t; };
    const std::string trimmed = Trim(value);
    const bool quoted = trimmed.size() >= 2 && (trimmed.front() == '"' || trimmed.front() == '\'') &&
                        trimmed.back() == trimmed.front();
    if (inGbk(section) && inGbk(key) && inGbk(value) && trimmed == value && !quoted &&
        gbk::fromUtf8(value).size() <= 10239)
        FUZZ_CHECK(file.stored(TextKey{section, key}) == value);
    return 0;
}
