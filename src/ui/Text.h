#pragma once
// The program keeps its texts as UTF-8 std::string below the UI; these are the only conversions
// to and from Qt's strings.
#include <QString>

#include <string>
#include <string_view>

namespace ostrel {

inline QString q(const std::string& text) { return QString::fromStdString(text); }
inline QString q(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }
inline QString q(const char* text) { return QString::fromUtf8(text); }
inline std::string utf8(const QString& text) { return text.toStdString(); }

} // namespace ostrel
