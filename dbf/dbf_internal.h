// What the files of the dbf engine share among themselves and no caller needs: the
// header fields, the header stamp, the end of the data, the way out of a failed append and
// the mapped appends, and saving and loading the current work area's navigation state.
//
// The header's record length and header length are read as signed 16-bit numbers
// everywhere; Dbfuse refuses a table whose values would make them meaningless, so the
// routines that divide by the record length or index by it can rely on it being positive.
#pragma once

#include <sys/types.h>

#include <cstdint>

#include "dbf/dbf.h"
#include "toolkit/little_endian.h"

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

// ---- End of the data (record.cpp) ----------------------------------------------------------
// Where the records of the table open at fd end, for a file of `size` bytes: after the last
// whole record, which is followed by nothing, by one end mark (0x1A), or by an end mark and
// zero bytes (the reserved tail of an append that mapped the file and did not close it).
// Sets *has_mark. Returns -1 when what follows the records is anything else or the header
// counts more records than the file holds: the size does not fit the header.
off_t dbf_data_end(const DB* db, int fd, off_t size, int* has_mark);

// The one way out of an append whose write at `at` failed or fell short (err: its errno):
// the file of db, open at fd, is cut back to old_size with the end mark at `at` put back
// when the file had one there, and the failure is reported once with the system's reason.
// When the file cannot be put back, db refuses further appends. Returns -1.
int dbf_append_failed(DB* db, int fd, off_t at, off_t old_size, int err);

// ---- Mapped appends (append_map.cpp) -------------------------------------------------------
// Copies the n bytes of a record and its end mark to `at` through a mapping of the table
// file open at fd, reserving space ahead as needed; the file's size before the first
// reservation is old_size. Returns 1 when the bytes are in the file. Returns 0 when this
// area does not map (shared with another, or mapping failed before): the file is then as
// it was before the call and the caller writes the bytes itself. Returns -errno when the
// kernel reported a failed writing of earlier records: the area no longer maps, and the
// append has failed with that reason.
int dbf_map_append(DB* db, int fd, const char* bytes, size_t n, off_t at, off_t old_size);

// Ends the mapping of db and cuts the reserved tail, so that the file ends at data_end (one
// past its end mark). Returns 0, or the errno of a cut that failed.
int dbf_map_end(DB* db, int fd, off_t data_end);

// ---- The index list of an open (index_list.cpp) ---------------------------------------------
// Opens the indexes of the '*'-separated lists ntx and vi on the current table, as Dbfuse
// describes. The whole list is refused, nothing opened or written, when it names one file
// twice or a key expression the table cannot make keys of (each reported): -1. Lists of
// different lengths open none and say so on the standard output: 0, as for a list opened.
int dbf_open_indexes(const char* ntx, const char* vi);
