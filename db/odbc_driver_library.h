// The driver's own library, as the process has loaded it: what the driver manager does
// not say about it.
#pragma once

#include <string>

namespace db::odbc {

// True when the loaded library of the driver that reports driver_name (SQL_DRIVER_NAME,
// "sqlite3odbc.so") has no wide entry points: the driver manager then hands it every text
// narrowed, in UTF-8 for our calls, which a driver of another code page reads as other
// characters. False where it has them, or where the library cannot be found or told.
bool driver_lacks_wide_calls(const std::string& driver_name);

}  // namespace db::odbc
