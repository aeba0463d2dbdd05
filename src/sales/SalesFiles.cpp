/*
 * Builds the names used for daily sales storage: the date digits, the table file name, the receipt
 * number and the per-account folder. The folder and path helpers refuse any account that fails
 * isUsableAccountFolder. They create the folder when needed and return nothing when it is still
 * not a directory.
 */
#include "sales/SalesFiles.h"

#include "core/SettingsFile.h"

#include <filesystem>
#include <system_error>

namespace ostrel {

std::string salesDateDigits(const DateTime& day) { return formatDate("yymmdd", day); }

std::string salesFileName(bool networkEdition, const DateTime& day)
{
    return std::string(networkEdition ? "net" : "loca") + salesDateDigits(day) + "-sale.edb";
}

std::string receiptNumber(const DateTime& day, int recordsSoFar)
{
    // recordsSoFar is the number already stored, so 3 stored sales give the suffix "-4".
    return "YS" + salesDateDigits(day) + "-" + std::to_string(recordsSoFar + 1);
}

bool isUsableAccountFolder(std::string_view account)
{
    if (account.empty() || account.find("..") != std::string_view::npos) return false;
    if (account.back() == '.' || account.back() == ' ') return false;
    for (char ch : account) {
        // Cast to unsigned so bytes above 0x7F, such as parts of UTF-8 Chinese names, are not
        // negative and pass the control-character check.
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F) return false;
        switch (ch) {
        case '/': case '\\': case '<': case '>': case ':': case '"': case '|': case '?': case '*':
            return false;
        default:
            break;
        }
    }
    return true;
}

std::optional<std::string> salesFolder(std::string_view account)
{
    if (!isUsableAccountFolder(account)) return std::nullopt;
    const std::string folder = runPath("mydata/" + std::string(account));
    std::error_code error;
    // These error_code overloads do not throw; success is judged by the is_directory check that
    // follows, so a folder that already exists passes.
    std::filesystem::create_directories(std::filesystem::path(folder), error);
    if (!std::filesystem::is_directory(std::filesystem::path(folder), error)) return std::nullopt;
    return folder;
}

std::optional<std::string> salesFilePath(std::string_view account, bool networkEdition, const DateTime& day)
{
    auto folder = salesFolder(account);
    if (!folder) return std::nullopt;
    return *folder + "/" + salesFileName(networkEdition, day);
}

} // namespace ostrel
