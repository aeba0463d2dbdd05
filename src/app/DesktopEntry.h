#pragma once
// The desktop's application-menu entry "Ostrel 工作台": a freedesktop .desktop file in the user's
// applications folder (XDG data home), starting the program of one run folder with its icon.
#include <string>

namespace ostrel {

// $XDG_DATA_HOME/applications/ostrel.desktop, or ~/.local/share/applications/ostrel.desktop when
// XDG_DATA_HOME is unset, empty or not absolute.  Empty when neither that nor HOME is known.
std::string desktopEntryPath();
// The entry's text for the program and icon of `runFolder` (an absolute path).
std::string desktopEntryText(const std::string& runFolder);
// The icon the entry names, inside the run folder.
std::string desktopIconPath(const std::string& runFolder);

// Writes the entry (through a temporary file renamed over the old one); false with a reason.
bool installDesktopEntry(const std::string& runFolder, std::string& error);
// Removes the entry; true when it is gone (also when there was none).
bool removeDesktopEntry(std::string& error);

// The first start of an unpacked release archive: the archive carries the marker file below;
// unless 桌面入口 of [安装配置] is "假", the entry is written; the marker is removed either way,
// so this happens once.  Returns true when an entry was written.
inline constexpr const char* kFirstStartMarker = ".first-start";
bool desktopEntryOnFirstStart(const std::string& runFolder);

} // namespace ostrel
