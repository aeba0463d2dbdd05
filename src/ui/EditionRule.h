#pragma once
// Which menu items run in which edition: the HIS items need the health-network edition and are
// refused with a warning in the local one.  Every window that offers such an item asks here first.
#include <string_view>

class QString;
class QWidget;

namespace ostrel {

enum class ItemGate { Runs, RefusedLocalEdition };

// The gate of an item by its words as the main window names it (for example "收入统计").
ItemGate gateItem(std::string_view item, bool networkEdition);

// What a window says when it refuses an item.
inline constexpr const char* kRefusedLocalEdition = "非农卫网络版，无法执行本操作！";

// True, after the warning over `owner` (caption "提示"), when `item` does not run in this edition.
bool refusedInThisEdition(QWidget* owner, const QString& item, bool networkEdition);

} // namespace ostrel
