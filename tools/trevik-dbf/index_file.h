// Where the index commands find an index file: the path as given, relative to the folder
// the command was started in, through the engine's naming rule (the last component cut at
// its first '.', ".ntx" appended), so DATA.IDX.NTX names DATA.ntx as the build writes it
// and my.dir/IX names my.dir/IX.ntx.
#pragma once

#include <string>

struct Index_file {
    std::string name;  // as given, handed to the engine
    std::string file;  // the file it names
};

// The index file path names.
Index_file index_file(const std::string& path);
// Prints the header fields the engine does not read but writes the same way every time
// (signature 6, version 1, item size key size + 8) that do not hold; false when any does
// not. hdr is the first 288 bytes of the file.
bool header_checks_out(const unsigned char* hdr, const std::string& file);
