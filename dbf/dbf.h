// The .dbf table engine: table creation, work areas, the record buffer and its fields,
// record filters, and opening, closing and moving through tables in record order.
//
// The current table's state lives in the globals below; every routine works on the
// current table and takes no table argument. Record numbers count from 1, field numbers
// from 1. All texts are bytes as stored (CP866 for character data); the engine converts
// nothing. Failures are reported through SysError and the routine goes on as documented.
#pragma once

#include <cstddef>
#include <cstdint>

struct Ntobl;     // an index entry (ntx/ntx.h)
struct Dbf_tail;  // the appending state of a work area, the engine's own

// In-memory field descriptor.
struct Field {
    char name[11];        // NUL-padded
    char type;            // type letter as stored
    uint16_t offset;      // position in the record; the first field is at 1
    uint16_t len;         // length: bytes 16-17 for a character field, else byte 16
    uint8_t lenbyte;      // the descriptor's byte 16
    uint8_t dec;          // decimals; 0 for a character field
    uint8_t rest[14];     // descriptor bytes 18-31 as in the file
    char* value;          // dynamic string: the field's text for the current record
};

// Work-area record: one open table.
struct DB {
    unsigned char hdr[32];  // file header as read at open; its record count stays current
    char* alias;            // name given to Dbfuse up to its first '.'
    int16_t nfields;
    uint8_t deleted;        // 1 when the current record's mark is '*'
    int32_t recno;          // current record, 0 before any was read
    int32_t buf_first;      // record number at the start of buf
    int32_t buf_recs;       // capacity of buf in records
    int32_t buf_bytes;      // bytes returned by the last read into buf
    char* buf;              // read buffer: record length * buf_recs + 3 bytes and a NUL
    char* rec;              // start of the current record inside buf
    Field* fields;          // nfields descriptors
    uint8_t changed;        // set by an append or an index build; Dbf_close rewrites the header
    void* scope_on;         // key scope in force when not null
    char* scope_lo;
    char* scope_hi;         // null: keys that start with scope_lo
    char** filter;          // string list of filter entries; null: no filter
    uint8_t shared;         // another work area has the same file open (appends ask the
                            // file where its end is instead of trusting Dbf_end)
    char* file;             // the table's file name, for reports
    int64_t opened_ns;      // the file's modification time at open (dbf/identity.h)
    uint8_t read_only;      // opened with Dbfuse_read: appends are refused
    uint8_t misfit;         // the file's size does not fit its header: appends are refused
    uint8_t locked;         // the file's lock is held for this area (filelock.h)
    Dbf_tail* tail;         // where the data ends and how appends reach it (data_end.cpp)
};

// Work-area node, one per open table, linked in opening order from First_obl.
struct T_obl {
    DB* db;
    int fd;
    uint8_t eof;
    uint8_t bof;
    int32_t end;
    T_obl* next;
    Ntobl* ntx_head;  // first index entry, null when none
    Ntobl* ntx_cur;   // current index; null means record order
};

// ---- Shared engine state (workarea.cpp) --------------------------------------------------
// The engines' own: the layers above read the current table through the routines below
// (Dbf_handle, Dbf_nfields, Dbf_field, Dbf_deleted, Dbf_indexes, Dbf_current_index).
// Cur_obl, Cur_db, Dbf_fd, Eof_flag, Bof_flag and Dbf_end change only through the switch
// (dbf_load_current) and the flags' setter (dbf_set_flags); workarea_check says what holds.
extern T_obl* Cur_obl;                // the current work area's node; null: no table is open
extern T_obl First_obl;               // the first node of the list of open tables, in opening order
extern DB* Cur_db;                    // the current node's table record (Cur_obl->db); null with it
extern int Dbf_fd;                    // the current table's file handle (Cur_obl->fd); 0: none
extern uint8_t Eof_flag;              // the last move of the current table ran off its end
extern uint8_t Bof_flag;              // ... or off its start; both set: it has no record
extern int32_t Dbf_end;               // one past the current table's data, where its end mark is
                                      // or would be: Reccount comes from it
extern unsigned char Dbf_stamp[7];    // update stamp of the table opened or closed last, for its
                                      // indexes (header bytes 1, 2, 3, 12, 13, 14 and a zero)
extern uint8_t Show_del;              // records marked deleted are visible too
extern char Fld_type;                 // type letter, length and decimals of the field Getfld
extern int Fld_len;                   // read last
extern int Fld_dec;
extern char** Ntx_list;               // the index list of the last open with one, split at '*'
extern char** Vi_list;                // its key expressions, split at '*'

// ---- Table creation and the clock texts (create.cpp, datetime.cpp) -----------------------
// Creates (or empties) the table file name.dbf (name cut at its first '.') with one field
// per entry of description, "NAME,NOTE,TYPE,LENGTH,DECIMALS;..." (types C, N, D, G, any
// other reported and kept; absent or blank elements take C, 10, 0; D is always 8 long),
// and no records; an entry without elements is left out, an empty description gives a
// table of no fields. An existing file is emptied only under its lock. 0 when the file was
// written; -1 when the description was refused (a field the file cannot hold: length,
// decimals, count, record length; no file is written) or the file could not be created,
// locked or written (reported).
int Dbf_creat(const char* name, const char* description);
// The file name of a table or index: name as given, its folders untouched, with its last
// component cut at that component's first '.' and ext appended ("/d/my.dir/T.DBF" gives
// "/d/my.dir/T" + ext); relative names stay relative to the current folder. A dynamic
// string the caller frees; null after an allocation failure (already reported).
char* dbf_file_name(const char* name, const char* ext);
// The index file a name gives: dbf_file_name(name, ".ntx"). Every part of the system that
// turns a name into an index file goes through it.
char* ntx_file_name(const char* name);
// The alias of a table opened as name: its last component up to that component's first
// '.' ("out/T.dbf" gives "T"). A dynamic string the caller frees; null as above.
char* dbf_alias_of(const char* name);
// The index files the '*'-separated list ntx names, as Dbfuse opens them: each entry through
// ntx_file_name, an entry after the first that begins with '&' standing for the first
// entry's name followed by the rest, an empty text for an entry that keeps a place for
// record order. A string list the caller frees (M_FREE); null for a null list or after a
// reported allocation failure.
char** Dbf_index_files(const char* ntx);
// Writes today's date into buf (room for 12 bytes): form 0 YYMMDD, 1..99 DD/MM/YY, 100
// YYYYMMDD, above 100 DD/MM/YYYY. Returns the length written.
int Date_str(char* buf, short form);
// Pads a date text shorter than 6 characters with leading '0's to 6, in place (room for 7
// bytes). Returns its length afterwards.
int Date_fix(char* text);
// Reads YYMMDD (years up to 90 are 20YY, later ones 19YY; a shorter text is first padded
// as by Date_fix) or, for a longer text, YYYYMMDD; what cannot be read comes back 0.
void Date_parse(const char* text, int* day, int* month, int* year);
// Writes the time of day into buf (room for 9 bytes): HHMMSS or HH.MM.SS with seconds
// set, HHMM or HH.MM without.
void Time_str(char* buf, short dotted, int seconds);

// ---- Work areas (workarea.cpp) -------------------------------------------------------------
// Makes the table of that alias (case and trailing blanks ignored) current and returns its
// node; a null or empty alias returns the current node. Null when no table of that alias,
// or none at all, is open; the current table then stays current.
T_obl* Dbf_select(const char* alias);
// The current table's alias; "" when no table is open.
const char* Alias(void);
// Descriptor of field n (from 1) of the current table, to read; null when no table is open
// or it has no field n.
const Field* Dbf_field(int n);
// The current table's file handle, to read the file as it is (its header as written); -1
// when no table is open.
int Dbf_handle(void);
// The current table's number of fields; 0 when no table is open.
int Dbf_nfields(void);
// 1 when the current record is marked deleted; 0 when it is not or no table is open.
int Dbf_deleted(void);
// The first entry of the current table's index list (placeholders included), and the
// current index; null when there is none or no table is open.
const Ntobl* Dbf_indexes(void);
const Ntobl* Dbf_current_index(void);
// Sets the current table's navigation flags, each 0 or 1: the one way they are written,
// for the moves of both engines. Inline: record-order moves set them at every record.
inline void dbf_set_flags(int eof, int bof) {
    Eof_flag = eof != 0;
    Bof_flag = bof != 0;
}
// Makes e the current index of the current table for the length of step(arg), then puts
// back the one that was current: the one way an index is made current for a while (e null:
// record order). Nothing when no table is open.
void dbf_with_index(Ntobl* e, void (*step)(void*), void* arg);
// Checks the invariants of the work areas (workarea.cpp (1)-(6)) and returns 0, or the
// number of the first that does not hold. Builds with TREVIK_CHECK_WORKAREA run it when
// each engine routine returns to its caller from outside the engines, and stop the
// program with the number when it fails.
int workarea_check(void);

// ---- Record buffer and fields (record.cpp) ----------------------------------------------
// A field is named (case and trailing blanks ignored) or, with a null or empty name,
// numbered from 1. With no table open these routines do nothing and report nothing.

// The current record's text of the field, in the field's own value buffer (its length,
// no padding added), and Fld_type, Fld_len and Fld_dec set from it; number 0 means field
// 1. An unknown field is reported (code 1) and gives an empty text, the Fld_ values as
// they were.
char* Getfld(const char* name, int n);
// Stores value, cut to the field's length, as the field's text; the record in the file is
// not touched until Dbfappend. 0, or -1 for an unknown field (reported, code 1).
int Putfld(const char* name, int n, const char* value);
// Putfld for a value whose length the caller knows: stores the first len bytes of value
// (at most the field's length, NULs included as they are) and a NUL after them.
int Putfld_len(const char* name, int n, const char* value, size_t len);
// The value buffer of field n (from 1), for a caller that writes the field's text into it
// itself instead of through Putfld_len: at most *len bytes (set to the field's length), then
// a NUL, as Putfld_len stores them. The buffer stays the field's until the table is
// closed. Null, *len 0, with no table open or for an unknown field (reported, code 1).
char* Putfld_buffer(int n, size_t* len);
// Sets every field's text to blanks of its length.
void Dbfblank(void);
// 1-based number of the current table's first field whose name matches (case and trailing
// blanks ignored), 0 when none does or no table is open. Names longer than a field name
// can be match nothing. Every lookup of a field by name goes through it.
int dbf_field_by_name(const char* name);
// Appends the field texts (blank-padded) as a new, undeleted record where the data ends
// and commits it with the end mark after it; it becomes the current record, both flags are
// cleared and its keys go into every open index (in record order, each open index is
// marked stale instead). The header's count reaches the file at Dbf_close. 0 when the
// record and the end mark are out of the process; -1 with no table open, or after a
// reported failure (a failed or short write, a table opened for reading or whose size does
// not fit its header): the file is then as it was before the call, the record not counted.
int Dbfappend(void);
// Reads the current record into the field texts and the deleted mark, from the read
// buffer when it holds the record, and refreshes every open index's key of it. Before the
// first record or in an empty table: both flags set and the fields blank. After a
// reported read failure the fields keep their texts.
void Dbfread(void);
// Goes to record n and reads it: n below 1 gives record 1 with Bof set, n past the end
// the last record with Eof set. In record order the flags are cleared first; under an
// index they are left to the index's navigation. 0, or -1 when no table is open.
int Dbfgoto(int32_t n);
// Records the file holds, by its size; 0 when no table is open.
int32_t Reccount(void);
// The current record's number; 0 before any was read or when no table is open.
int32_t Recno(void);
// The flags of the last move: 1 when it ran off the start (Bof) or the end (Eof).
int Bof(void);
int Eof(void);

// ---- Filters (filter.cpp) ----------------------------------------------------------------
// 1 when the current record is shown: not marked deleted (unless deleted records are
// shown) and passing Dbf_filter. 0 when no table is open.
int Dbf_visible(void);
// 1 when the current record passes the filter list: no list passes everything, a list
// whose first entry starts with '*' is answered by filter_hook, otherwise any one entry
// whose '&'-parts all hold. 0 when no table is open.
int Dbf_filter(void);
// The application's own filter, given the text after the '*'; this engine's keeps every
// record (1).
int filter_hook(const char* text);
// Installing the filter list and the show-deleted switch: the engine reads both but the
// navigation routines never set them, so callers (the command-line tool) use these.
// Dbf_set_filter copies the list; null or empty clears the filter, and a list that could
// not be copied whole (reported) installs none.
void Dbf_set_filter(char** entries);
void Dbf_show_deleted(int on);
// Why a filter entry would not be evaluated as written, so that a caller can refuse it
// instead of hiding records: 0 when every part reads as a condition on the current table,
// else a FILTER_ fault, with *part the 1-based number of the first part that does not.
enum {
    FILTER_NO_OPERATOR = 1,   // none of = != > >= < <= { (an empty entry counts here)
    FILTER_UNKNOWN_NAME,      // neither RECNO nor a field of the table
    FILTER_UNKNOWN_OPERATOR,  // an operator followed by another: <>, =>, ==, ...
    FILTER_NOT_A_NUMBER,      // a comparison made on numbers with an operand that is none
    FILTER_RECNO_CONTAINS,    // RECNO with {
};
int Dbf_filter_fault(const char* entry, int* part);

// ---- Order and key scope (order.cpp) ------------------------------------------------------
// Makes the n-th index of the current table's index list (from 1) its current index. 0, or
// -1 when no table is open or it has no n-th index; the current index is then unchanged.
int Dbf_set_order(int n);
// Sets the key scope that navigation in key order keeps to: keys from lo to hi or, with hi
// null, keys that start with lo; lo null clears it. The next move obeys it. After a failed
// allocation (reported) the table has no scope at all, rather than a wider one.
void Dbf_set_scope(const char* lo, const char* hi);

// ---- The read buffer's size, for the index engine (read_buffer.cpp) ------------------------
// Makes every later read of the current table fetch one record, for navigation in key
// order, which jumps about the file. Nothing when no table is open.
void Dbf_read_singly(void);

// The read buffer a scan put aside (Dbf_scan_begin), to be put back by Dbf_scan_end.
struct Dbf_scan_saved {
    DB* db;      // the table the scan reads, which gets its buffer back
    char* own;   // the scan's buffer; null when the table's own serves
    char* buf;
    char* rec;
    int32_t buf_recs, buf_first, buf_bytes;
};
// Gives the current table a read buffer of about a megabyte of records for reading it
// through in record order, and keeps the one it had in *saved. When that would be no
// larger, or cannot be had, the table's own buffer serves and *saved holds none.
void Dbf_scan_begin(Dbf_scan_saved* saved);
// Puts back the buffer *saved holds, with the window of records it held, and frees the
// scan's; nothing when it holds none, so a second call is harmless.
void Dbf_scan_end(Dbf_scan_saved* saved);
// Marks the current table changed by more than an append (an index built over it), so
// that Dbf_close writes its header with a fresh stamp. Nothing when no table is open.
void Dbf_mark_changed(void);

// ---- Opening, closing, record-order navigation (table.cpp) -------------------------------
// Opens name.dbf (name cut at its first '.', which also gives the alias) for reading and
// appending into a new work area that becomes current, locked for this process alone
// (another process that wants it waits a few seconds and is then refused, reported), with
// a read buffer of recs records (0: about 2 KB of them); opens the indexes of the
// '*'-separated list ntx (Ntxuse), building missing or stale ones from the key expressions
// of vi ('&X' names the first file's name + X; an empty entry, or an index that cannot be
// opened, keeps its place as record order; lists of different lengths open none and say
// so on the standard output), the last one current, and goes to the first record (Ntxtop).
// Returns the alias, owned by the work area, or null after a report with every step undone
// and the table current before current again.
char* Dbfuse(const char* name, const char* ntx, const char* vi, int recs);
// Opens a table for reading only, as Dbfuse does: other readers may hold it at the same
// time, a writer may not. With an index list it is locked as Dbfuse locks it, since
// opening an index writes it. Appends to it are refused.
char* Dbfuse_read(const char* name, const char* ntx, const char* vi, int recs);
// Closes the table of alias name (cut at its first '.'; null: the current one): the
// header gets the record count and a fresh stamp if anything was appended or built, then
// every index closes with that stamp and the table's lock is released. The table before
// it in the list (or the next, for the first) becomes current. 0; -1 when no such table
// is open (a named one is said on the standard output) or its header could not be read or
// written (reported; closed all the same, a header that could not be read left as it is).
int Dbf_close(const char* name);
// Goes to the first visible record in the current order (in key order, the first in the
// key scope) and returns its number; with no records (0 is returned) or none visible, Eof
// is set, and Bof too when the table is empty.
int32_t Ntxtop(void);
// Moves forward (n > 0) or back in the current order: n visible records in record order,
// one whatever the size of n in key order (where n 0 steps back). Running off an end sets
// its flag and goes back to the last record that counted (in record order, the one the
// move started from); while a flag is set, a move in its direction does nothing.
void Ntxskip(int n);
