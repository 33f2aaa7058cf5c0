// What an export writes beside its table once the table is closed: the indexes the DOS
// program opens with it, and the code-page file other readers look for.
#pragma once

#include <string>
#include <vector>

#include "app/settings.h"

// Whether an index can be built as given: a file name with a name before its first '.',
// not only blanks, zeros and points, no folder and no leading '&', and a key expression;
// neither may hold '*', which separates the engine's lists.
bool index_spec_sound(const IndexSpec& index);

// Builds every index in `wanted` over the closed table `name` (UTF-8, the engine's name of it)
// in the current folder: each
// FILE.ntx is made anew from all records with its key expression and carries the stamp
// the table has once closed, so that opening the table with its indexes rebuilds none.
// True when every one was built and opened; false after a fault the engine reported
// (SysError), the indexes built so far staying and one that failed left to be rebuilt at
// its next open.
bool BuildTableIndexes(const std::string& name, const std::vector<IndexSpec>& wanted);

// Writes name.cpg holding 866, the table's code page, in the current folder. False when
// the file could not be written.
bool WriteCodePageFile(const std::string& name);
// Marks name.dbf (closed, in the current folder) as CP866 for the readers that look at the
// header's language byte (29): 0x65, the mark of the DOS Cyrillic code page. DOS programs
// ignore the byte, which the engine leaves 0. False when the byte could not be written.
bool MarkCodePage(const std::string& name);
