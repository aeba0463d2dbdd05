#pragma once
#include "app/ShellServices.h"

namespace ostrel {
// Registers the business windows of the modules with the shell.
void wireModules();
// The program's login steps, from the layers below the shell: the HIS login, the environment check
// of the office, and the office warmed in the background from the moment the login window is on
// screen.
LoginSteps programLoginSteps();
} // namespace ostrel
