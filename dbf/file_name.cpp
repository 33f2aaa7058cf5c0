// The one rule by which a name a caller gives becomes a file, an alias or an index file.
//
// A name is taken as it stands, relative to the current folder unless it is a whole path;
// the engine never changes folder to reach it. Only the last component, what follows the
// last separator the system knows (os_last_name: '/', on Windows also a backslash and a
// drive's ':'), is the table's or index's own name, so the extension rule touches nothing
// else: that component is cut at its first '.' and the extension appended. A folder with a
// point in its name ("my.dir/T", "C:\my.dir\T") therefore names a file inside it, never
// "my.ntx" beside it.

#include <cstring>

#include "dbf/dbf.h"
#include "toolkit/platform.h"
#include "toolkit/toolkit.h"

// Length of name's folder part: up to and including its last separator, 0 when it has none.
static size_t folder_length(const char* name) { return static_cast<size_t>(os_last_name(name) - name); }

// The length of name up to the first '.' of its last component.
static size_t stem_length(const char* name) {
    const size_t folder = folder_length(name);
    const char* point = std::strchr(name + folder, '.');
    return point == nullptr ? std::strlen(name) : static_cast<size_t>(point - name);
}

// *s becomes the characters of name from position from up to (not including) to.
static char* part_of(const char* name, size_t from, size_t to, char** s) {
    // SUBSTR takes a length of 0 for the rest of the text.
    if (to <= from) return STRCPY(s, "");
    return SUBSTR(name, s, static_cast<int>(from) + 1, static_cast<int>(to - from));
}

char* dbf_file_name(const char* name, const char* ext) {
    if (name == nullptr) name = "";
    char* file = nullptr;
    if (part_of(name, 0, stem_length(name), &file) == nullptr) return nullptr;
    return STRCAT(&file, ext);
}

char* ntx_file_name(const char* name) { return dbf_file_name(name, ".ntx"); }

char* dbf_alias_of(const char* name) {
    if (name == nullptr) name = "";
    const size_t folder = folder_length(name);
    char* alias = nullptr;
    return part_of(name, folder, stem_length(name), &alias);
}

char** Dbf_index_files(const char* ntx) {
    if (ntx == nullptr) return nullptr;
    char** entries = nullptr;
    char** files = nullptr;
    const int n = STRSPLIT(ntx, &entries, '*');
    if (n < 0) return nullptr;
    if (M_ASIZE(&files, n) == nullptr) {
        M_FREE(&entries);
        return nullptr;
    }
    char* base = nullptr;  // the first entry's name without its extension
    for (int j = 1; j <= n; ++j) {
        const char* entry = entries[j] != nullptr ? entries[j] : "";
        char* file = nullptr;
        if (EMPTY(entry)) {
            STRCPY(&file, "");
        } else if (j > 1 && entry[0] == '&') {
            char* named = nullptr;
            STRJOIN(&named, base != nullptr ? base : "", entry + 1);
            file = named != nullptr ? ntx_file_name(named) : nullptr;
            STRFREE(&named);
        } else {
            file = ntx_file_name(entry);
            if (j == 1) base = dbf_file_name(entry, "");
        }
        if (file == nullptr) {
            M_FREE(&files);
            break;
        }
        files[j] = file;
    }
    STRFREE(&base);
    M_FREE(&entries);
    return files;
}
