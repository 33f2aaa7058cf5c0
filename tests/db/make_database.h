// Test databases: an SQLite file made from SQL text (UTF-8), and UTF-8 literals in tests
// that are compiled to Windows-1251.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

// u8"..." stays UTF-8 whatever the execution character set.
inline std::string utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// Creates (or extends) the SQLite database at path by running sql; fails the test on error.
inline void make_database(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), SQLITE_OK);
    char* err = nullptr;
    int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
    std::string message = err ? err : "";
    sqlite3_free(err);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << message;
}
