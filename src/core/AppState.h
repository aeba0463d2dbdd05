#pragma once
// Process-wide state of the main program that the layers below the shell read, created before the
// first window and alive until the process ends.  The HIS session carries its own lock.
#include "core/HisSession.h"

namespace ostrel {

struct AppState {
    LoginRecord login;
    HisSession his;
};

// The one AppState of the process.
AppState& appState();

} // namespace ostrel
