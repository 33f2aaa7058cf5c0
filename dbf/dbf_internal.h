// What the files of the dbf engine share among themselves and no caller needs: the
// header fields, the header stamp, the table file name rule, field lookup,
// and saving and loading the current work area's navigation state.
//
// The header's record length and header length are read as signed 16-bit numbers
// everywhere; Dbfuse refuses a table whose values would make them meaningless, so the
// routines that divide by the record length or index by it can rely on it being positive.
#pragma once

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

// ---- Header stamp and file names (create.cpp) ----------------------------------------------
// Writes the update stamp of this moment into header bytes 1-3 and 12-14.
void dbf_stamp_header(unsigned char* hdr);
// Copies header bytes 1, 2, 3, 12, 13, 14 and a zero byte into Dbf_stamp.
void dbf_take_stamp(const unsigned char* hdr);
// The file name of a table or index: name up to its first '.', then ext. A dynamic string
// the caller frees; null after an allocation failure (already reported).
char* dbf_file_name(const char* name, const char* ext);

// ---- Work areas (workarea.cpp) -------------------------------------------------------------
void dbf_save_current(void);          // current flags and end position into Cur_obl
void dbf_load_current(T_obl* node);   // node becomes current; null: no table is open

// ---- Fields (record.cpp) -------------------------------------------------------------------
// 1-based number of the first field whose name matches (case and trailing blanks ignored),
// 0 when none does. Names longer than a field name can be match nothing.
int dbf_field_by_name(const char* name);
