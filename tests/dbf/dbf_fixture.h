// What the table engine tests share beyond the engine tests' fixture (support/table_fixture.h):
// a table file without the space an appending work area reserves, and a walk through the
// current table in its current order.
#pragma once

#include <string>
#include <vector>

#include "support/table_fixture.h"

using DbfTest = EngineTest;

// A table file read while a work area appends to it, without the space reserved after its
// end mark: the bytes up to the last 0x1A when only zero bytes follow it, else all of them.
std::string without_reserved_tail(const std::string& bytes);

// Walks the current table with Ntxtop/Ntxskip(1) and returns the record numbers visited.
std::vector<int> walk(void);
