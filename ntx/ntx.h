// The .ntx index engine: the B-tree file of 1024-byte pages, the index entries of a work
// area and their page paths, keys and seeking, navigation in key order, key insertion with
// page splits, the external sort, the bottom-up index build, and opening and closing with
// the stamp that makes a stale index rebuild itself.
//
// Every routine works on the current work area (dbf/dbf.h) and its current index entry.
#pragma once

#include <cstdint>

#include "dbf/dbf.h"

// One level of an open index's current path, root (parent null) down to leaf (child null).
struct Uzel {
    int16_t count;        // key count of the page now in buf
    int16_t idx;          // current item index in that page (may equal count: the count slot)
    unsigned char* buf;   // page buffer, at least 1024 bytes
    Uzel* child;
    Uzel* parent;
};

// One index of a work area, or a placeholder ("Fikt_area", fd -1) standing for record order.
struct Ntobl {
    int fd;
    char* name;               // file name up to its first '.'
    char* keybuf;             // key of the current record, key size + 1 bytes
    char** parts;             // key expression split at '+'
    unsigned char hdr[288];   // first 288 bytes of the header page
    unsigned char* curitem;   // current item inside the page buffer of node
    Uzel* node;               // path level of the current position
    Ntobl* next;
    uint8_t damaged;          // a fault was found, or an append passed the index by: close with a
                              // zero stamp so that the next open rebuilds it
    struct Key_plan* plan;    // how the key of a record is made (ntx/keyrule.h), made at open
};

// Header page field offsets.
enum {
    NTX_PAGE = 1024,
    NTX_HDR_SIZE = 288,
    NTX_SIGNATURE = 0,
    NTX_VERSION = 2,
    NTX_ROOT = 4,
    NTX_RECORDS = 8,        // 4 bytes: the table's record count when the stamp was written
    NTX_ITEM_SIZE = 12,
    NTX_KEY_SIZE = 14,
    NTX_RECORDS_KEPT = 16,  // 2 bytes: 1 when NTX_RECORDS holds the count, else 0
    NTX_MAX_ITEMS = 18,
    NTX_HALF_ITEMS = 20,
    NTX_KEY_EXPR = 22,
    NTX_STAMP = 279,
};

// ---- External sort (sort.cpp) --------------------------------------------------------------
struct Blk_desc {
    char* first;      // copy of the block's first item
    char* last;       // copy of its last item
    Blk_desc* next;
};

struct Sort_ctl {
    int fd;               // the sort file, 0 while there is none
    int total;
    int avail;
    unsigned char* buf;   // 2 * cap items
    int32_t cap;          // items per half, and per block of the file
    int32_t cur;
    int32_t* perm;
    unsigned char* item;  // current item while reading back
    char* scratch;
    int16_t keylen;
    Blk_desc* blocks;
    uint8_t at_end;
    char path[40];        // name of the sort file this sort created, empty when none
};

// Bytes of buffer per half; the sort sizes cap from it. Large by default so that tables of
// millions of records sort in memory in one pass; 10240 gives the small classic buffer.
extern long Sort_budget;

// Starts a sort of total items of keylen key bytes; in file mode also creates the sort's
// own file in the current folder (see sort.cpp). 0, or -1 after a report (Sort_end frees).
int Sort_init(Sort_ctl** ctl, int total, int keylen);
int Sort_add(Sort_ctl* ctl, const char* key, int32_t recno);
int sort_flush(Sort_ctl* ctl);
void sort_qsort(Sort_ctl* ctl);
int sort_gt(int a, int b);
void sort_swap(int a, int b);
// Item order of a and b, items of ctl's key length: 1 when a comes after b, else -1.
int sort_cmp(const Sort_ctl* ctl, const unsigned char* a, const unsigned char* b);
void sort_xchg(Sort_ctl* ctl, int i, int j);
int Sort_rewind(Sort_ctl* ctl);
int Sort_next(Sort_ctl* ctl);
// Closes and removes the file this sort created (no other), frees everything, nulls *ctl.
int Sort_end(Sort_ctl** ctl);

// ---- Index build (reindex.cpp) -------------------------------------------------------------
struct Reindex_ctl {
    int fd;
    int nkeys;
    int16_t per_page;
    int16_t levels;
    int32_t* quota;
    int32_t* extra;
    unsigned char* pages;     // levels page images of 1024 bytes, level 1 first
    unsigned char hdr[288];
};

int Reindex(const char* expr, const char* name, int fill, int fd);
int Reindex_init(Reindex_ctl** ctl, Sort_ctl* sort, const char* path, const char* expr, int fill, int fd);
int Reindex_plan(int n, int m, int levels, int32_t* quota, int32_t* extra);
void Reindex_add(Reindex_ctl* ctl, Sort_ctl* sort, int item_size);
void Reindex_end(Reindex_ctl** ctl, Sort_ctl* sort);
char* NUMKEY(char* text);

// ---- Keys and seeking (keys.cpp, seek.cpp) -------------------------------------------------
extern uint8_t Ntx_found;
char* Ntxkey(void);
int key_hook(const char* name, char** text);
int Ntxscope(const unsigned char* key);
int Ntxfind(const char* key, int flag);
void Ntxgorec(const char* key, int32_t recno);
int Ntxgoto(int32_t n);

// ---- Navigation in key order (navigate.cpp) -----------------------------------------------
// Ntxtop and Ntxskip (dbf/dbf.h) hand over to these when the current index is a real one.
int32_t Ntxtop_index(void);
void Ntxskip_index(int n);

// ---- Insertion (insert.cpp) ----------------------------------------------------------------
void Ikey_add(void);
int key_find(const char* key, int32_t recno, int32_t* leaf);
int key_pos(const unsigned char* page, const char* key, int32_t recno);
int Ikey_put(int p, const char* key, int32_t recno, int32_t child);

// ---- Opening and closing (ntxopen.cpp) -----------------------------------------------------
char* Ntxuse(const char* file, const char* expr);
void Ntxfikt(void);
int ntxclose(const char* name);
