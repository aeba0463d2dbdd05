// The statistics windows' cuts of HIS pages and answers: the income report table, the doctor list
// and the discharge rows.  Whatever the page, the table is rectangular once laid out, a data row
// never has more cells than the header, every discharge row has its ten columns and a sex of the
// four known texts, and valid UTF-8 in gives valid UTF-8 out.  Input: one page or answer.
#include "FuzzSupport.h"

#include "stats/DischargeStatistics.h"
#include "stats/IncomeStatistics.h"

using namespace ostrel;
using namespace ostrel::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view page = bytesOf(data, size);
    const bool utf8 = validUtf8(page);

    const IncomeTable table = cutIncomeTable(page);
    for (const auto& row : table.rows) {
        FUZZ_CHECK(!row.empty());
        FUZZ_CHECK(row.size() <= table.header.size() + 1);
        if (utf8)
            for (const auto& cell : row) FUZZ_CHECK(validUtf8(cell));
    }
    if (utf8)
        for (const auto& cell : table.header) FUZZ_CHECK(validUtf8(cell));
    const IncomeGrid grid = incomeGrid(table);
    FUZZ_CHECK(grid.size() == table.rows.size() + 1);
    for (const auto& row : grid) FUZZ_CHECK(row.size() == table.header.size() + 1);

    for (const Doctor& doctor : doctorsFromPage(page))
        if (utf8) FUZZ_CHECK(validUtf8(doctor.name));

    for (const DischargeRow& row : dischargeRows(page)) {
        FUZZ_CHECK(row.size() == DischargeColumnCount);
        const std::string& sex = row[ColSex];
        FUZZ_CHECK(sex.empty() || sex == "男" || sex == "女" || sex == "未知");
        FUZZ_CHECK(row[ColReconciled].empty());
    }
    return 0;
}
