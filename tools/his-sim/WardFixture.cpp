/*
 * Builds the simulator's sample ward and cooperative-insurance cards and turns them into the JSON
 * row texts the dispatch sends back. sampleWard places each patient's admission and billed times
 * relative to the given day through at(), and the three *RowsJson functions read a ward or the
 * card table without changing it. No state is kept between calls: memberRowsJson rebuilds the card
 * table on every call, and the ward is whatever the caller passes in. Empty text and "[]" mean
 * different things: empty text is an unknown key, while "[]" is a known key with no rows.
 */
#include "WardFixture.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>

using nlohmann::json;

namespace ostrel::sim {
namespace {

// Pads to at least two digits, so 5 gives "05" and 12 gives "12".
std::string twoDigits(int n)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", n);
    return buf;
}

// Gives "YYYY-MM-DD HH:MM:SS" with the year unpadded, e.g. 2018-6-2 9:00:00 becomes "2018-06-02
// 09:00:00".
std::string isoText(const DateTime& dt)
{
    return std::to_string(dt.year) + "-" + twoDigits(dt.month) + "-" + twoDigits(dt.day) + " " + twoDigits(dt.hour) +
           ":" + twoDigits(dt.minute) + ":" + twoDigits(dt.second);
}

// Only the year, month and day of `day` go into addDays, so its own time of day is dropped before
// `hour` and `minute` are set.
DateTime at(const DateTime& day, int offsetDays, int hour, int minute)
{
    DateTime dt = addDays(DateTime{day.year, day.month, day.day}, offsetDays);
    dt.hour = hour;
    dt.minute = minute;
    return dt;
}

// Ignores the time, so any billed time on a day matches a begin date of that day at 00:00:00.
bool sameDay(const DateTime& a, const DateTime& b) { return a.year == b.year && a.month == b.month && a.day == b.day; }

WardPatient patient(const std::string& no, const std::string& name, const std::string& sex, const std::string& age,
                    const std::string& bed, const std::string& dept, const std::string& diagnose, DateTime admitted)
{
    WardPatient p;
    p.patientNo = no;
    // "ZY", then the admission date as YYYYMMDD, then the last three characters of the patient
    // number; e.g. "0000020101" admitted on 2018-6-2 gives "ZY20180602101". The patient number
    // needs at least three characters.
    p.admissionId = "ZY" + std::to_string(admitted.year) + twoDigits(admitted.month) + twoDigits(admitted.day) +
                    no.substr(no.size() - 3);
    p.name = name;
    p.sexCode = sex;
    p.age = age;
    p.bed = bed;
    p.deptCode = dept;
    p.diagnose = diagnose;
    p.admitted = admitted;
    return p;
}

} // namespace

std::vector<WardPatient> sampleWard(const DateTime& today)
{
    std::vector<WardPatient> ward;
    WardPatient a = patient("0000020101", "孙建华", "1", "58岁", "03", "0101", "慢性阻塞性肺疾病急性加重", at(today, -6, 8, 20));
    // Seven entries at 09:00, from six days before `today` through `today`.
    for (int d = -6; d <= 0; ++d) a.billedDays.push_back(at(today, d, 9, 0));
    WardPatient b = patient("0000020102", "周美玲", "2", "36岁", "05", "0101", "急性胃肠炎", at(today, -4, 15, 40));
    // Four entries, because the day before `today` is skipped.
    for (int d = -4; d <= 0; ++d)
        if (d != -1) b.billedDays.push_back(at(today, d, 9, 30));
    WardPatient c = patient("0000020103", "吴国庆", "1", "67岁", "08", "0102", "社区获得性肺炎", at(today, -2, 10, 5));
    c.billedDays = {at(today, -2, 11, 0), at(today, -1, 8, 45)};
    // Has no billed days, so billRowsJson returns "[]" for this patient on any day.
    WardPatient d = patient("0000020104", "郑小雨", "2", "6岁", "11", "0102", "小儿支气管炎", at(today, 0, 9, 30));
    WardPatient e = patient("0000020105", "冯德明", "1", "72岁", "15", "0101", "脑梗死恢复期", at(today, -10, 14, 0));
    e.billedDays = {at(today, 0, 10, 15)};
    ward = {a, b, c, d, e};
    return ward;
}

std::vector<MemberCard> sampleMemberCards()
{
    auto m = [](std::string code, std::string relation, std::string name, std::string sex, std::string age,
                long long birthday, std::string cardNo, std::string book) {
        return Member{std::move(code), std::move(relation), std::move(name), std::move(sex), std::move(age),
                      birthday, std::move(cardNo), std::move(book)};
    };
    return {
        {"420101002001",
         {m("42010100200101", "00", "陈光明", "1", "55", -157795200000LL, "420101196501010017", "420101002001"),
          m("42010100200102", "01", "林秀珍", "2", "53", -94723200000LL, "420101196701040028", "420101002001"),
          m("42010100200103", "02", "陈浩", "1", "28", 694195200000LL, "420101199201050019", "420101002001"),
          m("42010100200104", "03", "陈静", "2", "25", 788976000000LL, "420101199501060020", "420101002001")}},
        {"420101002002",
         {m("42010100200201", "04", "刘子轩", "1", "9", 1420214400000LL, "420101201501030031", "420101002002"),
          m("42010100200202", "05", "刘长海", "1", "61", -410313600000LL, "420101195501050013", "420101002002"),
          m("42010100200203", "06", "王桂英", "2", "84", -1136102400000LL, "420101193201070024", "420101002002"),
          m("42010100200204", "07", "刘长河", "1", "58", -315532800000LL, "420101196001020035", "420101002002")}},
        {"420101002003",
         {m("42010100200301", "09", "赵春花", "2", "47", 31536000000LL, "420101197101010046", "420101002003"),
          m("42010100200302", "010", "赵满仓", "1", "50", -63158400000LL, "420101196801010057", "420101002003"),
          m("42010100200303", "08", "赵小北", "0", "3", 1609459200000LL, "420101202101010068", "420101002003")}},
        {"420101002004", {}},
    };
}

std::string wardRowsJson(const std::vector<WardPatient>& ward, const std::string& organisationCode)
{
    // Sorts pointers, so `ward` itself is not reordered. The stable sort keeps ward order for
    // equal admission times; with this sample the order is d, c, b, a, e.
    std::vector<const WardPatient*> order;
    for (const WardPatient& p : ward) order.push_back(&p);
    std::stable_sort(order.begin(), order.end(),
                     [](const WardPatient* x, const WardPatient* y) { return x->admitted > y->admitted; });
    json rows = json::array();
    for (const WardPatient* p : order) {
        // Payment kind, doctor code, state "I" and an empty discharge date are the same on every
        // row, because every patient is still in the ward.
        rows.push_back({{"PATIENTNO", p->patientNo},
                        {"INID", p->admissionId},
                        {"PATIENTNAME", p->name},
                        {"SEXCODE", p->sexCode},
                        {"AGE", p->age},
                        {"BEDNO", p->bed},
                        {"ORGCODE", organisationCode},
                        {"PAYKINDCODE", "002"},
                        {"PAYKINDNAME", "新农合"},
                        {"CLINICDIAGNOSE", p->diagnose},
                        {"TOTCOST", "0"},
                        {"INDATE", toTimestamp(p->admitted, false)},
                        {"INDATE_FMT", isoText(p->admitted)},
                        {"INDOCCODE", "012"},
                        {"DEPTCODE", p->deptCode},
                        {"INSTATE", "I"},
                        {"OUT_DATE", nullptr},
                        {"OUT_DATE_FMT", ""}});
    }
    return rows.dump();
}

std::string billRowsJson(const std::vector<WardPatient>& ward, const std::string& admissionId,
                         const std::string& beginDate)
{
    const auto it = std::find_if(ward.begin(), ward.end(),
                                 [&](const WardPatient& p) { return p.admissionId == admissionId; });
    // An unknown or empty admission id gives empty text, not "[]".
    if (it == ward.end() || admissionId.empty()) return {};
    json rows = json::array();
    DateTime day;
    // A begin date that cannot be parsed gives "[]" for a known admission.
    if (!parseDateTime(beginDate, day)) return rows.dump();
    for (const DateTime& billed : it->billedDays) {
        if (!sameDay(billed, day)) continue;
        // Each billed entry on the requested day adds two rows, an infusion and a nursing fee,
        // both stamped with the billed time; patient a asked for `today` gives these two rows.
        rows.push_back({{"INID", it->admissionId}, {"ITEMNAME", "静脉输液"}, {"QTY", 1}, {"UNITPRICE", "6"},
                        {"FEEDATE", isoText(billed)}});
        rows.push_back({{"INID", it->admissionId}, {"ITEMNAME", "一级护理"}, {"QTY", 1}, {"UNITPRICE", "12"},
                        {"FEEDATE", isoText(billed)}});
    }
    return rows.dump();
}

std::string memberRowsJson(const std::string& card)
{
    // The first card whose number matches is used.
    for (const MemberCard& c : sampleMemberCards()) {
        if (c.card != card) continue;
        json rows = json::array();
        for (const Member& m : c.members)
            rows.push_back({{"PERSONCODE", m.personCode},
                            {"RELATION", m.relation},
                            {"PERSONNAME", m.name},
                            {"SEX", m.sex},
                            {"AGE", m.age},
                            {"BIRTHDAY", m.birthdayMs},
                            {"CARDNO", m.cardNo},
                            {"BOOKNO", m.bookNo}});
        // A known card without members, such as "420101002004", gives "[]".
        return rows.dump();
    }
    return {};
}

} // namespace ostrel::sim
