// Helpers for index tests: small tables made through the table engine, and reading the
// pages of an index file back as plain values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ntx/ntx.h"
#include "support/test_support.h"

// Creates NAME.dbf from a field description, opens it (current, no indexes) and appends
// one record per row, the row's texts stored by field number.
void make_table(const char* name, const char* description, const std::vector<std::vector<std::string>>& rows);
// Writes NAME.dbf with a header made by Dbf_creat and the given records (each the fields'
// bytes, without the deleted mark), straight into the file: for tables too long to append.
void write_table(const char* name, const char* description, const std::vector<std::string>& records);
// Closes every open table.
void close_tables();
// Whether a file of that name is there.
bool exists(const char* path);
// Sort files (tmp<something>.srt, not a plain tmp.srt) in the current folder.
std::vector<std::string> sort_files_left();

// One node page of an index file, read in offset-table order.
struct Ntx_item {
    int32_t child;
    int32_t recno;
    std::string key;
};
struct Ntx_page {
    int count = 0;
    std::vector<Ntx_item> items;  // count + 1 items: the last one is the count slot
    std::vector<int> slots;       // the offset table, max_items + 1 entries
};

struct Ntx_file {
    std::string bytes;
    explicit Ntx_file(const std::string& path);
    int32_t root() const;
    int key_size() const;
    int max_items() const;
    Ntx_page page(int32_t offset) const;
    // Entries of the whole tree in order, as (key, recno).
    std::vector<std::pair<std::string, int32_t>> entries() const;
};

// Ntx_verify on the current table, for assertions: empty when the index checks out,
// else the fault.
std::string verify_fault(const std::string& path);

// Shared fixture: a fresh folder, every table closed afterwards and the sort's budget, which
// tests set to reach file mode, as it was.
class NtxTest : public InTempDir {
protected:
    void TearDown() override;
    long saved_budget_ = Sort_budget;
};
