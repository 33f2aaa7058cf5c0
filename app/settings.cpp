// The presets of the data-source and user/password boxes, read from trevik.ini.
//
// The file is plain INI in UTF-8:
//     [trevik]
//     base = examples/demo.db
//     uid  = demo//
// Keys are taken from any section, the last one read winning. The file is looked for at
// $TREVIK_CONFIG when that is set (and only there), else at ./trevik.ini, else at
// $XDG_CONFIG_HOME/trevik/trevik.ini (~/.config/trevik/trevik.ini). A missing or unreadable
// file gives empty presets: nothing is compiled in.

#include "app/settings.h"

#include <ini.h>
#include <strings.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "toolkit/codepage.h"

namespace {

bool is_file(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int take_setting(void* user, const char*, const char* name, const char* value) {
    Presets* presets = static_cast<Presets*>(user);
    if (strcasecmp(name, "base") == 0) presets->base = cp1251_from_utf8(value);
    else if (strcasecmp(name, "uid") == 0) presets->uid = cp1251_from_utf8(value);
    return 1;
}

std::string settings_file() {
    if (const char* explicit_path = std::getenv("TREVIK_CONFIG")) return explicit_path;
    if (is_file("trevik.ini")) return "trevik.ini";
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && *xdg) return std::string(xdg) + "/trevik/trevik.ini";
    const char* home = std::getenv("HOME");
    return home ? std::string(home) + "/.config/trevik/trevik.ini" : "";
}

}  // namespace

Presets load_presets() {
    Presets presets;
    std::string path = settings_file();
    if (!path.empty() && is_file(path)) ini_parse(path.c_str(), take_setting, &presets);
    return presets;
}
