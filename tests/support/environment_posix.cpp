// The environment of a test on Linux: the C library's, which the programs a test starts
// inherit.

#include <cstdlib>

#include "support/test_support.h"

void set_environment(const std::string& name, const std::string& value) { setenv(name.c_str(), value.c_str(), 1); }

void unset_environment(const std::string& name) { unsetenv(name.c_str()); }
