// The password of a --uid USER/PASSWORD argument kept out of the process list: what any
// other user of the machine reads there (ps, /proc/PID/cmdline) is the process's own
// argument memory, which the program may overwrite once it has taken its copy.
#pragma once

// Overwrites with 'x' every character after the first '/' of argument, in place; an
// argument without '/' is left as it is. The caller keeps its own copy of the text first.
void hide_password(char* argument);
