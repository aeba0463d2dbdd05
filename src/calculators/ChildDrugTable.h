#pragma once
// mydata/etyy.edb: the drugs of the child dosage calculator, read whole into memory.
#include "core/TableFile.h"
#include "calculators/ChildDosage.h"

#include <optional>
#include <string>
#include <vector>

namespace ostrel {

namespace ChildDrugTable {

// The six fields in table order: 数据库编号, 药物名称, 规格, 剂量范围, 计算公式, 拼音编码.
std::vector<FieldDef> schema();
// Every record in record order; empty when the file is missing or cannot be opened.
std::optional<std::vector<DrugRow>> load(const std::string& path);
// Makes a new table at `path` holding `rows` (used to build the shipped table).
bool write(const std::string& path, const std::vector<DrugRow>& rows);

} // namespace ChildDrugTable

} // namespace ostrel
