#pragma once
// Where the daily sales tables live and how receipts are numbered.
#include "core/TimeFormat.h"

#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

// The message shown when the login account cannot serve as a folder name.
inline constexpr const char* kBadAccountMessage = "登录账号不能用作文件夹名称，无法读写销售数据！";

// Year, month and day without leading zeros: 5 March 2018 -> "201835".
std::string salesDateDigits(const DateTime& day);
// "loca201835-sale.edb" in the local edition, "net201835-sale.edb" in the health-network edition.
std::string salesFileName(bool networkEdition, const DateTime& day);
// "YS201835-4" for the fourth sale of the day.
std::string receiptNumber(const DateTime& day, int recordsSoFar);

// An account may name a folder under mydata: not empty, no path separator, no "..", nothing a
// file system refuses in a name (control characters, < > : " | ? *), not ending in a dot or blank.
bool isUsableAccountFolder(std::string_view account);

// run folder + "/mydata/" + account, created when missing; empty when the account is not usable
// or the folder cannot be created.
std::optional<std::string> salesFolder(std::string_view account);
// The day's table file of the account; empty as salesFolder.
std::optional<std::string> salesFilePath(std::string_view account, bool networkEdition, const DateTime& day);

} // namespace ostrel
