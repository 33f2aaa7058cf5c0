// Building index keys of the current record from an entry's key expression.
#pragma once

#include "ntx/ntx.h"

// Writes the current record's key for e into out: exactly key size bytes, blank-padded,
// then a NUL. Never writes more, whatever the fields and the hook supply.
void ntx_make_key(const Ntobl* e, char* out);
// Key length that the expression parts give over the current table's fields; a name that
// is no field of the table counts 0.
int ntx_parts_length(char** parts);
