// A test program run again by one of its tests, to do one thing in a process of its own and
// end there: how the tests show what a program killed in the middle of its work leaves, on
// every system (Windows has no fork, so the child is a new start of the same program).
//
// A child routine is registered by name at namespace scope; run_child starts the test
// program in the current folder with the name in TREVIK_CHILD, and that program runs the
// routine before any of its tests and exits with the routine's result instead.
#pragma once

#include <string>

#include "support/test_support.h"

// Registers routine as the child routine `name` of this test program; returns 0, so that
// it can be called in the initialiser of a namespace-scope constant.
int child_routine(const char* name, int (*routine)(void));

// Runs the test program at binary_dir()/tests/<program> (say "dbf/dbf_tests") as the
// child `name`, in the current folder, and waits for it: its status and output.
Outcome run_child(const std::string& program, const std::string& name);
// Starts the child `name` of the test program as run_child does, but returns at once, its
// output thrown away, so that children run together; wait_for waits for it.
Started start_child(const std::string& program, const std::string& name);
