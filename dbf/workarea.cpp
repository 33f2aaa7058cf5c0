// Work areas: the list of open tables and the globals that describe the current one.
//
// Work-area states and the routines that move between them:
//   closed --Dbfuse--> current --Dbf_select/Dbfuse of another--> saved --Dbf_select--> current
//   current --Dbf_close--> closed
// (1) Exactly one area is current while any table is open; Cur_obl is null when none is.
// (2) The current area's navigation state (Eof_flag, Bof_flag, Dbf_end) lives in the
//     globals, a saved area's in its node; switching saves the outgoing state first, so a
//     table always finds its flags and end position again when it is selected.
// (3) The list starts at First_obl (static) and keeps opening order; further nodes are
//     heap blocks appended at the tail.

#include "dbf/dbf.h"
#include "dbf/dbf_internal.h"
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
        Eof_flag = 0;
        Bof_flag = 0;
        Dbf_end = 0;
        return;
    }
    Cur_db = node->db;
    Dbf_fd = node->fd;
    Eof_flag = node->eof;
    Bof_flag = node->bof;
    Dbf_end = node->end;
}

T_obl* Dbf_select(const char* alias) {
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
