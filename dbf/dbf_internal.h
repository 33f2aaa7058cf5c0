// What the files of the dbf engine share among themselves and no caller needs: the
// header fields, the header stamp, the end of the data and appending there, and saving and
// loading the current work area's navigation state.
//
// The header's record length and header length are read as signed 16-bit numbers
// everywhere; Dbfuse refuses a table whose values would make them meaningless, so the
// routines that divide by the record length or index by it can rely on it being positive.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dbf/dbf.h"
#include "toolkit/little_endian.h"
#include "toolkit/platform.h"  // off_t

// Offsets of the header fields (32-byte table header).
enum {
    DBF_HDR_SIZE = 32,
    DBF_DESC_SIZE = 32,
    DBF_COUNT = 4,
    DBF_HDR_LEN = 8,
    DBF_REC_LEN = 10,
    DBF_MAX_FIELDS = 1022,
    DBF_MAX_TEXT = 32767,  // the toolkit's text limit, which also bounds the read buffer
    // The longest record whose read buffer (one record, 3 bytes and a NUL) stays within the
    // text limit: a longer one could be described but never opened again.
    DBF_MAX_RECORD = DBF_MAX_TEXT - 3,
};

inline int dbf_hdr_len(const DB* db) { return get_le16(db->hdr + DBF_HDR_LEN); }
inline int dbf_rec_len(const DB* db) { return get_le16(db->hdr + DBF_REC_LEN); }

// ---- Header stamp (create.cpp) -------------------------------------------------------------
// Writes the update stamp of this moment into header bytes 1-3 and 12-14.
void dbf_stamp_header(unsigned char* hdr);
// Copies header bytes 1, 2, 3, 12, 13, 14 and a zero byte into Dbf_stamp.
void dbf_take_stamp(const unsigned char* hdr);

// ---- Work areas (workarea.cpp) -------------------------------------------------------------
void dbf_save_current(void);          // current flags and end position into Cur_obl
void dbf_load_current(T_obl* node);   // node becomes current; null: no table is open

// WORKAREA_CHECKED("Routine") as the first line of an engine routine: in the builds that
// check (TREVIK_CHECK_WORKAREA: Debug and Sanitize), when the outermost engine routine
// returns, workarea_check runs, and a broken invariant stops the program with its number
// and the routine's name. Calls of the engines among themselves are not checked halfway.
#ifdef TREVIK_CHECK_WORKAREA
int workarea_enter(const char* routine);  // counts an engine call in; 0
void workarea_leave(int* unused);         // counts it out; checks after the outermost
#define WORKAREA_CHECKED(routine) \
    int workarea_call_ __attribute__((cleanup(workarea_leave))) = workarea_enter(routine); \
    (void)workarea_call_
#else
#define WORKAREA_CHECKED(routine) ((void)0)
#endif

// ---- The end of the data and appending there (data_end.cpp) ---------------------------------
// Finds where the data of the table open at fd (a file of `size` bytes, its header in
// db->hdr) ends, by the one rule of data_end.cpp, and gives db its appending state: *end
// is one past the data (where the end mark is or would be); a file the rule does not fit is
// marked misfit and *end counts the records its header counts, or those it holds when
// fewer. An open for writing cuts a reserved tail and takes uncounted whole records into
// the header's count. 0, or -1 when the state could not be allocated (reported).
int dbf_end_open(DB* db, int fd, off_t size, int for_writing, int32_t* end);
// Appends the record r (record length bytes, then the end mark) where the data of db ends,
// *end being one past it, and moves *end past the new mark. 0 when the record is in the
// file (out of the process); -1 after one report: a misfit, a failed or short write (the
// file then as it was), or a file another program cut or changed (left as found, and db
// takes no more appends).
int dbf_end_append(DB* db, int fd, const char* r, int32_t* end);
// Ends the appending of db before its header is written: the mapping goes and the reserved
// tail is cut, so that the file ends at its end mark at *end - 1, and the end is checked to
// be the one this area left. 0; -1 when the cut failed (reported); -2 when another program
// cut or changed the file (reported; the header should not be written over it).
int dbf_end_close(DB* db, int fd, int32_t end);
// Marks db as sharing its file with another work area of this process: it stops mapping
// and cuts its reserved tail, so that the other area finds the file ending at its mark.
void dbf_end_share(DB* db, int fd, int32_t end);
// Frees db's appending state (nothing when it has none).
void dbf_end_free(DB* db);
// Copies a record and its end mark (n bytes) to `to` in the order that keeps the file
// readable wherever a kill stops the copy: the bytes after the first, then the new end
// mark, and last the first byte over the old mark.
void dbf_copy_in_order(char* to, const char* bytes, size_t n);

// ---- The index list of an open (index_list.cpp) ---------------------------------------------
// Opens the indexes of the '*'-separated lists ntx and vi on the current table, as Dbfuse
// describes. The whole list is refused, nothing opened or written, when it names one file
// twice or a key expression the table cannot make keys of (each reported): -1. Lists of
// different lengths open none and say so on the standard output: 0, as for a list opened.
int dbf_open_indexes(const char* ntx, const char* vi);
