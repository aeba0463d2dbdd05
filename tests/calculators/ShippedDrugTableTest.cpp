#include "calculators/ChildDrugTable.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace ostrel {
namespace {

// The drug table staged into the run folder by the build: every drug is findable and its formula
// gives a dose for a 10 kg child.
TEST(ShippedDrugTable, EveryDrugComputes)
{
    const std::string path = std::string(OSTREL_STAGED_RUN_DIR) + "/mydata/etyy.edb";
    ASSERT_TRUE(std::filesystem::exists(path)) << path;
    const auto rows = ChildDrugTable::load(path);
    ASSERT_TRUE(rows.has_value());
    ASSERT_FALSE(rows->empty());
    for (const DrugRow& drug : *rows) {
        EXPECT_FALSE(drug.number.empty());
        EXPECT_EQ(drugSearchKind(drug.name), DrugSearchKind::Name) << drug.name;
        EXPECT_FALSE(drug.pinyin.empty()) << drug.name;
        const auto dose = doseText(drug.formula, "10", drug.unit);
        ASSERT_TRUE(dose.has_value()) << drug.name;
        EXPECT_NE(*dose, "0" + drug.unit) << drug.name;
    }
}

} // namespace
} // namespace ostrel
