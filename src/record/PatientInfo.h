#pragma once
// The record writer's record of the patient: the panel's texts as shown, the values only the HIS
// lookup sets, and the pending print request.
#include "core/TimeFormat.h"

#include <cstdint>
#include <string>

namespace ostrel {

struct PrintRequest {
    int printMode = 0;          // 1 admission record, 2 discharge record, 0 none
    std::string printPrompt;    // sentence shown in the print window
    std::string printKind;      // "入院记录" or "出院记录"
    void clear() { *this = PrintRequest{}; }
};

struct PatientInfo {
    std::string patientName;
    std::string sex;
    std::string age;
    std::string maritalStatus;
    std::string occupation;
    std::string birthplace;
    std::string nation;
    std::string historyNarrator;
    std::string bedNumber;
    std::string inpatientNumber;
    std::string admissionTime;
    std::string recordTime;
    std::string dischargeTime;
    std::int32_t ageYears = 0;        // set by the HIS lookup only
    DateTime admissionMoment;         // set by the HIS lookup only
    std::string daysInHospital;
    PrintRequest print;
};

} // namespace ostrel
