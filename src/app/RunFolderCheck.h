#pragma once
// A run folder the program cannot write: said once at start (which places, what to do), with the
// choice of going on read-only or quitting; and each write the user asked for that is refused
// says so instead of a success.
#include <string>

class QWidget;

namespace ostrel {

// Checks `folder`; when data.ini or mydata/ cannot be written, tells the user which and what to
// do and asks whether to go on read-only.  True to go on (also when everything can be written).
bool goOnWithRunFolder(QWidget* owner, const std::string& folder);

// What the user asked to store in `file` was not stored: the error box saying so, and its text.
void sayNotStored(QWidget* owner, const std::string& file);
std::string notStoredMessage(const std::string& file);

} // namespace ostrel
