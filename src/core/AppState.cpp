/*
 * A function-local static, built on the first call and then shared by every caller.
 */
#include "core/AppState.h"

namespace ostrel {

AppState& appState()
{
    static AppState state;
    return state;
}

} // namespace ostrel
