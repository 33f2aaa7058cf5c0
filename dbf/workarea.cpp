// Work areas: the list of open tables and the globals that describe the current one.
//
// Work-area states and the routines that move between them:
//   closed --Dbfuse--> current --Dbf_select/Dbfuse of another--> saved --Dbf_select--> current
//   current --Dbf_close--> closed
// dbf_load_current is the switch: the one routine that makes a node current and sets
// Cur_obl, Cur_db, Dbf_fd and the node's navigation state in the globals; dbf_set_flags is
// the one writer of the flags, dbf_with_index the one way to make an index current for a
// while.
//
// What workarea_check verifies, after each engine routine in the builds that check:
// (1) Exactly one area is current while any table is open: Cur_obl is null exactly when
//     First_obl holds no table, and then Cur_db is null, Dbf_fd 0 and the list one node.
// (2) The current area is a node of the list, and Cur_db and Dbf_fd are its table and its
//     handle.
// (3) Every node of the list holds an open table (a table record and a handle above 0).
// (4) Every node's current index is null (record order) or one of its own index entries.
// (5) The flags are 0 or 1, in the globals and in every saved node.
// (6) The current table's record pointer is inside the window its buffer holds: rec at a
//     record slot of buf, a whole record of the window or the start of an empty one;
//     recno from 0 to Reccount, and Dbf_end not before the end of the header.
// And, kept by the routines themselves:
// (7) The current area's navigation state (Eof_flag, Bof_flag, Dbf_end) lives in the
//     globals, a saved area's in its node; switching saves the outgoing state first, so a
//     table always finds its flags and end position again when it is selected.
// (8) The list starts at First_obl (static) and keeps opening order; further nodes are
//     heap blocks appended at the tail.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "dbf/dbf.h"
#include "dbf/dbf_internal.h"
#include "ntx/ntx.h"
#include "toolkit/codepage.h"
#include "toolkit/toolkit.h"

T_obl* Cur_obl = nullptr;
T_obl First_obl = {};
DB* Cur_db = nullptr;
int Dbf_fd = 0;
uint8_t Eof_flag = 0;
uint8_t Bof_flag = 0;
int32_t Dbf_end = 0;
unsigned char Dbf_stamp[7] = {0};
uint8_t Show_del = 0;
char Fld_type = 0;
int Fld_len = 0;
int Fld_dec = 0;
char** Ntx_list = nullptr;
char** Vi_list = nullptr;

void dbf_save_current(void) {
    if (Cur_obl == nullptr) return;
    Cur_obl->eof = Eof_flag;
    Cur_obl->bof = Bof_flag;
    Cur_obl->end = Dbf_end;
}

void dbf_load_current(T_obl* node) {
    Cur_obl = node;
    if (node == nullptr) {
        Cur_db = nullptr;
        Dbf_fd = 0;
        dbf_set_flags(0, 0);
        Dbf_end = 0;
        return;
    }
    Cur_db = node->db;
    Dbf_fd = node->fd;
    dbf_set_flags(node->eof, node->bof);
    Dbf_end = node->end;
}

void dbf_with_index(Ntobl* e, void (*step)(void*), void* arg) {
    T_obl* node = Cur_obl;
    if (node == nullptr) return;
    Ntobl* was = node->ntx_cur;
    node->ntx_cur = e;
    step(arg);
    node->ntx_cur = was;
}

T_obl* Dbf_select(const char* alias) {
    WORKAREA_CHECKED("Dbf_select");
    if (Cur_obl == nullptr) return nullptr;  // nothing is open, so nothing can be selected
    if (alias == nullptr || alias[0] == '\0') return Cur_obl;
    dbf_save_current();
    for (T_obl* node = &First_obl; node != nullptr; node = node->next) {
        if (node->db != nullptr && STRCOMP(node->db->alias ? node->db->alias : "", alias) == 0) {
            dbf_load_current(node);
            return node;
        }
    }
    return nullptr;
}

const char* Alias(void) {
    if (Cur_db == nullptr || Cur_db->alias == nullptr) return "";
    return Cur_db->alias;
}

const Field* Dbf_field(int n) {
    if (Cur_db == nullptr || n < 1 || n > Cur_db->nfields) return nullptr;
    return &Cur_db->fields[n - 1];
}

int Dbf_handle(void) { return Cur_db != nullptr ? Dbf_fd : -1; }

int Dbf_nfields(void) { return Cur_db != nullptr ? Cur_db->nfields : 0; }

int Dbf_deleted(void) { return Cur_db != nullptr && Cur_db->deleted; }

const Ntobl* Dbf_indexes(void) { return Cur_obl != nullptr ? Cur_obl->ntx_head : nullptr; }

const Ntobl* Dbf_current_index(void) { return Cur_obl != nullptr ? Cur_obl->ntx_cur : nullptr; }

static bool is_flag(uint8_t f) { return f == 0 || f == 1; }

static bool holds_index(const T_obl* node, const Ntobl* e) {
    for (const Ntobl* i = node->ntx_head; i != nullptr; i = i->next)
        if (i == e) return true;
    return false;
}

int workarea_check(void) {
    if (Cur_obl == nullptr)
        return First_obl.db == nullptr && First_obl.next == nullptr && Cur_db == nullptr && Dbf_fd == 0 ? 0 : 1;
    if (First_obl.db == nullptr) return 1;
    bool current_listed = false;
    for (const T_obl* node = &First_obl; node != nullptr; node = node->next) {
        if (node == Cur_obl) current_listed = true;
        if (node->db == nullptr || node->fd <= 0) return 3;
        if (node->ntx_cur != nullptr && !holds_index(node, node->ntx_cur)) return 4;
        if (node != Cur_obl && (!is_flag(node->eof) || !is_flag(node->bof))) return 5;
    }
    if (!current_listed || Cur_db != Cur_obl->db || Dbf_fd != Cur_obl->fd) return 2;
    if (!is_flag(Eof_flag) || !is_flag(Bof_flag)) return 5;
    const DB* db = Cur_db;
    long reclen = dbf_rec_len(db);
    long at = (long)(db->rec - db->buf);
    if (at < 0 || at % reclen != 0 || db->buf_bytes < 0 || (at != 0 && at + reclen > db->buf_bytes)) return 6;
    if (db->recno < 0 || db->recno > Reccount() || Dbf_end < dbf_hdr_len(db)) return 6;
    return 0;
}

#ifdef TREVIK_CHECK_WORKAREA
// How deep the engines are in their own calls, and the routine the outermost call entered.
static int engine_depth = 0;
static const char* outermost = "";

int workarea_enter(const char* routine) {
    if (engine_depth++ == 0) outermost = routine;
    return 0;
}

void workarea_leave(int*) {
    if (--engine_depth != 0) return;
    int broken = workarea_check();
    if (broken == 0) return;
    char line[160];
    std::snprintf(line, sizeof line, "workarea_check - Нарушено условие (%d) после %s\n", broken, outermost);
    std::fputs(utf8_from_cp1251(line).c_str(), stderr);
    std::abort();
}
#endif
