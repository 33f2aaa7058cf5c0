// The password of a --uid argument hidden (see hidden_password.h).

#include "app/hidden_password.h"

#include <cstring>

void hide_password(char* argument) {
    char* slash = std::strchr(argument, '/');
    if (slash == nullptr) return;
    // The length stays: the memory is the kernel's record of the arguments, not ours to move.
    for (char* c = slash + 1; *c != '\0'; ++c) *c = 'x';
}
