// Text cuts and GBK conversions: every result is well-formed UTF-8, cuts lie inside the text,
// the lossy round trip is stable.  Input: text, then up to two markers (separated by 0x01).
#include "FuzzSupport.h"

#include "core/Gbk.h"
#include "core/TextRoutines.h"

using namespace ostrel;
using namespace ostrel::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto p = parts(bytesOf(data, size), 3);
    const std::string& text = p[0];
    const std::string& a = p[1];
    const std::string& b = p[2];

    const std::string gbkBytes = gbk::fromUtf8(text);
    const std::string decoded = gbk::toUtf8(text);      // the input as GBK bytes
    FUZZ_CHECK(validUtf8(decoded));
    const std::string trip = gbk::roundTrip(text);
    FUZZ_CHECK(validUtf8(trip));
    FUZZ_CHECK(gbk::roundTrip(trip) == trip);
    FUZZ_CHECK(trip.find('\0') == std::string::npos);
    if (validUtf8(text) && text.find('\0') == std::string::npos) FUZZ_CHECK(gbk::toUtf8(gbkBytes) == trip);

    if (validUtf8(text)) {
        const std::string between = TextBetween(text, a, b);
        FUZZ_CHECK(between == kFetchFailed || between.size() <= text.size());
        const std::string extracted = ExtractBetween(text, a, b, 1, true);
        FUZZ_CHECK(extracted.size() <= text.size());
        const int at = FindGbk(text, a, static_cast<int>(size % 7), size % 2 == 0);
        FUZZ_CHECK(at >= 0 && static_cast<std::size_t>(at) <= gbkBytes.size());
        const std::string replaced = ReplaceMany(text, {{a, b}, {b, a}});
        FUZZ_CHECK(validUtf8(replaced) || !validUtf8(a) || !validUtf8(b));
        FUZZ_CHECK(validUtf8(HalfWidth(text)));
        FUZZ_CHECK(validUtf8(Trim(text)));
    } else {
        (void)TextBetween(text, a, b);
        (void)ExtractBetween(text, a, b, 3);
        (void)FindGbk(text, a, 2, true);
        (void)ReplaceMany(text, {{a, b}}, 1, 2, true);
        (void)HalfWidth(text);
    }
    return 0;
}
