// Where an export puts its table file: a folder and the name the table engine is given.
//
// The engine takes a name as it stands, relative to the current folder, and cuts only its
// last component at its first '.' before appending ".dbf" (".ntx" for an index). So the run
// never changes the process's folder: everything it makes or reads beside the table it
// names by its path, the output folder followed by the file's own name (OutputPlace::path,
// OutputPlace::in), and the file is always NAME.dbf, NAME being the given file name up to
// its first '.'.
#pragma once

#include <string>
#include <vector>

#include "app/settings.h"

// What a front end asks of the run beyond the window's boxes: where the table goes and
// what is written beside it. The window asks nothing: TABLE.dbf in the current folder, the
// indexes trevik.ini lists for the table, no .cpg file.
struct ExportOutput {
    std::string path;               // --output (UTF-8): a file name or a folder; empty: here
    bool indexes_given = false;     // --index was given: these indexes, not trevik.ini's
    std::vector<IndexSpec> indexes;
    bool cpg = false;               // mark the code page: header byte 29 0x65, and NAME.cpg holding 866
    // Numeric fields p wide for NUMBER(p,s), not as wide as the type needs (NumberWidths).
    bool precision_widths = false;
};

struct OutputPlace {
    std::string folder;  // UTF-8; empty for the current folder
    std::string name;    // UTF-8; no folder and no extension
    // folder/name + extension, as a person would find the file from the current folder.
    std::string path(const char* extension = ".dbf") const;
    // The path from the current folder of the file `file` (no folder) in the output folder.
    std::string in(const std::string& file) const;
};

// The folder part of path (UTF-8): all before its last name, without the separator after
// it unless that is all there is ("/"; on Windows also "C:\\"); empty when there is none.
std::string folder_of_path(const std::string& path);

// The path of `file` in `folder` (empty: the current one), one separator between them.
std::string joined_path(const std::string& folder, const std::string& file);

// Resolves the --output text (UTF-8) for a table whose file name is table_name: empty means
// table_name in the current folder; a text naming an existing folder, or ending in '/', is
// table_name in that folder; any other is a file name, its folder the part before its last
// separator. False, with *why, when that folder does not exist or no name is left.
bool resolve_output(const std::string& output, const std::string& table_name, OutputPlace* out, std::string* why);

// The one line to show when DOS programs cannot open a file by its name: more than eight
// characters before the extension, or a character that is not ASCII. Empty when they can.
std::string dos_name_note(const std::string& name, const char* extension);
