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
    int32_t walked;           // entries a walk from one end of the index has passed, the one it
                              // stands on included; 0 when the position was reached otherwise
    int8_t walk_dir;          // 1: that walk began at the first entry, -1: at the last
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

// ---- External sort (sort.cpp; the ordering of one run, run_order.cpp) ----------------------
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
    char* scratch;        // one item for sort_xchg (file mode); kept because the interface names it
    int16_t keylen;
    Blk_desc* blocks;
    uint8_t at_end;
    char path[4200];      // name of the sort file this sort created, empty when none
    int write_err;        // errno of the first read or write of the sort file that failed, 0 while none has
    uint8_t runs_mode;    // file mode as sorted runs merged while reading back (Sort_runs)
    int nruns;            // runs written so far (runs mode)
    struct Sort_run* runs;  // one per run (runs mode; sort_runs.cpp)
    int* heap;            // runs not yet read out, the one whose item comes first on top
    int heap_size;
    int last_run;         // the run the item Sort_next gave last came from, -1 for none
    unsigned char* merge_room;  // windows of their own, when the runs outnumber buf's items
};

// Bytes of buffer per half; the sort sizes cap from it. 40 MiB by default, so that a build
// through the file holds about 100 MB however large its table (the build sorts keys that fit
// both halves in memory instead); a small one such as 10240 makes even short tables sort
// through the file.
extern long Sort_budget;
// 1: a sort in file mode writes each full buffer as a sorted run of its own, and reading
// back merges the runs, instead of keeping the file sorted after every flush: one pass
// over the file each way, and one buffer (no second half). The build sets it for its sort;
// 0 by default, the sort keeping the file sorted after every flush.
extern int Sort_runs;
// The folder the sort file is made in; null or empty: the current folder. The build sets
// it to its index file's folder for the length of its sort, so the file lies beside the
// index it serves.
extern const char* Sort_folder;

// An item is keylen key bytes and a 32-bit record number; items sort by key bytes
// (unsigned), then by record number. One sort at a time: the routines share module state.

// Makes *ctl a zero-filled control for total items of keylen-byte keys, its buffer sized
// from Sort_budget (halved while it cannot be had, down to 10 items per half), and, when
// the items will not fit one half, creates the sort's own file in Sort_folder under a name
// no other file has. 0, or -1 after a report; *ctl is set either way and Sort_end
// releases it.
int Sort_init(Sort_ctl** ctl, int total, int keylen);
// Adds the item (keylen bytes of key, recno) at slot cur of the run and steps cur on; a
// full half is flushed. When everything fits one half, items beyond the total announced
// are dropped. The run's last item is then at cur - 1, so the build steps cur back before
// its last sort_flush. Returns 0, or 1 when the flush of a full half failed (reported).
int Sort_add(Sort_ctl* ctl, const char* key, int32_t recno);
// Sorts the items collected (slots 0 .. cur) and files them: kept in the first half when
// everything fits it, else merged into the sort file. 0, or 1 after a reported allocation
// failure, which leaves the file's last block unrecorded and the sort's result open, or
// after a read or write of the sort file failed: that is reported once (with the system's
// reason), write_err keeps it, and every later flush does nothing and returns 1.
int sort_flush(Sort_ctl* ctl);
// Orders slots 0 .. cur of the first half: perm[k] becomes the slot of the k-th item in
// item order; the items stay where they are. After a reported allocation failure nothing
// is ordered.
void sort_qsort(Sort_ctl* ctl);
// On the run the last sort_qsort ordered: 1 when the item of perm[a] comes after that of
// perm[b], else 0.
int sort_gt(int a, int b);
// Exchanges perm[a] and perm[b] of the run the last sort_qsort ordered. Nothing calls it;
// kept because the interface names it.
void sort_swap(int a, int b);
// Item order of a and b, items of ctl's key length: 1 when a comes after b, else -1
// (items are unique, so never 0).
int sort_cmp(const Sort_ctl* ctl, const unsigned char* a, const unsigned char* b);
// Exchanges items i and j of the run in the second half. Nothing calls it; kept because
// the interface names it.
void sort_xchg(Sort_ctl* ctl, int i, int j);
// Starts reading the items back in item order; the first Sort_next gives the first. 0.
int Sort_rewind(Sort_ctl* ctl);
// Points ctl->item at the next item, or sets ctl->at_end when there is none. 0.
int Sort_next(Sort_ctl* ctl);
// Closes and removes the file this sort created (no other, and none when it made none),
// releases everything the control holds and sets *ctl to null. 0.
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
    int write_err;            // errno of the first write of the file that failed, 0 while none has
};

// Builds the index name.ntx (name cut at its first '.'; null: the table's alias) over every
// record of the current table, deleted and filtered ones included, with key expression
// expr: keys through the sort, then the tree bottom-up. fd 0 or more writes into that open
// file instead of creating one. Only fill 100 is taken. The table's current index and
// record are as they were afterwards, and closing the table refreshes its stamp. 0, or -1
// after a report (fill, expression over 256 characters or naming a field the table has
// not, a key of no bytes or over 194, the sort or the file failing to start, a write of the
// sort or of the index failing) or with no table open; a refused expression writes no file.
// After a failed write the index file is never left to pass as current: its header keeps a
// zero stamp (or, when not even the header was written, the file is removed), so the next
// open builds it again.
int Reindex(const char* expr, const char* name, int fill, int fd);
// 0 when the current table can make keys of expr as written, else -1 after a report that
// begins with who and names the expression and why (see Reindex). Writes nothing.
int Ntx_expr_check(const char* who, const char* expr);
// Makes *ctl the writer of a tree for the sort's items: plans the levels, creates path
// (or, with fd 0 or more, writes into a duplicate of fd) and writes the header page with
// expr and Dbf_stamp. 0, or -1 after a report (a header that could not be written leaves no
// file), with *ctl holding what was made so far,
// which must not go on to Reindex_add or Reindex_end.
int Reindex_init(Reindex_ctl** ctl, Sort_ctl* sort, const char* path, const char* expr, int fill, int fd);
// Plans a tree of levels levels (1: the root) holding n keys, at most m a page: pages of
// level i take quota[i] keys, the first extra[i] of them one more (arrays from 1 to
// levels). Returns the number of pages.
int Reindex_plan(int n, int m, int levels, int32_t* quota, int32_t* extra);
// Places the sort's current item (item_size bytes: key and record number) as the next key
// of the tree; each page it completes goes to the file, in batches Reindex_end finishes.
void Reindex_add(Reindex_ctl* ctl, Sort_ctl* sort, int item_size);
// Writes the pages still open (an empty root when there were no keys) and releases the
// writer; *ctl becomes null. sort is not used. 0 (also when *ctl is null), or -1 when a write
// of the file failed (reported once), the file then left with a zero stamp.
int Reindex_end(Reindex_ctl** ctl, Sort_ctl* sort);
// Turns the text of a numeric field into key text in place, keeping its length: trailing
// blanks go, the rest moves to the right end, and every blank becomes '0'. Returns text.
char* NUMKEY(char* text);

// ---- Keys and seeking (keys.cpp, seek.cpp) -------------------------------------------------
// A search key is compared over its own length (cut to the key size) with the stored
// keys' first bytes, as unsigned bytes.

// 1 when the last Ntxfind found its key (with flag 1: on a visible record), else 0.
extern uint8_t Ntx_found;
// Makes the current record's key for the current index into the entry's key buffer (key
// size bytes and a NUL) and returns it; null when the current index is none or record order.
char* Ntxkey(void);
// The application's key part "#name": gives its text in *text and returns its length. This
// engine's adds nothing and returns 0.
int key_hook(const char* name, char** text);
// 1 when key (key size bytes of the current index; without one, a text) lies in the
// current table's key scope: it starts with the low bound, or, with a high bound, it is
// not below the low one and not above the high one, each compared over its own length.
// 1 when there is no scope.
int Ntxscope(const unsigned char* key);
// Seeks the first entry in index order whose key starts with key. flag 0 only positions
// the index, on that entry or, when there is none, near where it would be, and returns 1
// when it was found; flag 1 also goes to its record, skipping forward past hidden ones, and
// returns 1 only when the record reached is visible and its key still starts with key. 0
// when the current index is none, record order or empty. Ntx_found holds the result; a
// page that cannot be read is reported and ends the descent where it was.
int Ntxfind(const char* key, int flag);
// Positions the current index on the entry (key, recno) without moving the record; when
// the index lacks it, on a key of the leaf the search reached. A page that cannot be read
// is reported and the position stays on the page above.
void Ntxgorec(const char* key, int32_t recno);
// Goes to record n as Dbfgoto does (clamped, flags of the end it ran into, read), after
// clearing both flags, and puts the current index's position on that record's entry.
// Returns 0.
int Ntxgoto(int32_t n);

// ---- Navigation in key order (navigate.cpp) -----------------------------------------------
// Ntxtop and Ntxskip (dbf/dbf.h) hand over to these when the current index is a real one,
// whose contracts they keep. A page that cannot be read, or an index whose order is broken,
// is reported, marks the index damaged and stops the move with the flag of its direction
// set (both flags for Ntxtop_index).
int32_t Ntxtop_index(void);
void Ntxskip_index(int n);

// ---- Insertion (insert.cpp) ----------------------------------------------------------------
// Inserts the current record's key for the current index in (key, record number) order,
// splitting full pages up to a new root, and writes the pages it changed. A failure
// (reported) marks the index damaged, so that its next open rebuilds it; a new root that
// cannot be had writes nothing.
void Ikey_add(void);
// Descends the current index to the leaf where (key, recno) belongs, leaving the path
// there; returns its position in the leaf (as key_pos) with the leaf's offset in *leaf.
// -1 with no real current index, or after a page that could not be read (reported).
int key_find(const char* key, int32_t recno, int32_t* leaf);
// Position, from 1, of the first item of page that (key, recno) comes before: the entry
// goes after every one smaller than or equal to it. 1 with no real current index.
int key_pos(const unsigned char* page, const char* key, int32_t recno);
// Puts the item (key, cut at its NUL and blank-padded to the key size; recno; child) into
// the page of the current index's node so that it becomes item p - 1 (p held to
// 1 .. count + 1); in memory only. 0, or -1 with no real current index.
int Ikey_put(int p, const char* key, int32_t recno, int32_t child);

// ---- Opening and closing (ntxopen.cpp) -----------------------------------------------------
// Opens the index file.ntx (file cut at its first '.') on the current table as the last
// entry of its list, and makes it current: a missing file is built from expr (reported
// when expr is null or empty); a header that does not fit, another expression than expr,
// or a stamp or kept record count other than the table's rebuilds it in place (from the
// stored expression when expr is null or empty). The file is locked while it is open. The stamp on disk is zeroed while it is open, and the table goes
// to its first record. Returns the entry's name, or null after a report with the work
// area as it was.
char* Ntxuse(const char* file, const char* expr);
// Adds a placeholder entry ("Fikt_area", no file) at the end of the list and makes it
// current: the table then moves in record order while its indexes stay open and take the
// keys of new records. After a reported allocation failure nothing is added.
void Ntxfikt(void);
// Closes the entry named name (case and trailing blanks ignored; null: the current one),
// writing its header with Dbf_stamp, or a zero stamp when it was found damaged; the entry
// before it (or the new first) becomes current. 0, or 1 when there is none to close
// (reported for a name not in the list) or the header could not be written (reported; the
// entry is closed anyway).
int ntxclose(const char* name);
