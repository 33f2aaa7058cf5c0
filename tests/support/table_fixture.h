// Tables for the engine tests, made by the engine itself in the test's own folder, and the
// fixture every engine test runs under.
//
// make_table has one post-condition: the table is written, its deleted marks are set, and
// it is closed, so a test opens it the way it means to (use_table, or Dbfuse with the
// indexes it wants). EngineTest puts back after every test what the engines keep between
// calls: it closes every table, and resets the show-deleted switch, the index lists, the
// sort's budget and the allocation failure switch.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ntx/ntx.h"
#include "support/test_support.h"

class EngineTest : public InTempDir {
protected:
    void TearDown() override;
    long saved_budget_ = Sort_budget;
};

// Creates table name from description, appends one record per row (values by field
// number), marks the records listed in deleted (1-based) and closes the table.
void make_table(const char* name, const char* description, const std::vector<std::vector<std::string>>& rows,
                const std::vector<int>& deleted = {});
// Opens table name as the current table, with no indexes; a failure to open fails the test.
void use_table(const char* name);
// Writes name.dbf with a header made by Dbf_creat and the given records (each the fields'
// bytes, without the deleted mark), straight into the file: for tables too long to append.
void write_table(const char* name, const char* description, const std::vector<std::string>& records);
// Appends one record to the current table (values by field number).
void append_row(const std::vector<std::string>& values);
// Marks record n of the current table deleted in its file and makes the engine reread it.
void mark_deleted(int n);
// Closes every open table.
void close_tables();

// The little-endian numbers of a file's bytes at offset (toolkit/little_endian.h).
int file_le16(const std::string& bytes, long offset);
int32_t file_le32(const std::string& bytes, long offset);
