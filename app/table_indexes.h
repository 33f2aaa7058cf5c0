// The indexes an export builds beside its table once the table is closed, the ones the DOS
// program opens with it, and the checks of their descriptions.
#pragma once

#include <string>
#include <vector>

#include "app/settings.h"

// Whether an index can be built as given: a file name with a name before its first '.',
// not only blanks, zeros and points, no folder and no leading '&', and a key expression;
// neither may hold '*', which separates the engine's lists.
bool index_spec_sound(const IndexSpec& index);

// The first name a key expression looks up that is none of `fields` (the field names as the
// table file holds them); empty when every field part and '@' part names a field. Parts
// made by the key hook ('#') name no field and pass.
std::string missing_key_field(const IndexSpec& index, const std::vector<std::string>& fields);

// Builds every index in `wanted` over the closed table `name` (UTF-8, the engine's name of
// it: its path without extension), each in `folder` (UTF-8; empty for the current one), the
// table's folder: each FILE.ntx is made anew from all records with its key expression and
// carries the stamp the table has once closed, so that opening the table with its indexes
// rebuilds none. True when every one was built and opened; false after a fault the engine
// reported (SysError), the indexes built so far staying and one that failed left to be
// rebuilt at its next open.
bool BuildTableIndexes(const std::string& name, const std::string& folder, const std::vector<IndexSpec>& wanted);

// Whether the indexes can be named in `folder` (UTF-8) through the engine's index list,
// whose entries '*' separates: false when the folder's name holds one.
bool index_folder_sound(const std::string& folder);
