// The password of a --uid argument hidden (see hidden_password.h).

#include "app/hidden_password.h"

#include <cstring>

#include "toolkit/platform.h"

void hide_password(char* argument) {
    char* slash = std::strchr(argument, '/');
    if (slash == nullptr) return;
    // Where the system keeps the command line apart from the argument, there first.
    os_hide_in_command_line(slash + 1);
    // The length stays: the memory is the kernel's record of the arguments, not ours to move.
    for (char* c = slash + 1; *c != '\0'; ++c) *c = 'x';
}
