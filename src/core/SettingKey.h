#pragma once
// One key of data.ini as the program knows it: its section, its name and the value a read gives
// when data.ini holds none, typed by what the key holds.  Every key is defined once, in
// core/Settings.h; SettingsFile reads and writes only through such a definition.
//   SettingKey<std::string>  text, read as stored (the default when empty)
//   SettingKey<bool>         a switch, stored as "真" or "假"
//   SettingKey<int>          a number, stored as decimal text
#include <string>
#include <string_view>
#include <type_traits>

namespace ostrel {

template <class T> struct SettingKey {
    using Value = T;
    // A text key's default is a literal; the others' their own type.
    using Default = std::conditional_t<std::is_same_v<T, std::string>, std::string_view, T>;
    std::string_view section;
    std::string_view key;
    Default fallback{};
};

using TextKey = SettingKey<std::string>;
using SwitchKey = SettingKey<bool>;
using NumberKey = SettingKey<int>;

} // namespace ostrel
