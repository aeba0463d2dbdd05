/*
 * Checks panelKeyStep, which maps a control's name, a key event, the text it typed and a few panel
 * flags to the step the window takes. That step is one of: pass the key on, swallow it, move focus
 * to a named control, look up, fill, or choose a sex item. Each test compares whole KeySteps,
 * built by the two helpers below or spelled out where an item index matters.
 */
#include "record/PanelKeys.h"

#include <gtest/gtest.h>

using namespace ostrel;

namespace {

using Act = KeyStep::Act;

// Expected steps: a focus move to a target, or a bare act; -1 is the item index where no sex item
// is chosen.
KeyStep to(const char* target) { return {Act::Focus, target, -1}; }
KeyStep just(Act a) { return {a, {}, -1}; }

// Along the chain, an Enter release moves focus to the next box only when the current box holds
// text; from an empty box it is swallowed. The last entry, 按钮8, is only a target here.
TEST(PanelKeys, EnterMovesThroughThePanelOnlyFromABoxThatHoldsSomething)
{
    const char* chain[] = {"编辑框37", "组合框4",  "编辑框39", "编辑框40", "编辑框41", "编辑框42", "编辑框50",
                           "编辑框43", "编辑框44", "编辑框46", "编辑框51", "编辑框47", "编辑框48", "按钮8"};
    for (std::size_t i = 0; i + 1 < std::size(chain); ++i) {
        const std::string from = chain[i];
        if (from == "组合框4") continue;   // its own rule below
        EXPECT_EQ(panelKeyStep(from, PanelKey::EnterReleased, "", {}), to(chain[i + 1])) << from;
        EXPECT_EQ(panelKeyStep(from, PanelKey::EnterReleased, "", {.empty = true}), just(Act::Swallow)) << from;
        // The press is left to the box.
        EXPECT_EQ(panelKeyStep(from, PanelKey::EnterPressed, "\r", {}), just(Act::Pass)) << from;
    }
}

TEST(PanelKeys, EnterAndTabRulesOfSingleControls)
{
    struct Case {
        const char* control;
        PanelKey key;
        const char* typed;
        PanelKeyState state;
        KeyStep step;
    };
    // In the sex box, a digit chooses the item one below it, so "2" gives index 1, while "4" has
    // no item and goes to the box. The 编辑框45 cases differ only in networkEdition, which moves its
    // work from the release to the press.
    const Case cases[] = {
        // The inpatient number: looked up on the press in the health-network edition, moved on
        // from on the release in the local one.
        {"编辑框45", PanelKey::EnterPressed, "\r", {.networkEdition = true}, just(Act::LookUp)},
        {"编辑框45", PanelKey::EnterPressed, "\r", {.empty = true, .networkEdition = true}, just(Act::Swallow)},
        {"编辑框45", PanelKey::EnterReleased, "", {.networkEdition = true}, just(Act::Swallow)},
        {"编辑框45", PanelKey::EnterPressed, "\r", {}, just(Act::Pass)},
        {"编辑框45", PanelKey::EnterReleased, "", {}, to("编辑框37")},
        {"编辑框45", PanelKey::EnterReleased, "", {.empty = true}, just(Act::Swallow)},
        // The sex box: digits choose, Enter moves on once an item is shown.
        {"组合框4", PanelKey::Pressed, "1", {}, {Act::ChooseSex, {}, 0}},
        {"组合框4", PanelKey::Pressed, "2", {}, {Act::ChooseSex, {}, 1}},
        {"组合框4", PanelKey::Pressed, "3", {.sexChosen = true}, {Act::ChooseSex, {}, 2}},
        {"组合框4", PanelKey::Pressed, "4", {}, just(Act::Pass)},
        {"组合框4", PanelKey::TabPressed, "\t", {}, just(Act::Pass)},
        {"组合框4", PanelKey::EnterPressed, "\r", {.sexChosen = true}, just(Act::Swallow)},
        {"组合框4", PanelKey::EnterReleased, "", {.sexChosen = true}, to("编辑框39")},
        {"组合框4", PanelKey::EnterReleased, "", {}, just(Act::Swallow)},
        // Tab from the age and from the discharge page's name box.
        {"编辑框39", PanelKey::TabPressed, "\t", {}, to("组合框4")},
        {"编辑框39", PanelKey::TabPressed, "\t", {.nameEmpty = true}, to("编辑框37")},
        {"编辑框2", PanelKey::TabPressed, "\t", {}, to("组合框4")},
        {"编辑框2", PanelKey::TabPressed, "\t", {.sexChosen = true}, to("编辑框39")},
        {"编辑框40", PanelKey::TabPressed, "\t", {}, just(Act::Pass)},
        {"编辑框2", PanelKey::EnterReleased, "", {}, just(Act::Pass)},
        // A digit elsewhere is typed.
        {"编辑框39", PanelKey::Pressed, "1", {}, just(Act::Pass)},
        {"按钮8", PanelKey::EnterReleased, "", {.empty = true}, just(Act::Fill)},
        {"按钮8", PanelKey::EnterPressed, "\r", {}, just(Act::Pass)},
        // The template keyword box is nobody's chain.
        {"编辑框32", PanelKey::EnterReleased, "", {}, just(Act::Pass)},
    };
    // The key prints as a number so a failing case can be found in the table.
    for (const auto& c : cases)
        EXPECT_EQ(panelKeyStep(c.control, c.key, c.typed, c.state), c.step)
            << c.control << " key " << static_cast<int>(c.key) << " typed " << c.typed;
}

// These admission page boxes move on even when empty, unlike the panel chain; the last, 编辑框11, has
// no next box and passes the release.
TEST(PanelKeys, TheAdmissionPagesFirstBoxesMoveOnWhateverTheyHold)
{
    const char* head[] = {"编辑框_姓名", "编辑框_性别", "编辑框_年龄", "编辑框_床号",
                          "编辑框_住院号", "编辑框9",     "编辑框10",    "编辑框11"};
    for (std::size_t i = 0; i + 1 < std::size(head); ++i)
        EXPECT_EQ(panelKeyStep(head[i], PanelKey::EnterReleased, "", {.empty = true}), to(head[i + 1])) << head[i];
    EXPECT_EQ(panelKeyStep("编辑框11", PanelKey::EnterReleased, "", {}), just(Act::Pass));
}

} // namespace
