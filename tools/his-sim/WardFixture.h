#pragma once
// The simulator's ward: inpatients of the user's departments with their admission ids, the bill
// details of each day, and the members of a few cooperative-insurance cards.  The demo program lays
// the sample ward out around the day it starts, so a demo's "today" always has something to show.
#include "core/TimeFormat.h"

#include <string>
#include <vector>

namespace ostrel::sim {

struct WardPatient {
    std::string patientNo;          // PATIENTNO, ten digits
    std::string admissionId;        // INID
    std::string name, sexCode, age, bed, deptCode, diagnose;
    DateTime admitted;              // INDATE, China time
    std::vector<DateTime> billedDays;   // days with bill details (only the date counts)
};

struct Member {
    std::string personCode, relation, name, sex, age;
    long long birthdayMs = 0;       // BIRTHDAY, milliseconds as the server writes dates
    std::string cardNo, bookNo;
};

// Five inpatients of departments 0101 and 0102 around `today`: billed every day; billed on every day
// but the day before `today`; billed on the two days before `today` only; admitted on `today`
// without bills; billed on `today` only.
std::vector<WardPatient> sampleWard(const DateTime& today);

// Cards with their members, every relation code among them (and one code outside the table); the
// last card has no members.
struct MemberCard {
    std::string card;
    std::vector<Member> members;
};
std::vector<MemberCard> sampleMemberCards();

// Answers of the ward, as JSON texts, for the simulator's dispatch.
// The in-ward view rows (ncm.ipr.V_PATIENTINFOBED) of `ward`, latest admission first.
std::string wardRowsJson(const std::vector<WardPatient>& ward, const std::string& organisationCode);
// The bill-detail rows (REQ-ZB-Q-0011-01) of an admission id on the day of `beginDate`
// ("2018-6-2 00:00:00"); empty text when the admission id is not in the ward.
std::string billRowsJson(const std::vector<WardPatient>& ward, const std::string& admissionId,
                         const std::string& beginDate);
// The member rows (REQ-ZA-M-036-00) of a sample card; empty text when the card is not one of them.
std::string memberRowsJson(const std::string& card);

} // namespace ostrel::sim
