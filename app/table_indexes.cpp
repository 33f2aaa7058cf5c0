// The indexes of an exported table (see table_indexes.h).
//
// The indexes are built through the engine's own open: a table opened with index and key
// expression lists builds each index whose file is missing, and closing it stamps them with
// the table's stamp. Old files of those names are removed first, since an index found on
// disk would be opened as it is rather than built for the new table. An index the engine
// could not build or open keeps its place in the list as a placeholder; one of those means
// the build failed, whatever the engine's report said.

#include "app/table_indexes.h"

#include <cstring>

#include "app/output_place.h"
#include "dbf/dbf.h"
#include "ntx/keyexpr.h"
#include "ntx/ntx.h"
#include "toolkit/codepage.h"
#include "toolkit/platform.h"
#include "toolkit/toolkit.h"

bool index_spec_sound(const IndexSpec& index) {
    // An entry the engine reads as empty (only blanks, zeros, points) keeps a place for
    // record order instead of naming a file.
    return !EMPTY(index.file.c_str()) && index.file[0] != '.' && index.file[0] != '&' &&
           index.file.find('*') == std::string::npos && os_last_name(index.file.c_str()) == index.file.c_str() &&
           !EMPTY(index.expr.c_str()) && index.expr.find('*') == std::string::npos;
}

std::string missing_key_field(const IndexSpec& index, const std::vector<std::string>& fields) {
    char** parts = nullptr;
    STRSPLIT(index.expr.c_str(), &parts, '+');
    std::string missing;
    for (int i = 1; i <= M_COUNT(parts) && missing.empty(); ++i) {
        const char* part = parts[i] ? parts[i] : "";
        if (key_part_kind(part) == KEY_PART_HOOK) continue;
        const char* name = key_part_name(part);
        bool found = false;
        for (const std::string& field : fields) found = found || STRCOMP(name, field.c_str()) == 0;
        if (!found) missing = *name ? name : (*part ? part : "+");
    }
    M_FREE(&parts);
    return missing;
}

// Whether every index entry of the current work area is an open file, none a placeholder.
static bool every_index_open(void) {
    for (const Ntobl* e = Dbf_indexes(); e != nullptr; e = e->next)
        if (e->fd < 0) return false;
    return true;
}

bool index_folder_sound(const std::string& folder) { return folder.find('*') == std::string::npos; }

bool BuildTableIndexes(const std::string& name, const std::string& folder, const std::vector<IndexSpec>& wanted) {
    if (wanted.empty()) return true;
    // Each entry of the list is the index's path. A relative folder that begins with '&'
    // is spelled from "./", since an entry beginning with '&' would stand for the first
    // entry's name followed by the rest.
    std::string prefix = folder.empty() ? folder : joined_path(folder, "");
    if (!prefix.empty() && prefix[0] == '&') prefix = "./" + prefix;
    std::string files, exprs;
    for (const IndexSpec& index : wanted) {
        std::string named = prefix + utf8_from_cp1251(index.file);  // the file system's names are UTF-8
        char* file = ntx_file_name(named.c_str());
        if (file == nullptr) return false;  // reported
        os_remove(file);
        STRFREE(&file);
        files += (files.empty() ? "" : "*") + named;
        exprs += (exprs.empty() ? "" : "*") + index.expr;
    }
    if (Dbfuse(name.c_str(), files.c_str(), exprs.c_str(), 0) == nullptr) return false;  // reported
    const bool built = every_index_open();
    return Dbf_close(nullptr) == 0 && built;
}
