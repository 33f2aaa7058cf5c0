// Helpers for the index build tests: reading the pages of an index file back as plain
// values, and the files a build may leave. Tables come from support/table_fixture.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ntx/ntx.h"
#include "support/table_fixture.h"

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

using NtxTest = EngineTest;
