// What the index tests share beyond the engine tests' fixture (support/table_fixture.h):
// walks in index order that record what they visit, the current index position, and
// patching an index file. Checking one is verify_fault (ntx_fixture.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ntx_fixture.h"
#include "support/table_fixture.h"

using IndexTest = EngineTest;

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

// Overwrites bytes of a file at offset.
void patch_file(const std::string& path, long offset, const std::string& bytes);
// Gives the index file at ntx the stamp and the identity the table file at dbf has now, as
// if it had been closed with the table as it is: an index put back from a copy then passes
// the open's currency checks and meets the checks on its pages.
void adopt_table_identity(const std::string& ntx, const std::string& dbf);
