// The record buffer of the current table: its fields' value buffers, reading a record into
// them, appending one built from them, and plain record-order positioning.
//
// What this file keeps true:
// (1) buf holds records buf_first .. buf_first + buf_bytes / record length - 1 as they are
//     in the file (the buffer window); a record inside the window is served from memory.
// (2) rec always points at a whole record slot inside buf, so a field copy never reads
//     outside the buffer (Dbfuse has checked that the fields fit the record length).
// (3) Every field's value buffer has room for its length, one more character and a NUL.
// (4) After Dbfappend returns 0, the record and the end mark after it are in the file
//     (in the kernel's page cache, through a mapping or a write: out of the process).
// (5) A record is appended where the data ends (data_end.cpp), after the last whole
//     record, never at a position taken from the end of the file alone: a file may lack
//     its end mark. After a failed append the file is as it was, so it never ends in part
//     of a record, and the record is not served from the read buffer.

#include <cstring>

#include "dbf/dbf.h"
#include "dbf/dbf_internal.h"
#include "ntx/ntx.h"
#include "toolkit/toolkit.h"
#include "toolkit/whole_io.h"

// Handed out when there is no field to hand out; reset on every use so that a caller who
// wrote into it last time still gets an empty text.
static char no_value[1];

static char* empty_value(void) {
    no_value[0] = '\0';
    return no_value;
}

int dbf_field_by_name(const char* name) {
    if (Cur_db == nullptr || name == nullptr) return 0;
    for (int i = 0; i < Cur_db->nfields; ++i)
        if (STRCOMP(Cur_db->fields[i].name, name) == 0) return i + 1;
    return 0;
}

// Reports a lookup by name that found nothing: the routine's text and the name.
static void report_no_name(const char* text, const char* name) {
    SysError_named(text, name, 1);
}

char* Getfld(const char* name, int n) {
    WORKAREA_CHECKED("Getfld");
    if (Cur_db == nullptr) return empty_value();
    int i;
    if (name != nullptr && name[0] != '\0') {
        i = dbf_field_by_name(name);
        if (i == 0) {
            report_no_name("Getfld - Нет поля с указанным именем: ", name);
            return empty_value();
        }
    } else {
        i = n == 0 ? 1 : n;
        if (i < 1 || i > Cur_db->nfields) {
            SysError("Getfld - Нет поля с указанным номером..", 1);
            return empty_value();
        }
    }
    Field* f = &Cur_db->fields[i - 1];
    Fld_type = f->type;
    Fld_len = f->len;
    Fld_dec = f->dec;
    return f->value;
}

int Putfld(const char* name, int n, const char* value) { return Putfld_len(name, n, value, value ? std::strlen(value) : 0); }

// Field n (from 1) of the current table for a value to be stored, or null with the
// report of a number that names no field.
static Field* field_to_put(int n) {
    if (n < 1 || n > Cur_db->nfields) {
        SysError("Putfld - Нет поля с указанным номером...", 1);
        return nullptr;
    }
    return &Cur_db->fields[n - 1];
}

int Putfld_len(const char* name, int n, const char* value, size_t len) {
    WORKAREA_CHECKED("Putfld");
    if (Cur_db == nullptr) return -1;
    if (name != nullptr && name[0] != '\0') {
        n = dbf_field_by_name(name);
        if (n == 0) {
            report_no_name("Putfld - Нет поля с указанным именем ", name);
            return -1;
        }
    }
    Field* f = field_to_put(n);
    if (f == nullptr) return -1;
    if (value == nullptr) len = 0;
    if (len > f->len) len = f->len;
    if (len) std::memcpy(f->value, value, len);
    f->value[len] = '\0';
    return 0;
}

char* Putfld_buffer(int n, size_t* len) {
    WORKAREA_CHECKED("Putfld_buffer");
    *len = 0;
    Field* f = Cur_db == nullptr ? nullptr : field_to_put(n);
    if (f == nullptr) return nullptr;
    *len = f->len;
    return f->value;
}

void Dbfblank(void) {
    WORKAREA_CHECKED("Dbfblank");
    if (Cur_db == nullptr) return;
    for (int i = 0; i < Cur_db->nfields; ++i) {
        Field* f = &Cur_db->fields[i];
        std::memset(f->value, ' ', f->len);
        f->value[f->len] = '\0';
    }
}

int32_t Reccount(void) {
    if (Cur_db == nullptr) return 0;
    int32_t n = (Dbf_end - dbf_hdr_len(Cur_db) - 1) / dbf_rec_len(Cur_db);
    return n > 0 ? n : 0;
}

int32_t Recno(void) { return Cur_db ? Cur_db->recno : 0; }

int Bof(void) { return Bof_flag; }

int Eof(void) { return Eof_flag; }

// The key step of one index made current: its key of the current record, and its entry
// after an append.
static void take_key(void* insert) {
    Ntxkey();
    if (*static_cast<int*>(insert)) Ikey_add();
}

// Makes each open real index current in turn and lets it take the key of the current
// record (and insert it, after an append); the index current before is current again.
// In record order (no current index) an append goes into no index: each real one is
// marked, so that it is closed as stale and rebuilt at its next open.
static void refresh_index_keys(int insert) {
    if (Cur_obl->ntx_cur == nullptr) {
        for (Ntobl* e = Cur_obl->ntx_head; insert && e != nullptr; e = e->next)
            if (e->fd > 0) e->damaged = 1;
        return;
    }
    for (Ntobl* e = Cur_obl->ntx_head; e != nullptr; e = e->next)
        if (e->fd > 0) dbf_with_index(e, take_key, &insert);  // a placeholder has no file and no keys
}

// Reports an append the table does not take: text, then the file's name.
static int refuse_append(const DB* db, const char* text) {
    report_no_name(text, db->file ? db->file : "");
    return -1;
}

int Dbfappend(void) {
    WORKAREA_CHECKED("Dbfappend");
    if (Cur_db == nullptr) return -1;
    DB* db = Cur_db;
    if (db->read_only) return refuse_append(db, "Dbfappend - Таблица открыта только для чтения: ");
    if (db->misfit) return refuse_append(db, "Dbfappend - Размер файла не соответствует заголовку: ");
    int reclen = dbf_rec_len(db);

    // The record is built over the start of the read buffer, so the buffer window no
    // longer holds what the file holds: it is empty until the write has succeeded.
    char* r = db->buf;
    db->buf_bytes = 0;
    db->rec = db->buf;
    r[0] = ' ';
    for (int i = 0; i < db->nfields; ++i) {
        Field* f = &db->fields[i];
        size_t used = std::strlen(f->value);
        if (used > f->len) used = f->len;
        std::memcpy(r + f->offset, f->value, used);
        std::memset(r + f->offset + used, ' ', f->len - used);
    }
    r[reclen] = 0x1A;
    db->deleted = 0;

    // The commit (data_end.cpp): the record and the new end mark over the old mark, out
    // of the process when it returns.
    if (dbf_end_append(db, Dbf_fd, r, &Dbf_end) != 0) return -1;
    put_le32(db->hdr + DBF_COUNT, Reccount());

    db->recno = Reccount();
    db->buf_first = db->recno;
    db->buf_bytes = reclen;
    db->rec = db->buf;
    db->changed = 1;
    dbf_set_flags(0, 0);

    refresh_index_keys(1);
    return 0;
}

// Reads the block of records that holds recno into buf. Returns 0 on failure (reported).
static int fill_buffer(DB* db, int reclen) {
    if (db->recno < db->buf_first) {
        // Moving backwards reads the block that ends where the previous one began: the
        // start steps down by whole buffers until it is no longer above recno, computed
        // at once so that a jump back across the table (index order) costs no loop.
        int32_t behind = db->buf_first - db->recno;
        db->buf_first -= (behind + db->buf_recs - 1) / db->buf_recs * db->buf_recs;
    } else {
        db->buf_first = db->recno;
    }
    if (db->buf_first <= 0) db->buf_first = 1;
    off_t at = (off_t)dbf_hdr_len(db) + (off_t)(db->buf_first - 1) * reclen;
    db->buf_bytes = 0;  // empty until the read is done: a failed one leaves no window
    db->rec = db->buf;
    if (at < 0) {
        SysError("Dbfread - Ошибка установки на запись...", 3);
        return 0;
    }
    ssize_t got = os_read(Dbf_fd, db->buf, (size_t)db->buf_recs * reclen, at);
    if (got < 0) {
        SysError("Dbfread - Ошибка чтения файла...", 3);
        return 0;
    }
    db->buf_bytes = (int32_t)got;
    return 1;
}

void Dbfread(void) {
    WORKAREA_CHECKED("Dbfread");
    if (Cur_db == nullptr) return;
    DB* db = Cur_db;
    int reclen = dbf_rec_len(db);
    if (Reccount() == 0 || db->recno < 1) {
        // No record to read: the table is empty (or nothing is positioned yet).
        dbf_set_flags(1, 1);
        db->rec = db->buf;
        Dbfblank();
        return;
    }
    int32_t in_window = db->buf_bytes / reclen;
    if (db->recno < db->buf_first || db->recno >= db->buf_first + in_window) {
        if (!fill_buffer(db, reclen)) return;
    }
    db->rec = db->buf + (size_t)(db->recno - db->buf_first) * reclen;
    db->deleted = db->rec[0] == '*';
    for (int i = 0; i < db->nfields; ++i) {
        Field* f = &db->fields[i];
        std::memcpy(f->value, db->rec + f->offset, f->len);
        f->value[f->len] = '\0';
    }
    refresh_index_keys(0);
}

int Dbfgoto(int32_t n) {
    WORKAREA_CHECKED("Dbfgoto");
    if (Cur_db == nullptr) return -1;
    if (Cur_obl->ntx_cur == nullptr) {
        dbf_set_flags(0, 0);
    }
    if (n <= 0) {
        dbf_set_flags(Eof_flag, 1);
        n = 1;
    }
    int32_t count = Reccount();
    if (n > count) {
        dbf_set_flags(1, Bof_flag);
        n = count;
    }
    Cur_db->recno = n;
    Dbfread();
    return 0;
}
