#include "app/SettingsRules.h"

#include "core/SettingsFile.h"

#include <algorithm>
#include <cstdlib>

namespace ostrel {
namespace {

constexpr std::string_view kSoftware = "软件配置";
constexpr std::string_view kStyleKey = "风格";
constexpr std::string_view kEditionKey = "网络版";
constexpr std::string_view kHospital = "医院基本信息";
constexpr std::string_view kHospitalKey = "医院名称";

int leadingNumber(std::string_view stored) { return std::atoi(std::string(stored).c_str()); }

} // namespace

int BasicSettingsRule::styleIndex(std::string_view stored) { return std::clamp(leadingNumber(stored), 0, 3); }

int BasicSettingsRule::editionIndex(std::string_view stored) { return std::clamp(leadingNumber(stored), 0, 1); }

BasicChoice BasicSettingsRule::read(const SettingsFile& settings)
{
    BasicChoice choice;
    choice.style = styleIndex(settings.read(kSoftware, kStyleKey));
    choice.hospitalName = settings.read(kHospital, kHospitalKey);
    choice.edition = editionIndex(settings.read(kSoftware, kEditionKey));
    return choice;
}

BasicOutcome BasicSettingsRule::confirm(const SettingsFile& settings, const BasicChoice& chosen, bool loggedIn)
{
    const bool before = networkEdition(settings.read(kSoftware, kEditionKey));
    BasicOutcome outcome;
    outcome.stored = settings.write(kSoftware, kStyleKey, std::to_string(chosen.style));
    outcome.stored = settings.write(kSoftware, kEditionKey, std::to_string(chosen.edition)) && outcome.stored;
    if (!chosen.hospitalName.empty()) {
        const bool named = settings.write(kHospital, kHospitalKey, chosen.hospitalName);
        outcome.stored = named && outcome.stored;
        outcome.takeHospitalName = named && !(loggedIn && before);
    }
    // What data.ini now holds is what takes effect (a refused write leaves the old value).
    outcome.style = leadingNumber(settings.read(kSoftware, kStyleKey));
    outcome.networkEdition = networkEdition(settings.read(kSoftware, kEditionKey));
    if (outcome.networkEdition != before) outcome.effect = loggedIn ? EditionEffect::Relogin : EditionEffect::RelabelLogin;
    return outcome;
}

} // namespace ostrel
