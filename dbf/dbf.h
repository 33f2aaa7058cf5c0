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

struct Ntobl;  // an index entry (ntx/ntx.h)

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
    uint8_t read_only;      // opened with Dbfuse_read: appends are refused
    uint8_t misfit;         // the file's size does not fit its header: appends are refused
    uint8_t no_mark;        // the records end the file, with no end mark after them
    uint8_t locked;         // the file's lock is held for this area (filelock.h)
    uint8_t no_map;         // appends write with pwrite: mapping the file failed or is not tried
    char* map;              // appends copy through this window of the file (append_map.cpp)
    int64_t map_at;         // file position of map[0]
    int64_t map_len;        // bytes mapped
    int64_t reserved;       // the file's size while space is reserved ahead; 0: none is
    int64_t reserve_step;   // bytes the last reservation added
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
extern T_obl* Cur_obl;
extern T_obl First_obl;
extern DB* Cur_db;
extern int Dbf_fd;
extern uint8_t Eof_flag;
extern uint8_t Bof_flag;
extern int32_t Dbf_end;
extern unsigned char Dbf_stamp[7];
extern uint8_t Show_del;
extern char Fld_type;
extern int Fld_len;
extern int Fld_dec;
extern char** Ntx_list;
extern char** Vi_list;

// ---- Table creation and the clock texts (create.cpp, datetime.cpp) -----------------------
// Writes a new, empty table file. Returns 0 when the file was written; -1 when the
// description was refused (no file is written) or the file could not be created or
// written (reported).
int Dbf_creat(const char* name, const char* description);
// The file name of a table or index: name up to its first '.', then ext. A dynamic string
// the caller frees; null after an allocation failure (already reported).
char* dbf_file_name(const char* name, const char* ext);
int Date_str(char* buf, short form);
int Date_fix(char* text);
void Date_parse(const char* text, int* day, int* month, int* year);
void Time_str(char* buf, short dotted, int seconds);

// ---- Work areas (workarea.cpp) -------------------------------------------------------------
T_obl* Dbf_select(const char* alias);
const char* Alias(void);

// ---- Record buffer and fields (record.cpp) ----------------------------------------------
char* Getfld(const char* name, int n);
int Putfld(const char* name, int n, const char* value);
// Putfld for a value whose length the caller knows: stores the first len bytes of value
// (at most the field's length, NULs included as they are) and a NUL after them.
int Putfld_len(const char* name, int n, const char* value, size_t len);
void Dbfblank(void);
// Appends the record buffer as a new record, commits it and adds its keys to every open
// index: when this returns 0, the record and the end mark are out of the process. -1 after
// a reported failure (a failed or short write, a table opened for reading or whose size
// does not fit its header); the file is then as it was before the call.
int Dbfappend(void);
void Dbfread(void);
int Dbfgoto(int32_t n);
int32_t Reccount(void);
int32_t Recno(void);
int Bof(void);
int Eof(void);

// ---- Filters (filter.cpp) ----------------------------------------------------------------
int Dbf_visible(void);
int Dbf_filter(void);
int filter_hook(const char* text);
// Installing the filter list and the show-deleted switch: the engine reads both but the
// navigation routines never set them, so callers (the command-line tool) use these.
void Dbf_set_filter(char** entries);  // copies the list; null or empty clears the filter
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

// ---- Opening, closing, record-order navigation (table.cpp) -------------------------------
// Opens a table for reading and appending, locked for this process alone: another process
// that wants it waits a few seconds and is then refused (reported). Null on failure.
char* Dbfuse(const char* name, const char* ntx, const char* vi, int recs);
// Opens a table for reading only, as Dbfuse does: other readers may hold it at the same
// time, a writer may not. With an index list it is locked as Dbfuse locks it, since
// opening an index writes it. Appends to it are refused.
char* Dbfuse_read(const char* name, const char* ntx, const char* vi, int recs);
// Closes one table (the current one for null): writes its header when records were
// appended, closes its indexes and releases its locks. 0, or -1 when no open table has
// that alias or its header could not be read or written (reported; closed all the same).
int Dbf_close(const char* name);
int32_t Ntxtop(void);
void Ntxskip(int n);
