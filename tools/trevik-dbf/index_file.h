// Where the index commands find an index file: the path's folder as given (relative to the
// folder the command was started in), and the engine's naming rule on the file name alone
// (cut at its first '.', ".ntx" appended), so DATA.IDX.NTX names DATA.ntx as the build
// writes it.
#pragma once

#include <string>

struct Index_file {
    std::string folder;  // absolute
    std::string name;    // as the engine takes it: no folder
    std::string file;    // name cut at its first '.', then ".ntx"
};

// Resolves path against the start folder. Call before any command changes folder.
Index_file index_file(const std::string& path);
// Moves into the index's folder. False after printing why not.
bool enter_index_folder(const Index_file& index);
// Prints the header fields the engine does not read but writes the same way every time
// (signature 6, version 1, item size key size + 8) that do not hold; false when any does
// not. hdr is the first 288 bytes of the file.
bool header_checks_out(const unsigned char* hdr, const std::string& file);
