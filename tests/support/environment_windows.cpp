// The environment of a test on Windows: the C runtime's, which it keeps in step with the
// process's own, so that the programs a test starts inherit it. Under Wine it is the Windows
// side's alone: what the host's libraries read (the ODBC driver manager's ODBCSYSINI) is
// the environment Wine was started with, which CTest sets.

#include <cstdlib>

#include "support/test_support.h"

void set_environment(const std::string& name, const std::string& value) { _putenv_s(name.c_str(), value.c_str()); }

// An empty value removes the variable.
void unset_environment(const std::string& name) { _putenv_s(name.c_str(), ""); }
