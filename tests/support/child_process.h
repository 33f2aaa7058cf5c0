// Programs started as child processes, for the tests that watch a run from outside while it
// works (kill it, sample its process entry, meet its locks). Linux only, as fork is.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// Starts args[0] (a path) with args as its arguments, its output thrown away; returns its
// process id at once (the child exits 127 when the program cannot be started).
pid_t start_program(const std::vector<std::string>& args);
// Waits for the child pid to end: its exit status, or 128 + the signal that ended it.
int finish_program(pid_t pid);
