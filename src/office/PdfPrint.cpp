#include "office/PdfPrint.h"

#include "core/platform/Platform.h"

#include <cups/cups.h>

namespace ostrel {

bool printPdfFile(const std::string& pdf, const std::string& title)
{
    const std::string printer = platform().defaultPrinter();
    if (printer.empty()) return false;
    // "queue/instance": the job goes to the queue.
    const std::string queue = printer.substr(0, printer.find('/'));
    return cupsPrintFile(queue.c_str(), pdf.c_str(), title.c_str(), 0, nullptr) > 0;
}

} // namespace ostrel
