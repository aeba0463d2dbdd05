#pragma once
// Where Enter and Tab move in the record writer's patient panel and on the admission page's first
// boxes, and when Enter does something else (the HIS lookup, "填信息").  Qt-free: the window asks
// with the form name of the control the key reached and does what the answer says.
#include <string>
#include <string_view>

namespace ostrel {

// A key press (Return or the keypad's Enter, Tab, any other) or the release of Enter.
enum class PanelKey { Pressed, EnterPressed, TabPressed, EnterReleased };

// What the window knows when the key arrives.
struct PanelKeyState {
    bool empty = false;            // the control's own text is empty
    bool nameEmpty = false;        // the name box 编辑框37
    bool sexChosen = false;        // 组合框4 shows an item
    bool networkEdition = false;
};

struct KeyStep {
    enum class Act {
        Pass,        // the control handles the key itself
        Swallow,     // nothing happens
        Focus,       // the focus goes to `target` (a line box's whole text selected)
        ChooseSex,   // 组合框4 shows item `sexIndex`
        LookUp,      // the HIS lookup of the inpatient number
        Fill,        // "填信息"
    };
    Act act = Act::Pass;
    std::string target;
    int sexIndex = -1;
    bool operator==(const KeyStep&) const = default;
};

// `typed` is the key's text ("1" chooses "男" in the sex box, "2" "女", "3" "未知").
KeyStep panelKeyStep(std::string_view control, PanelKey key, std::string_view typed, const PanelKeyState& state);

} // namespace ostrel
