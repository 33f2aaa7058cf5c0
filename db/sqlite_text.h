// Text at the SQLite edge: SQLite speaks UTF-8, the database layer Windows-1251; the
// conversion is the toolkit's one (toolkit/codepage.h).
#pragma once

#include <sqlite3.h>

#include <string>

namespace db {

// The connection's last error message in Windows-1251.
std::string message_of(sqlite3* db);

}  // namespace db
