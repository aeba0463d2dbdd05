#pragma once
// GBK (code page 936) lives only at the edges: data.ini, HIS request bodies, byte-position rules.
// Beside it, the other charset pieces the program needs: decoding a page by the charset it
// declares (GBK when it declares none: the county HIS speaks GBK), and the UTF-8 encoder.
#include <optional>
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

namespace ostrel {

// Bytes in the charset a page declares ("gb2312", "GBK", "utf-8", "big5", ...) -> UTF-8.  UTF-8
// bytes come back as they are; in any other charset each invalid or cut byte becomes '?'.  Empty
// when the charset is unknown.
std::optional<std::string> decodeCharset(std::string_view bytes, std::string_view charset);

// The charset a server's answer declares: the charset parameter of the last "Content-Type" line
// of its raw response headers, else that of a "<meta ... charset=..." tag on one line within the
// first 1024 bytes of its body; empty when it declares none.
std::string declaredCharset(std::string_view responseHeaders, std::string_view body);

// A page's bytes -> UTF-8 by the charset the answer declares; by `fallback` when it declares none
// or one that is unknown.
std::string decodePage(std::string_view body, std::string_view responseHeaders, std::string_view fallback = "GBK");

namespace utf8 {
// Length of the UTF-8 sequence that starts with `lead` (1 for a stray byte).
std::size_t sequenceLength(unsigned char lead);
// Appends the UTF-8 form of code point `cp`.
void append(std::string& out, char32_t cp);
} // namespace utf8

} // namespace ostrel
