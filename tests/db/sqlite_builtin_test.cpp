// The SQLite that the Windows programs have built in, compiled from Debian's source with the
// cross compiler: it opens a database by a UTF-8 name with Cyrillic letters, writes it
// through the system's file calls and reads the same rows back after reopening it.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "support/test_support.h"

namespace {

using SqliteBuiltin = InTempDir;

TEST_F(SqliteBuiltin, KeepsRowsInAFileNamedInCyrillic) {
    const std::string name = reinterpret_cast<const char*>(u8"база данных.sqlite");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(name.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE t(n INTEGER, s TEXT); INSERT INTO t VALUES (1, 'a'), (2, 'bc');", nullptr,
                           nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_close(db);

    ASSERT_EQ(sqlite3_open_v2(name.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT sum(n), group_concat(s, '') FROM t", -1, &st, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(st, 0), 3);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 1))), "abc");
    sqlite3_finalize(st);
    sqlite3_close(db);
}

}  // namespace
