// What the table engine tests share beyond the engine tests' fixture (support/table_fixture.h):
// a walk through the current table in its current order.
#pragma once

#include <vector>

#include "support/table_fixture.h"

using DbfTest = EngineTest;

// Walks the current table with Ntxtop/Ntxskip(1) and returns the record numbers visited.
std::vector<int> walk(void);
