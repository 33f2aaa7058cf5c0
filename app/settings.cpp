// The presets of the data-source and user/password boxes, and the indexes to build with an
// exported table, read from trevik.ini.
//
// The file is plain INI in UTF-8 (read as app/ini_reader.h says):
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

#include <cstdlib>
#include <cstring>
#include <string>

#include "app/ini_reader.h"
#include "toolkit/codepage.h"
#include "toolkit/platform.h"

namespace {

bool is_file(const std::string& path) { return os_is_regular_file(path.c_str()) != 0; }

// Whether the first n bytes of a and b (or all, when both end first) are the same letters
// in either case: keys and section names are ASCII.
bool same_ascii(const char* a, const char* b, size_t n = static_cast<size_t>(-1)) {
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y) return false;
        if (x == '\0') return true;
    }
    return true;
}

const char* const kIndexSection = "index.";

bool is_index_section(const char* section) { return same_ascii(section, kIndexSection, std::strlen(kIndexSection)); }

int take_setting(void* user, const char* section, const char* name, const char* value) {
    Presets* presets = static_cast<Presets*>(user);
    if (is_index_section(section)) return 1;
    if (same_ascii(name, "base")) presets->base = cp1251_from_utf8(value);
    else if (same_ascii(name, "uid")) presets->uid = cp1251_from_utf8(value);
    else if (same_ascii(name, "widths")) presets->precision_widths = same_ascii(value, "precision");
    return 1;
}

// The environment variable's value (UTF-8), and whether it is set at all.
bool environment(const char* name, std::string* value) {
    char* found = os_environment(name);
    if (found == nullptr) return false;
    *value = found;
    std::free(found);
    return true;
}

std::string settings_file() {
    std::string value;
    if (environment("TREVIK_CONFIG", &value)) return value;
    if (is_file("trevik.ini")) return "trevik.ini";
    if (environment("XDG_CONFIG_HOME", &value) && !value.empty()) return value + "/trevik/trevik.ini";
    return environment("HOME", &value) ? value + "/.config/trevik/trevik.ini" : "";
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
    if (same_ascii(table.c_str(), search->table.c_str()))
        search->found.push_back({cp1251_from_utf8(name), cp1251_from_utf8(value)});
    return 1;
}

// Reads the settings file, if there is one, through the handler.
void read_settings(IniHandler handler, void* user) {
    std::string path = settings_file();
    if (!path.empty() && is_file(path)) read_ini_file(path, handler, user);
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
