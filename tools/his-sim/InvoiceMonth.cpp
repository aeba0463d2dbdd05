/*
 * Builds a fixed month of invoices from serial numbers alone. Each inpatient or outpatient record
 * is computed from its offset past the first serial, so the business answers and the spreadsheets
 * agree without stored rows. invoiceMonthStores turns a request id and key into the JSON stores of
 * an answer. writeInvoiceMonthLists walks the same serials to write the insurance lists.
 * invoiceMonthGap is the shared rule that drops a serial from both.
 */
#include "InvoiceMonth.h"

#include "core/TimeFormat.h"

#include <cstdio>
#include <fstream>
#include <vector>

namespace ostrel::sim {
namespace {

using json = nlohmann::json;

const char* const kSurnames[] = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周",
                                 "徐", "孙", "马", "朱", "胡", "郭", "何", "高", "林", "罗"};
const char* const kGiven[] = {"建国", "桂兰", "秀英", "国强", "丽华", "志明", "春梅", "德胜",
                              "玉兰", "海燕", "长山", "小红", "金花", "文斌", "淑芬"};
const char* const kCostFields[] = {"XIYAO", "ZHONGCHENGYAO", "CHUANGFEI", "ZHENLIAO", "JIANCHA",
                                   "ZHILIAO", "HULI", "SHOUSHU", "HUAYAN", "CAILIAO",
                                   "SHUXUE", "ZHONGCAOYAO", "JIANYAO", "QITA"};

// The surname changes with every offset and the given name every 20, so there are 300 names before
// they repeat; name(0) is 王建国 and name(21) is 李桂兰.
std::string name(int i) { return std::string(kSurnames[i % 20]) + kGiven[(i / 20) % 15]; }

// Cents as the HIS writes amounts: "1234", "1234.5", "1234.56".
std::string money(long long cents)
{
    // Writes whole yuan, then two cent digits with a trailing zero dropped: 123450 gives 1234.50
    // and then 1234.5, 5 gives 0.05, and 123400 stays 1234.
    std::string s = std::to_string(cents / 100);
    const long long rest = cents % 100;
    if (rest != 0) {
        char buf[4];
        std::snprintf(buf, sizeof buf, "%02lld", rest);
        s += '.';
        s += buf;
        if (s.back() == '0') s.pop_back();
    }
    return s;
}

// Milliseconds of noon, China time, on a day of November 2018.
long long noonMs(int day)
{
    const DateTime noon{2018, 11, day, 12, 0, 0};
    // Eight hours come off the civil seconds for the UTC+8 offset, and the result is then scaled
    // to milliseconds.
    return (civilSeconds(noon) - 8 * 3600) * 1000LL;
}

std::string dateText(const DateTime& dt)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:00", dt.year, dt.month, dt.day, dt.hour, dt.minute);
    return buf;
}

// costs holds the 14 fee columns in kCostFields order, in cents, and total is their sum.
struct Inpatient {
    std::string name, payKind, inDate, outDate, operTime;
    long long costs[14];
    long long total;
};

Inpatient inpatient(int i)
{
    Inpatient p;
    p.name = name(i);
    static const char* const kinds[] = {"农合", "农合", "农合", "农合", "农合", "农合", "自费", "医保", "其他", "农合"};
    p.payKind = kinds[i % 10];
    // Admission falls on November 1 to 20 between 8:00 and 17:59, and discharge comes 1 to 9 days
    // later between 9:00 and 17:59; for i = 0 that is 2018-11-01 08:00:00 in and 2018-11-02
    // 09:00:00 out.
    const DateTime in{2018, 11, 1 + i % 20, 8 + i % 10, (i * 7) % 60, 0};
    const DateTime out = addDays(DateTime{2018, 11, in.day, 9 + (i * 3) % 9, (i * 11) % 60, 0}, 1 + i % 9);
    p.inDate = dateText(in);
    p.outDate = dateText(out);
    p.operTime = std::to_string(noonMs(out.month == 11 ? out.day : 30));
    p.total = 0;
    for (int f = 0; f < 14; ++f) {
        const long long base = (i * 131 + f * 977) % 5000;   // up to 49.99 yuan steps
        // The && binds before the conditional, so columns 7 and 10 are zero unless i is a multiple
        // of 4. The first two columns scale by 40 and the rest by 4, and column 0 gains 0, 50 or
        // 100 cents; for i = 1, column 0 is 131 * 40 + 50 = 5290 cents.
        p.costs[f] = (f == 7 || f == 10) && i % 4 ? 0 : base * (f < 2 ? 40 : 4) + (f == 0 ? (i % 3) * 50 : 0);
        p.total += p.costs[f];
    }
    return p;
}

struct Outpatient {
    std::string name, patientNo, operTime;
    long long total;
};

Outpatient outpatient(int i)
{
    Outpatient p;
    p.name = name(i * 7 + 3);
    char no[16];
    // Ten zero-padded digits after MZ: i = 0 gives MZ0000060001.
    std::snprintf(no, sizeof no, "MZ%010d", 60001 + i);
    p.patientNo = no;
    p.operTime = std::to_string(noonMs(1 + i % 30));
    p.total = 1500 + (i * 2371) % 30000;
    // Totals run from 1500 to 31499 cents, and every fifth offset drops its cents: i = 5 gives
    // 13355 and then 13300.
    if (i % 5 == 0) p.total -= p.total % 100;   // some whole amounts
    return p;
}

std::string xmlCell(const std::string& text)
{
    return "<table:table-cell office:value-type=\"string\"><text:p>" + text + "</text:p></table:table-cell>";
}

std::string xmlNumber(const std::string& number)
{
    return "<table:table-cell office:value-type=\"float\" office:value=\"" + number + "\"><text:p>" + number +
           "</text:p></table:table-cell>";
}

struct ListRow {
    std::string name;
    long long total, amount;
};

// Builds the whole flat OpenDocument XML as one string and writes it at once. The result is the
// stream state after writing, so a path that cannot be opened gives false.
bool writeList(const std::string& path, const std::string& sheet, const std::vector<ListRow>& rows,
               bool totalsRow = true)
{
    std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                    "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
                    "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" office:version=\"1.2\" "
                    "office:mimetype=\"application/vnd.oasis.opendocument.spreadsheet\">"
                    "<office:body><office:spreadsheet><table:table table:name=\"" + sheet + "\">";
    // Two title rows come before the data; the second uses the longer column names.
    x += "<table:table-row>" + xmlCell("序号") + xmlCell("姓名") + xmlCell("总费用") + xmlCell("补偿费用") + "</table:table-row>";
    x += "<table:table-row>" + xmlCell("序号") + xmlCell("患者姓名") + xmlCell("住院总费用") + xmlCell("本次补偿") + "</table:table-row>";
    long long total = 0, amount = 0;
    int n = 0;
    for (const ListRow& r : rows) {
        x += "<table:table-row>" + xmlNumber(std::to_string(++n)) + xmlCell(r.name) + xmlNumber(money(r.total)) +
             xmlNumber(money(r.amount)) + "</table:table-row>";
        total += r.total;
        amount += r.amount;
    }
    // The totals row shows the row count as N人 and sums the cents before formatting, so no
    // rounding builds up.
    if (totalsRow)
        x += "<table:table-row>" + xmlCell("合计") + xmlCell(std::to_string(n) + "人") + xmlNumber(money(total)) +
             xmlNumber(money(amount)) + "</table:table-row>";
    x += "</table:table></office:spreadsheet></office:body></office:document>\n";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << x;
    return static_cast<bool>(out);
}

} // namespace

bool invoiceMonthGap(std::int64_t serial)
{
    // Offsets 17, 58, 99 and so on of the inpatient range are gaps, and so are offsets 11, 64, 117
    // and so on of the outpatient range; nothing outside both ranges is a gap.
    if (serial >= kInpatientFirstSerial && serial <= kInpatientLastSerial)
        return (serial - kInpatientFirstSerial) % 41 == 17;
    if (serial >= kOutpatientFirstSerial && serial <= kOutpatientLastSerial)
        return (serial - kOutpatientFirstSerial) % 53 == 11;
    return false;
}

std::optional<json> invoiceMonthStores(const std::string& requestId, const std::string& key)
{
    const bool invoiceId = key.rfind("INV", 0) == 0;
    char* end = nullptr;
    // strtoll must consume the whole rest of the key, so both INV30001 and 30001 parse, while
    // 30001x gives nullopt.
    const long long serial = std::strtoll(key.c_str() + (invoiceId ? 3 : 0), &end, 10);
    if (end == key.c_str() || *end != '\0') return std::nullopt;
    // REQ-ZA-M-044-00 answers the invoice row, and REQ-ZB-Q-011-01 with an INV key answers the
    // detail stores. A bare serial under REQ-ZB-Q-011-01 matches no branch and gives nullopt.
    if (requestId == "REQ-ZA-M-044-00" || (requestId == "REQ-ZB-Q-011-01" && invoiceId)) {
        if (serial < kInpatientFirstSerial || serial > kInpatientLastSerial) return std::nullopt;
        const Inpatient p = inpatient(static_cast<int>(serial - kInpatientFirstSerial));
        if (requestId == "REQ-ZA-M-044-00") {
            // Gaps are checked only on this invoice-row branch; the detail branch below does not
            // check them.
            if (invoiceMonthGap(serial)) return json{{"dsInvoice", json::array()}};
            return json{{"dsInvoice", json::array({{{"IPS_INVOICEINFO_NAME", p.name},
                                                    {"IPS_INVOICEINFO_INVOICEID", "INV" + std::to_string(serial)},
                                                    {"IPS_INVOICEINFO_TOTCOST", money(p.total)},
                                                    {"IPS_INVOICEINFO_INDATE", p.inDate},
                                                    {"IPS_INVOICEINFO_OUTDATE", p.outDate},
                                                    {"IPS_INVOICEINFO_OPERTIME", p.operTime}}})}};
        }
        if (serial == kDetailMissingSerial) return json{{"dsFeeItems", json::array()}, {"dsPayKind", json::array()}};
        json costs = json::object();
        for (int f = 0; f < 14; ++f) costs[kCostFields[f]] = money(p.costs[f]);
        return json{{"dsFeeItems", json::array({costs})}, {"dsPayKind", json::array({{{"PAYKINDNAME", p.payKind}}})}};
    }
    if (requestId == "REQ-ZA-M-013-00") {
        if (serial < kOutpatientFirstSerial || serial > kOutpatientLastSerial) return std::nullopt;
        if (invoiceMonthGap(serial)) return json{{"dsInvoice", json::array()}};
        const Outpatient p = outpatient(static_cast<int>(serial - kOutpatientFirstSerial));
        return json{{"dsInvoice", json::array({{{"OPB_INVOICEINFO_NAME", p.name},
                                                {"OPB_INVOICEINFO_TOTCOST", money(p.total)},
                                                {"OPB_INVOICEINFO_OPERTIME", p.operTime},
                                                {"OPB_INVOICEINFO_PATIENTNO", p.patientNo}}})}};
    }
    return std::nullopt;
}

bool writeInvoiceMonthLists(const std::string& folder)
{
    std::vector<ListRow> compensation, assistance, outpatients, checked;
    for (std::int64_t s = kInpatientFirstSerial; s <= kInpatientLastSerial; ++s) {
        if (invoiceMonthGap(s)) continue;
        const int i = static_cast<int>(s - kInpatientFirstSerial);
        const Inpatient p = inpatient(i);
        if (p.payKind != "农合") continue;
        // Compensation is 70% of the total, truncated to whole cents. Every third offset also gets
        // assistance: 10% of the total, truncated down to a multiple of 10 cents, so 5290 gives
        // 529 and then 520.
        compensation.push_back({p.name, p.total, p.total * 7 / 10});
        if (i % 3 == 0) assistance.push_back({p.name, p.total, (p.total * 1 / 10) / 10 * 10});
        // The list a clerk checks at the month's end: some patients missing, names typed with a
        // space or a full-width space, a total 0.5 off.
        if (i % 11 == 5) continue;
        ListRow row{p.name, p.total, p.total * 7 / 10};
        if (i % 25 == 3) row.name += " ";
        // Byte 3 is where the first character ends, because each surname is three bytes in UTF-8.
        if (i % 37 == 8) row.name.insert(3, "\u3000");   // after the first character
        if (i % 43 == 9) row.total += 50;
        checked.push_back(row);
        // Offset 20 is a 农合 patient that reaches this point, so the two outside rows always appear
        // right after its row.
        if (i == 20) {   // patients of other hospitals
            checked.push_back({"外院患者甲", 123450, 86415});
            checked.push_back({"外院患者乙", 67800, 47460});
        }
    }
    for (std::int64_t s = kOutpatientFirstSerial; s <= kOutpatientLastSerial; ++s) {
        if (invoiceMonthGap(s)) continue;
        const Outpatient p = outpatient(static_cast<int>(s - kOutpatientFirstSerial));
        // Only even offsets enter the outpatient list, each compensated half its total, truncated.
        if ((s - kOutpatientFirstSerial) % 2 == 0) outpatients.push_back({p.name, p.total, p.total / 2});
    }
    // The files are written in this order, and && stops at the first failure, so the files after
    // it are never written.
    return writeList(folder + "/住院补偿公示表.fods", "住院补偿", compensation) &&
           writeList(folder + "/医疗帮扶表.fods", "医疗帮扶", assistance) &&
           writeList(folder + "/门诊补偿公示表.fods", "门诊补偿", outpatients) &&
           writeList(folder + "/住院补偿核对表.fods", "住院补偿", checked, false);
}

} // namespace ostrel::sim
