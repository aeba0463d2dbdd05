/*
 * Reads and writes the daily sales table through TableFile, using a fixed twelve-field schema and
 * a password taken from the install settings. append makes the file if needed and stores one sale
 * inside a transaction. readAll opens the table and copies every field of every record as text.
 * The two free functions shape a sale's content text and its received amount before storage.
 */
#include "sales/SalesTable.h"

#include "core/Decimal.h"
#include "core/InstallSettings.h"
#include "core/Settings.h"
#include "core/TableFile.h"

#include <filesystem>
#include <system_error>

namespace ostrel {
namespace {

const std::vector<FieldDef>& schema()
{
    // The field order fixes the 1-based field numbers that append writes to.
    static const std::vector<FieldDef> fields = {
        {"序号", FieldType::Integer},  {"单号", FieldType::Text},     {"销售内容", FieldType::Memo},
        {"总金额", FieldType::Single}, {"付款", FieldType::Single},   {"找零", FieldType::Single},
        {"实收", FieldType::Single},   {"销售时间", FieldType::Text}, {"销售人员", FieldType::Text},
        {"冲账", FieldType::Text},     {"冲账时间", FieldType::Text}, {"冲账人员", FieldType::Text},
    };
    return fields;
}

std::string password() { return installSetting(setting::SalesTablePassword); }

bool fileExists(const std::string& path)
{
    std::error_code error;
    // A failing query counts as no file instead of throwing.
    return std::filesystem::exists(path, error);
}

} // namespace

std::string saleContent(const std::vector<std::vector<std::string>>& gridRows)
{
    std::string content;
    for (const auto& row : gridRows) {
        for (const std::string& cell : row) content += cell + "&";
        content += "/n";
    }
    return content;
}

float receivedAmount(const std::string& paymentText, const std::string& changeText)
{
    // Subtracting as Decimal before a single conversion to float keeps binary rounding out of the
    // difference.
    return static_cast<float>((Decimal::parse(paymentText) - Decimal::parse(changeText)).toDouble());
}

namespace SalesTable {

bool ensureExists(const std::string& path)
{
    if (fileExists(path)) return true;
    // A failed create still counts as success when the file is present afterwards.
    return TableFile::create(path, schema(), password()) || fileExists(path);
}

std::optional<int> recordCount(const std::string& path)
{
    TableFile table;
    if (!table.open(path, {}, password())) return std::nullopt;
    return table.recordCount();
}

bool append(const std::string& path, const SaleRecord& sale)
{
    if (!ensureExists(path)) return false;
    TableFile table;
    if (!table.open(path, {}, password())) return false;
    if (!table.begin()) return false;
    // The && chain stops at the first failing write. 序号 takes the record count after addBlank, so
    // the first sale of the day gets 1.
    const bool written = table.addBlank() &&
                         table.writeNumber(1, table.recordCount()) &&
                         table.write(2, sale.receipt) &&
                         table.write(3, sale.content) &&
                         table.writeNumber(4, sale.total) &&
                         table.writeNumber(5, sale.payment) &&
                         table.writeNumber(6, sale.change) &&
                         table.writeNumber(7, sale.received) &&
                         table.write(8, sale.time) &&
                         table.write(9, sale.seller) &&
                         table.write(10, "") && table.write(11, "") && table.write(12, "");
    if (!written) {
        // Reached on any failed write, so the partly filled record is never committed.
        table.rollback();
        return false;
    }
    return table.commit();
}

std::optional<std::vector<std::vector<std::string>>> readAll(const std::string& path)
{
    TableFile table;
    if (!table.open(path, {}, password())) return std::nullopt;
    std::vector<std::vector<std::string>> rows;
    const int count = table.recordCount();
    const int fields = table.fieldCount();
    for (int n = 1; n <= count; ++n) {
        // Records are numbered from 1, and the field count comes from the file rather than from
        // the schema.
        table.goTo(n);
        std::vector<std::string> row;
        for (int field = 1; field <= fields; ++field) row.push_back(table.read(field));
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace SalesTable

} // namespace ostrel
