#pragma once
// Which of the main window's items run in which edition: the HIS items need the health-network
// edition and are refused with a warning in the local one.
#include <string_view>

namespace ostrel {

enum class ItemGate { Runs, RefusedLocalEdition };

// The gate of a main-window item (its menu words, for example "收入统计").
ItemGate gateItem(std::string_view item, bool networkEdition);

// What the main window says when it refuses an item.
inline constexpr const char* kRefusedLocalEdition = "非农卫网络版，无法执行本操作！";

} // namespace ostrel
