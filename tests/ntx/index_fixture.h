// Shared fixture of the index tests: tables made by the engine in a fresh folder, walks
// in index order that record what they visit, and a teardown that closes every table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/test_support.h"

class IndexTest : public InTempDir {
protected:
    void TearDown() override;
};

// Creates table name from description and appends one record per row (values by field
// number); records listed in deleted (1-based) get the '*' mark. The table is closed.
void make_table(const char* name, const char* description, const std::vector<std::vector<std::string>>& rows,
                const std::vector<int>& deleted = {});
// Appends one record to the current table (values by field number).
void append_row(const std::vector<std::string>& values);
// Marks record n of the current table deleted in its file and makes the engine reread it.
void mark_deleted(int n);

struct Visit {
    std::string key;  // the key bytes at the position
    int32_t recno;    // Recno() after the move
    bool operator==(const Visit&) const = default;
};
// Ntxtop, then Ntxskip(1) until Eof_flag: every record visited, in order.
std::vector<Visit> walk_forward(void);
// From the last visible record (reached forward, then Ntxgoto onto its entry),
// Ntxskip(-1) until Bof_flag.
std::vector<Visit> walk_backward(void);
// The key at the current index position (key size bytes).
std::string position_key(void);
int32_t position_recno(void);

// Header and page fields of an index file as the file holds them.
int file_i16(const std::string& bytes, long offset);
int32_t file_i32(const std::string& bytes, long offset);
// Overwrites bytes of a file at offset.
void patch_file(const std::string& path, long offset, const std::string& bytes);
// Runs the index checker on path against the current table; "" when it holds, else the fault.
std::string verify_index(const std::string& path);
