#pragma once
// Process-wide state of the main program that the layers below the shell read, created before the
// first window and alive until the process ends.  The HIS session carries its own lock.
#include "core/HisSession.h"

#include <functional>

namespace ostrel {

struct AppState {
    LoginRecord login;
    HisSession his;

    // Provided by the application shell: shows the business main window again, centred.
    std::function<void()> showMainWindow;
};

// The one AppState of the process.
AppState& appState();

} // namespace ostrel
