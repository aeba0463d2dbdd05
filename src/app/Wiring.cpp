#include "app/Wiring.h"

#include "app/LoginWindow.h"
#include "app/Shell.h"

namespace ostrel {

void wireModules()
{
    shell::registerBusinessWindows();
}

namespace shell {
void applyVisualStyle(int style)
{
    (void)style;
}
} // namespace shell

} // namespace ostrel
