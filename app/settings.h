// The installation's presets for the window's data-source and user/password boxes.
//
// They come from a settings file, trevik.ini: $TREVIK_CONFIG when set, else ./trevik.ini,
// else $XDG_CONFIG_HOME/trevik/trevik.ini (~/.config/trevik/trevik.ini when XDG_CONFIG_HOME
// is unset). No credential is compiled in; a missing file gives empty presets.
#pragma once

#include <string>
#include <vector>

struct Presets {
    std::string base;  // preset of the data-source box (Windows-1251)
    std::string uid;   // preset of the user/password box (Windows-1251)
    // widths = precision: numeric fields as long as the column's precision, for DOS programs
    // that depend on those widths (ExportOutput::precision_widths); widths = type, or no
    // key, makes them as wide as the type needs.
    bool precision_widths = false;
};

// The presets from the settings file; empty ones when there is none.
Presets load_presets();

// The settings file that is read, as the order above finds it (UTF-8), for messages that
// say where a preset came from; it need not exist. Empty when there is nowhere to look.
std::string settings_file_path();

// One index to build beside an exported table: the file (its name up to the first '.',
// then .ntx) and its key expression, both Windows-1251.
struct IndexSpec {
    std::string file;
    std::string expr;
};

// The indexes the settings file lists for TABLE: the FILE=KEYEXPR lines of its section
// [index.TABLE] (the name compared without trailing blanks, ASCII case ignored), in the
// order written. None when there is no file or no such section.
std::vector<IndexSpec> load_index_settings(const std::string& table);
