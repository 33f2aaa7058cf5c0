// The password of a --uid USER/PASSWORD argument kept out of the process list: what any
// other user of the machine reads there (ps, /proc/PID/cmdline) is the process's own
// argument memory, which the program may overwrite once it has taken its copy; on Windows
// the line the system keeps for the process, overwritten through the platform layer.
#pragma once

// Overwrites with 'x' every character after the first '/' of argument, in place; an
// argument without '/' is left as it is, and so is the same text in the command line the
// system keeps apart from it. The caller keeps its own copy of the text first.
void hide_password(char* argument);
