// The index list of an open: the checks that refuse a list as a whole before anything is
// written, and the opening of each index in its place.
//
// What this file keeps true:
// (1) A list is opened whole or refused whole: one that names a file twice (the same name,
//     or names that reach one file through a link or another spelling of its folder) or
//     holds a key expression the table cannot make keys of is reported and opens nothing,
//     so no index is built, written, fed every key twice or left out without a word.
// (2) An index that cannot be opened for another reason (a build or a read that failed,
//     reported) keeps its place as record order, so the indexes after it keep theirs.
// (3) Each index is the file ntx_file_name gives for its entry (Dbf_index_files), and no
//     other: a missing one is built at that name.

#include <cstdio>
#include <cstring>
#include <string>

#include "dbf/dbf.h"
#include "dbf/dbf_internal.h"
#include "ntx/ntx.h"
#include "toolkit/codepage.h"
#include "toolkit/platform.h"
#include "toolkit/toolkit.h"

// Where a file of the list lies: the file itself when it exists, else its folder and its
// own name, so that two spellings of a file not yet built are found the same too.
struct List_place {
    int exists;
    os_file_identity id;
    const char* own;  // the name inside the folder (for a missing file)
};

static void place_of(const char* file, List_place* at) {
    std::memset(at, 0, sizeof *at);
    if (os_path_identity(file, &at->id) == 0) {
        at->exists = 1;
        return;
    }
    std::memset(&at->id, 0, sizeof at->id);
    at->own = os_last_name(file);
    // The folder is what precedes the last name less its separator; a name right after
    // the first character's separator lies in the root.
    char* folder = nullptr;
    if (at->own == file) STRCPY(&folder, ".");
    else if (at->own == file + 1) SUBSTR(file, &folder, 1, 1);
    else SUBSTR(file, &folder, 1, static_cast<int>(at->own - 1 - file));
    if (folder != nullptr && os_path_identity(folder, &at->id) != 0) std::memset(&at->id, 0, sizeof at->id);
    STRFREE(&folder);
}

static int same_place(const List_place* a, const List_place* b) {
    if (a->exists != b->exists || a->id.device != b->id.device || a->id.file != b->id.file) return 0;
    return a->exists || std::strcmp(a->own, b->own) == 0;
}

// 0 when no two entries of files (n of them, from 1) name one file; else -1 after a report
// naming both.
static int refuse_repeats(char** files, int n) {
    List_place* at = static_cast<List_place*>(mem_calloc(sizeof(List_place) * static_cast<size_t>(n + 1)));
    if (at == nullptr) {
        SysError("Dbfuse-Ntx_list:", 8);
        return -1;
    }
    int result = 0;
    for (int j = 1; j <= n && result == 0; ++j) {
        if (files[j][0] == '\0') continue;
        place_of(files[j], &at[j]);
        for (int i = 1; i < j; ++i) {
            if (files[i][0] == '\0' || !same_place(&at[i], &at[j])) continue;
            char* text = nullptr;
            STRSET(&text, "Dbfuse - Список индексов называет один файл дважды: ", files[i], " и ", files[j], nullptr);
            SysError(text != nullptr ? text : "Dbfuse - Список индексов называет один файл дважды", 2);
            STRFREE(&text);
            result = -1;
            break;
        }
    }
    mem_free(at);
    return result;
}

// The key expression of list position j; without a key-expression list each index keeps
// the expression its file holds (empty here).
static const char* expr_of(const char* vi, int j) {
    return vi != nullptr && Vi_list[j] != nullptr ? Vi_list[j] : "";
}

int dbf_open_indexes(const char* ntx, const char* vi) {
    STRSPLIT(ntx, &Ntx_list, '*');
    if (vi != nullptr) STRSPLIT(vi, &Vi_list, '*');
    const int n = M_COUNT(Ntx_list);
    if (vi != nullptr && n != M_COUNT(Vi_list)) {
        std::string shown = utf8_from_cp1251("\nНесоответствие списков NTX и VI !");
        std::fputs(shown.c_str(), stdout);
        std::fflush(stdout);
        return 0;
    }
    if (n <= 0) return 0;
    char** files = Dbf_index_files(ntx);
    if (files == nullptr || M_COUNT(files) != n) {
        M_FREE(&files);
        return -1;  // reported
    }
    int refused = refuse_repeats(files, n);
    for (int j = 1; j <= n && refused == 0; ++j)
        if (files[j][0] != '\0' && expr_of(vi, j)[0] != '\0' && Ntx_expr_check("Dbfuse", expr_of(vi, j)) != 0) refused = -1;
    if (refused != 0) {
        M_FREE(&files);
        return -1;
    }
    for (int j = 1; j <= n; ++j) {
        const char* file = files[j];
        const char* expr = expr_of(vi, j);
        if (file[0] == '\0') {
            Ntxfikt();  // keeps the positions of the indexes after it
            continue;
        }
        // A build that failed has reported; opening its file would only build it again.
        bool built = expr[0] == '\0' || FILEEXIST(file) || Reindex(expr, file, 100, -1) == 0;
        if (!built || Ntxuse(file, expr[0] != '\0' ? expr : nullptr) == nullptr) Ntxfikt();
    }
    M_FREE(&files);
    return 0;
}
