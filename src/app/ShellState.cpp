/*
 * Hands out the process's one ShellState, built on first call.
 */
#include "app/ShellState.h"

namespace ostrel {

ShellState& shellState()
{
    static ShellState state;
    return state;
}

} // namespace ostrel
