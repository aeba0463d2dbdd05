#include "record/PanelKeys.h"

#include <iterator>
#include <utility>

namespace ostrel {
namespace {

constexpr std::string_view kSex = "组合框4";
constexpr std::string_view kFillButton = "按钮8";
constexpr std::string_view kNumber = "编辑框45";
constexpr std::string_view kName = "编辑框37";
constexpr std::string_view kAge = "编辑框39";

// Where Enter moves from each panel box when the box is not empty.
const std::pair<std::string_view, std::string_view> kPanelChain[] = {
    {kName, kSex},          {kAge, "编辑框40"},       {"编辑框40", "编辑框41"}, {"编辑框41", "编辑框42"},
    {"编辑框42", "编辑框50"}, {"编辑框50", "编辑框43"}, {"编辑框43", "编辑框44"}, {"编辑框44", "编辑框46"},
    {"编辑框46", "编辑框51"}, {"编辑框51", "编辑框47"}, {"编辑框47", "编辑框48"}, {"编辑框48", kFillButton},
};

// Enter in the admission page's first boxes moves on whatever they hold.
const std::string_view kHeaderChain[] = {"编辑框_姓名", "编辑框_性别", "编辑框_年龄", "编辑框_床号",
                                         "编辑框_住院号", "编辑框9",      "编辑框10",     "编辑框11"};

KeyStep act(KeyStep::Act a) { return {a, {}, -1}; }
KeyStep focus(std::string_view target) { return {KeyStep::Act::Focus, std::string(target), -1}; }

KeyStep enterReleased(std::string_view control, const PanelKeyState& s)
{
    if (control == kFillButton) return act(KeyStep::Act::Fill);
    if (control == kSex) return s.sexChosen ? focus(kAge) : act(KeyStep::Act::Swallow);
    // In the health-network edition Enter's press looks the number up.
    if (control == kNumber) return !s.networkEdition && !s.empty ? focus(kName) : act(KeyStep::Act::Swallow);
    for (const auto& [from, to] : kPanelChain)
        if (control == from) return s.empty ? act(KeyStep::Act::Swallow) : focus(to);
    for (std::size_t i = 0; i + 1 < std::size(kHeaderChain); ++i)
        if (control == kHeaderChain[i]) return focus(kHeaderChain[i + 1]);
    return act(KeyStep::Act::Pass);
}

} // namespace

KeyStep panelKeyStep(std::string_view control, PanelKey key, std::string_view typed, const PanelKeyState& s)
{
    if (key == PanelKey::EnterReleased) return enterReleased(control, s);
    if (control == kSex) {
        if (typed == "1" || typed == "2" || typed == "3") return {KeyStep::Act::ChooseSex, {}, typed[0] - '1'};
        // Enter is handled on release; its press must not open the list.
        return act(key == PanelKey::EnterPressed ? KeyStep::Act::Swallow : KeyStep::Act::Pass);
    }
    if (key == PanelKey::TabPressed && control == kAge) return focus(s.nameEmpty ? kName : kSex);
    // The discharge page's name box.
    if (key == PanelKey::TabPressed && control == "编辑框2") return focus(s.sexChosen ? kAge : kSex);
    if (key == PanelKey::EnterPressed && control == kNumber && s.networkEdition)
        return act(s.empty ? KeyStep::Act::Swallow : KeyStep::Act::LookUp);
    return act(KeyStep::Act::Pass);
}

} // namespace ostrel
