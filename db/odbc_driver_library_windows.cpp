// The driver's library on Windows (see odbc_driver_library.h).
//
// Windows' driver manager narrows the texts of a driver without wide entry points to the
// system's code page itself, the one such drivers are written for, so a name reaches them
// as their own characters: nothing to tell.

#include "db/odbc_driver_library.h"

namespace db::odbc {

bool driver_lacks_wide_calls(const std::string&) { return false; }

}  // namespace db::odbc
