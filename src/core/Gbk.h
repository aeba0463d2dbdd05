#pragma once
// GBK (code page 936) lives only at the edges: data.ini, HIS request bodies, byte-position rules.
#include <string>
#include <string_view>

namespace ostrel::gbk {

// UTF-8 -> GBK bytes.  Characters GBK lacks become '?'.
std::string fromUtf8(std::string_view utf8);
// GBK bytes -> UTF-8.  Invalid sequences become '?'.
std::string toUtf8(std::string_view gbkBytes);
// The lossy round trip UTF-8 -> GBK -> UTF-8: characters outside GBK become '?', and the text
// ends at the first NUL.  Invalid UTF-8 input bytes also become '?'.
std::string roundTrip(std::string_view utf8);

// Length in bytes of the GBK character starting at byte `i` of `gbkBytes` (1 or 2).
inline std::size_t charLength(std::string_view gbkBytes, std::size_t i)
{
    const auto lead = static_cast<unsigned char>(gbkBytes[i]);
    return (lead >= 0x81 && lead <= 0xFE && i + 1 < gbkBytes.size()) ? 2 : 1;
}

} // namespace ostrel::gbk
