// The statistics windows' cuts of HIS pages and answers: the income report table, the doctor list
// and the discharge rows.  Whatever the page, the table is rectangular once laid out, a data row
// never has more cells than the header, every discharge row has its ten columns and a sex of the
// four known texts, and valid UTF-8 in gives valid UTF-8 out.  Input: one page or answer; read
// as a served answer too (raw response headers, an empty line, the body), every charset it
// declares or none gives valid UTF-8 out, except a UTF-8 declaration over broken bytes.
#include "FuzzSupport.h"

#include "core/Gbk.h"
#include "core/TextRoutines.h"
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

    const std::size_t split = page.find("\r\n\r\n");
    const std::string_view headers = split == std::string_view::npos ? std::string_view() : page.substr(0, split);
    const std::string_view body = split == std::string_view::npos ? page : page.substr(split + 4);
    const std::string charset = ToLowerAscii(declaredCharset(headers, body));
    const bool utf8Out = (charset != "utf-8" && charset != "utf8") || validUtf8(body);
    const IncomeTable served = incomeTableOf(body, headers);
    if (utf8Out) {
        for (const auto& cell : served.header) FUZZ_CHECK(validUtf8(cell));
        for (const auto& row : served.rows)
            for (const auto& cell : row) FUZZ_CHECK(validUtf8(cell));
    }
    for (const Doctor& doctor : doctorsOf(body, headers)) FUZZ_CHECK(validUtf8(doctor.name));

    for (const DischargeRow& row : dischargeRows(page)) {
        FUZZ_CHECK(row.size() == DischargeColumnCount);
        const std::string& sex = row[ColSex];
        FUZZ_CHECK(sex.empty() || sex == "男" || sex == "女" || sex == "未知");
        FUZZ_CHECK(row[ColReconciled].empty());
    }
    return 0;
}
