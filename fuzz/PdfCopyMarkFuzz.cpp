// A PDF handed back to be checked is outside input.  Whatever the bytes, marking them never
// crashes; a copy it makes begins with the bytes unchanged, names the place it was given and is
// made the same way twice.
#include "FuzzSupport.h"

#include "core/PdfCopyMark.h"

using namespace ostrel;
using namespace ostrel::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view pdf = bytesOf(data, size);
    (void)readCopyMark(pdf);
    const ArchivePlace place{true, 7, "00ff00ff00ff00ff00ff"};
    const auto copy = markedCopy(pdf, place);
    if (!copy) return 0;
    FUZZ_CHECK(copy->compare(0, pdf.size(), pdf) == 0);
    const auto mark = readCopyMark(*copy);
    FUZZ_CHECK(mark && mark->place == place && mark->markedLength == pdf.size());
    FUZZ_CHECK(markedCopy(pdf, place) == copy);
    return 0;
}
