#pragma once
// A PDF handed to the printing system as it is, on the current default printer.  Qt-free.
#include <string>

namespace ostrel {

// True when the printing system took the job; `title` names it in the queue.
bool printPdfFile(const std::string& pdf, const std::string& title);

} // namespace ostrel
