// Text at the SQLite edge: SQLite speaks UTF-8, the database layer Windows-1251.
//
// A character Windows-1251 lacks becomes '?', and so does each byte of a malformed UTF-8
// sequence; every other character becomes exactly one byte.
#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <string>

namespace db {

// Appends the UTF-8 text s of n bytes to out in Windows-1251 (NUL bytes included).
void append_cp1251(std::string& out, const unsigned char* s, size_t n);
// A NUL-terminated UTF-8 text in Windows-1251; null gives the empty text.
std::string to_cp1251(const char* utf8);
// The connection's last error message in Windows-1251.
std::string message_of(sqlite3* db);

}  // namespace db
