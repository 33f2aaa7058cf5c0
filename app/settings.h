// The installation's presets for the window's data-source and user/password boxes.
//
// They come from a settings file, trevik.ini: $TREVIK_CONFIG when set, else ./trevik.ini,
// else $XDG_CONFIG_HOME/trevik/trevik.ini (~/.config/trevik/trevik.ini when XDG_CONFIG_HOME
// is unset). No credential is compiled in; a missing file gives empty presets.
#pragma once

#include <string>

struct Presets {
    std::string base;  // preset of the data-source box (Windows-1251)
    std::string uid;   // preset of the user/password box (Windows-1251)
};

Presets load_presets();
