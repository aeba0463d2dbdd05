/*
 * Test helpers build template paths under the folder fixed at build time, give options that point
 * at the system's office program, make a throwaway folder that is removed with all its contents
 * when it goes out of scope, and write or read whole files as raw bytes.
 */
#pragma once
// Shared pieces of the office tests: a temporary folder, the built templates, and a session of
// the test's own on the installed office.
#include "office/OfficeSession.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace ostrel::test {

inline std::string templatePath(const std::string& name)
{
    return std::string(OSTREL_OFFICE_TEMPLATES) + "/" + name;
}

inline OfficeOptions installedOffice()
{
    OfficeOptions options;
    options.program = "/usr/lib/libreoffice/program/soffice";
    return options;
}

class TempFolder {
public:
    TempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "ostrel-office-test-XXXXXX").string();
        // mkdtemp replaces the trailing XXXXXX in the buffer with a unique name and creates that
        // folder with mode 0700.
        m_path = mkdtemp(pattern.data());
    }
    ~TempFolder()
    {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(m_path, ec);
    }
    std::string file(const std::string& name) const { return m_path + "/" + name; }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

inline void writeFile(const std::string& path, std::string_view bytes)
{
    // trunc drops any earlier content, so a rewritten file holds only the new bytes.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace ostrel::test
