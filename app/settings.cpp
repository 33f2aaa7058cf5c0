// The presets of the data-source and user/password boxes, and the indexes to build with an
// exported table, read from trevik.ini.
//
// The file is plain INI in UTF-8:
//     [trevik]
//     base = examples/demo.db
//     uid  = demo//
//     widths = precision
//     [index.KLIENT]
//     KLNAIM = NAIM
//     KLSUM  = @8SUMMA+NAIM
// The keys base, uid and widths are taken from any section but the index ones, the last one read
// winning; an [index.TABLE] section holds only FILE=KEYEXPR lines, one index each. The file is looked for at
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

const char* const kIndexSection = "index.";

bool is_index_section(const char* section) { return strncasecmp(section, kIndexSection, std::strlen(kIndexSection)) == 0; }

int take_setting(void* user, const char* section, const char* name, const char* value) {
    Presets* presets = static_cast<Presets*>(user);
    if (is_index_section(section)) return 1;
    if (strcasecmp(name, "base") == 0) presets->base = cp1251_from_utf8(value);
    else if (strcasecmp(name, "uid") == 0) presets->uid = cp1251_from_utf8(value);
    else if (strcasecmp(name, "widths") == 0) presets->precision_widths = strcasecmp(value, "precision") == 0;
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

std::string without_trailing_blanks(std::string text) {
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

struct IndexSearch {
    std::string table;  // UTF-8, as the section names it
    std::vector<IndexSpec> found;
};

int take_index(void* user, const char* section, const char* name, const char* value) {
    IndexSearch* search = static_cast<IndexSearch*>(user);
    if (!is_index_section(section)) return 1;
    std::string table = without_trailing_blanks(section + std::strlen(kIndexSection));
    if (strcasecmp(table.c_str(), search->table.c_str()) == 0)
        search->found.push_back({cp1251_from_utf8(name), cp1251_from_utf8(value)});
    return 1;
}

// Reads the settings file, if there is one, through the handler.
void read_settings(ini_handler handler, void* user) {
    std::string path = settings_file();
    if (!path.empty() && is_file(path)) ini_parse(path.c_str(), handler, user);
}

}  // namespace

Presets load_presets() {
    Presets presets;
    read_settings(take_setting, &presets);
    return presets;
}

std::string settings_file_path() { return settings_file(); }

std::vector<IndexSpec> load_index_settings(const std::string& table) {
    IndexSearch search;
    search.table = without_trailing_blanks(utf8_from_cp1251(table));
    read_settings(take_index, &search);
    return search.found;
}
