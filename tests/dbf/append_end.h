// The small table the append tests start from, and one append to it: shared by the cases
// of every system (append_end_test.cpp) and those only Linux can make (append_end_posix_test.cpp).
#pragma once

#include <string>

#include "dbf_fixture.h"
#include "trevik.h"

using AppendEnd = DbfTest;

// Two records of 6 bytes (mark, NAME 3, CODE 2) after a 98-byte header; the file ends in
// the end mark at byte 110.
const int kHeader = 32 + 2 * 32 + 2;
const int kRecord = 6;

// Makes T.dbf with those two records, closed, and returns its bytes.
inline std::string two_records(void) {
    make_table("T", "NAME,,C,3;CODE,,C,2", {{"Ann", "a1"}, {"Bob", "b2"}});
    return read_file("T.dbf");
}

// Appends one record to the current table: Dbfappend's result.
inline int append(const char* name, const char* code) {
    Dbfblank();
    Putfld("NAME", 0, name);
    Putfld("CODE", 0, code);
    return Dbfappend();
}
