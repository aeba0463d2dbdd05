/*
 * Maps data.ini's stored style and edition to box indices, and turns a confirmed choice into
 * writes plus the effect it has on the running program.
 */
#include "app/SettingsRules.h"

#include "core/Settings.h"
#include "core/SettingsFile.h"

#include <algorithm>
#include <cstdlib>

namespace ostrel {
namespace {

// atoi reads leading digits and gives 0 for empty or non-numeric text: "2x" is 2, "" is 0, "-1" is
// -1 (then clamped to 0).
int leadingNumber(std::string_view stored) { return std::atoi(std::string(stored).c_str()); }

} // namespace

int BasicSettingsRule::styleIndex(std::string_view stored) { return std::clamp(leadingNumber(stored), 0, 3); }

int BasicSettingsRule::editionIndex(std::string_view stored) { return std::clamp(leadingNumber(stored), 0, 1); }

BasicChoice BasicSettingsRule::read(const SettingsFile& settings)
{
    BasicChoice choice;
    choice.style = styleIndex(settings.stored(setting::Style));
    choice.hospitalName = settings.read(setting::HospitalName);
    choice.edition = editionIndex(settings.stored(setting::Edition));
    return choice;
}

BasicOutcome BasicSettingsRule::confirm(const SettingsFile& settings, const BasicChoice& chosen, bool loggedIn)
{
    const bool before = networkEdition(settings.stored(setting::Edition));
    BasicOutcome outcome;
    outcome.stored = settings.write(setting::Style, chosen.style);
    // The write is on the left of the && so it runs even when the style write failed; stored ends
    // false if either write failed.
    outcome.stored = settings.write(setting::Edition, chosen.edition) && outcome.stored;
    if (!chosen.hospitalName.empty()) {
        const bool named = settings.write(setting::HospitalName, chosen.hospitalName);
        outcome.stored = named && outcome.stored;
        // Example: logged in under the network edition before the confirm, the name is written to
        // data.ini but the login record keeps the unit name it has.
        outcome.takeHospitalName = named && !(loggedIn && before);
    }
    // What data.ini now holds is what takes effect (a refused write leaves the old value).
    outcome.style = leadingNumber(settings.stored(setting::Style));
    outcome.networkEdition = networkEdition(settings.stored(setting::Edition));
    if (outcome.networkEdition != before) outcome.effect = loggedIn ? EditionEffect::Relogin : EditionEffect::RelabelLogin;
    return outcome;
}

} // namespace ostrel
