// Programs started as child processes, for the tests that watch a run from outside while it
// works (kill it, sample its process entry, meet its locks). Linux only, as fork is.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

// Starts args[0] (a path) with args as its arguments, its output thrown away; returns its
// process id at once (the child exits 127 when the program cannot be started).
pid_t start_program(const std::vector<std::string>& args);
// Waits for the child pid to end: its exit status, or 128 + the signal that ended it.
int finish_program(pid_t pid);
// What sample_command_line saw: the samples it counted, and how many of them held the text.
struct CommandLineSamples {
    int taken = 0;
    int holding = 0;
};
// Reads the child pid's command line (/proc/PID/cmdline) over and over until the child ends
// (it is reaped here). A sample counts only when started() said true before it was read, so
// none predates the moment started() marks, however long the test is kept off the processor.
CommandLineSamples sample_command_line(pid_t pid, const std::string& text, const std::function<bool()>& started);
