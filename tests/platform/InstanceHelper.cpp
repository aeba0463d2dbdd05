// Takes the single-instance mark named by its argument in a process of its own.  Prints "held"
// and keeps it until its stdin closes, or prints "busy".  Exit code 0 held, 1 busy.
#include "core/platform/Platform.h"

#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) return 2;
    if (!ostrel::platform().acquireSingleInstance(argv[1])) {
        std::puts("busy");
        return 1;
    }
    std::puts("held");
    std::fflush(stdout);
    char c;
    while (::read(STDIN_FILENO, &c, 1) > 0) {}
    return 0;
}
