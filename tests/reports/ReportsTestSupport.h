/*
 * Gives the report tests a fresh temporary directory, with a mydata subfolder, that is registered
 * as the run folder through setRunFolder and removed with everything in it on destruction;
 * readBytes returns a whole file's bytes as a string.
 */
#pragma once
// Shared pieces of the report tests: a temporary run folder and the installed office.
#include "core/SettingsFile.h"
#include "office/ExcelTable.h"
#include "office/OfficeSession.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace ostrel::test {

class TempRunFolder {
public:
    TempRunFolder()
    {
        // mkdtemp fills in the trailing XXXXXX in place, so the pattern must be a writable buffer.
        std::string pattern = (std::filesystem::temp_directory_path() / "ostrel-reports-test-XXXXXX").string();
        m_path = mkdtemp(pattern.data());
        std::filesystem::create_directories(m_path + "/mydata");
        setRunFolder(m_path);
    }
    ~TempRunFolder()
    {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(m_path, ec);
    }
    TempRunFolder(const TempRunFolder&) = delete;
    TempRunFolder& operator=(const TempRunFolder&) = delete;
    std::string file(const std::string& name) const { return m_path + "/" + name; }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

inline OfficeOptions installedOffice()
{
    OfficeOptions options;
    options.program = "/usr/lib/libreoffice/program/soffice";
    return options;
}

inline std::string readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace ostrel::test
