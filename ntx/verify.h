// An index checker that shares no code with the build, the seek or the insertion: it reads
// the .ntx file and the current table's records from their files and checks that
//   - the header is one this engine writes (signature 6, version 1, item size key size + 8,
//     keys per page from the key size, the key size the expression adds up to),
//   - every page of the file is reached from the root exactly once and holds
//     0..M keys (no page but the root is empty),
//   - every offset table is a permutation of the item areas with entry j naming area j
//     for every j above the count, and the count slot is empty (all zero in a leaf; record
//     number 0 and zero key bytes in an inner page),
//   - a page is a leaf exactly when item 0 has no child, inner pages give every item a
//     child, and all leaves lie at one depth,
//   - the entries, read across the whole tree, are in (key bytes, record number) order,
//   - there is exactly one entry per record of the table, and each entry's key is the key
//     made from its record by the build's rule (numeric fields through NUMKEY, '@' parts
//     included; a field's bytes from its first NUL on counted as blanks).
// The records are read straight from the table file, so checking moves nothing: the
// current record, the flags and the open indexes stay as they were.
#pragma once

// Checks the index file at path against the current table. Gives 0 when everything holds;
// otherwise 1, with a text naming the first fault found in fault (cut to fault_size).
int Ntx_verify(const char* path, char* fault, int fault_size);
