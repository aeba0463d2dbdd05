#pragma once
// A month of invoices for the report windows: inpatient serials 30001 to 30500 and outpatient
// serials 60001 to 60400 (November 2018), every pay kind, a few serials that answer without a
// row, and one invoice (serial 30150) whose detail answer is missing.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace ostrel::sim {

inline constexpr std::int64_t kInpatientFirstSerial = 30001, kInpatientLastSerial = 30500;
inline constexpr std::int64_t kOutpatientFirstSerial = 60001, kOutpatientLastSerial = 60400;
inline constexpr std::int64_t kDetailMissingSerial = 30150;

// The data stores of the answer to a parameter call of the month (request id and the value of
// its key parameter), as {store name: rows}; nullopt when the call is not about the month.  A
// serial without an invoice gives empty stores.
std::optional<nlohmann::json> invoiceMonthStores(const std::string& requestId, const std::string& key);

// Whether a serial of the month answers without an invoice row.
bool invoiceMonthGap(std::int64_t serial);

// Writes the insurance's lists of the month as flat spreadsheets (sheets "住院补偿", "医疗帮扶",
// "门诊补偿"; columns 序号, 姓名, 总费用, 补偿费用; a column-title row first and a totals row
// last) into `folder`, and the month's inpatient list as a clerk meets it at the month's end
// ("住院补偿核对表", sheet "住院补偿"): patients missing, names with a space or a full-width
// space, a total 0.5 off, two patients of other hospitals, and no totals row.  False when a file
// cannot be written.
bool writeInvoiceMonthLists(const std::string& folder);

} // namespace ostrel::sim
