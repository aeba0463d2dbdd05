#include "core/Gbk.h"

#include <iconv.h>

#include <cerrno>
#include <mutex>

namespace ostrel::gbk {
namespace {

// Length of the UTF-8 sequence that starts with `lead` (1 for a stray byte).
std::size_t utf8Length(unsigned char lead)
{
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 1;
}

// Converts with iconv; an unconvertible or invalid input unit becomes '?' and conversion goes on.
std::string convert(const char* to, const char* from, std::string_view input, bool inputIsUtf8)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return {};
    std::string out;
    out.reserve(input.size() + 8);
    char* in = const_cast<char*>(input.data());
    std::size_t inLeft = input.size();
    char buffer[4096];
    while (inLeft > 0) {
        char* outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer, outPtr - buffer);
        if (rc != static_cast<std::size_t>(-1)) break;
        if (errno == E2BIG) continue;
        // EILSEQ or EINVAL: replace one input character.
        std::size_t skip = 1;
        if (inputIsUtf8) {
            // The lead byte and the continuation bytes that really follow it.
            const std::size_t expected = utf8Length(static_cast<unsigned char>(*in));
            while (skip < expected && skip < inLeft && (static_cast<unsigned char>(in[skip]) & 0xC0) == 0x80) ++skip;
        }
        if (!inputIsUtf8) {
            const auto lead = static_cast<unsigned char>(*in);
            if (lead >= 0x81 && lead <= 0xFE && inLeft >= 2) {
                const auto trail = static_cast<unsigned char>(in[1]);
                if (trail >= 0x40 && trail <= 0xFE && trail != 0x7F) skip = 2;
            }
        }
        if (skip > inLeft) skip = inLeft;
        in += skip;
        inLeft -= skip;
        out.push_back('?');
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(cd);
    return out;
}

} // namespace

std::string fromUtf8(std::string_view utf8) { return convert("CP936", "UTF-8", utf8, true); }

std::string toUtf8(std::string_view gbkBytes) { return convert("UTF-8", "CP936", gbkBytes, false); }

std::string roundTrip(std::string_view utf8)
{
    const auto nul = utf8.find('\0');
    if (nul != std::string_view::npos) utf8 = utf8.substr(0, nul);
    return toUtf8(fromUtf8(utf8));
}

} // namespace ostrel::gbk
