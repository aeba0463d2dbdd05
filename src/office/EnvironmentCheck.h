#pragma once
// The two checks the login window runs on its worker before anyone needs the office.
#include <string>

namespace ostrel {

struct SpreadsheetCheck {
    std::string provider;    // the provider to use from now on (ACE unless only Jet opened)
    std::string errorText;   // the error text taken when the open failed, empty otherwise
    bool opened = false;     // the probe file could be opened
};

// Opens `probeFile` for reading with ACE; when ACE fails with an empty error text (the provider
// is missing) tries Jet.  The error text taken is ACE's, or Jet's when Jet was tried and failed.
SpreadsheetCheck checkSpreadsheetProvider(const std::string& probeFile = "/ACE_or_Jet.xls");

// Can the word processor be reached: connect, then quit (which leaves the office running, warm).
bool canReachWordProcessor();

} // namespace ostrel
