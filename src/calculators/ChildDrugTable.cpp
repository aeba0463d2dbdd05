/*
 * Reads the etyy table record by record into DrugRow values, and writes a new table from rows
 * inside one transaction.
 */
#include "calculators/ChildDrugTable.h"

#include <filesystem>
#include <system_error>

namespace ostrel::ChildDrugTable {

std::vector<FieldDef> schema()
{
    return {{"数据库编号", FieldType::Text}, {"药物名称", FieldType::Text}, {"规格", FieldType::Text},
            {"剂量范围", FieldType::Memo},   {"计算公式", FieldType::Text}, {"拼音编码", FieldType::Text}};
}

std::optional<std::vector<DrugRow>> load(const std::string& path)
{
    std::error_code error;
    // An error reported by exists also counts as a missing file.
    if (!std::filesystem::exists(path, error)) return std::nullopt;
    TableFile table;
    if (!table.open(path, "etyy")) return std::nullopt;
    std::vector<DrugRow> rows;
    const int count = table.recordCount();
    rows.reserve(count);
    // Records count from 1, and fields are read by position 1 to 6 in schema order.
    for (int n = 1; n <= count; ++n) {
        table.goTo(n);
        rows.push_back({table.read(1), table.read(2), table.read(3), table.read(4), table.read(5), table.read(6)});
    }
    table.close();
    return rows;
}

bool write(const std::string& path, const std::vector<DrugRow>& rows)
{
    if (!TableFile::create(path, schema())) return false;
    TableFile table;
    if (!table.open(path) || !table.begin()) return false;
    for (const DrugRow& row : rows) {
        if (!table.add({row.number, row.name, row.unit, row.range, row.formula, row.pinyin})) {
            // The first add that fails rolls the transaction back, and write reports false.
            table.rollback();
            return false;
        }
    }
    return table.commit();
}

} // namespace ostrel::ChildDrugTable
