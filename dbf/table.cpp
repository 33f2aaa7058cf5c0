// Opening a table into a new work area, closing one, and moving through the current table
// in its current order: record order here, key order handed to the index engine.
//
// What this file keeps true:
// (1) Dbfuse either opens the table completely and makes it current, or reports, undoes
//     every step it took (node unlinked, blocks freed, handle closed, the previous table
//     current again) and returns null. A header whose numbers cannot describe a table
//     (record length not positive, header length below 33 or past the end of the file,
//     fields longer together than the record, a read buffer over the text limit) is
//     refused, so every other routine can divide by the record length and copy fields out
//     of a record slot without checking.
// (2) Dbf_close writes nothing when nothing was appended, and never writes a header it
//     could not read first.
// (3) In record order, Ntxskip never leaves the table on a record it could not move to:
//     running off either end sets the flag and goes back to the record it started from.
// (4) A table open in a work area is locked (filelock.h): exclusive when opened with Dbfuse
//     or with indexes, which every open writes, shared when opened with Dbfuse_read alone.
//     The lock is taken before the header is read and released after the indexes are
//     closed, so no other process sees the table or its indexes half written.
// (5) Dbf_end is one past the end of the data, where the end mark is or would be, so
//     Reccount is right for a file written without the mark. Where the data ends, and what
//     a file whose size does not fit its header reads as, is data_end.cpp's one rule; the
//     open asks it, and Dbf_close has it cut the space its appends reserved.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dbf/dbf.h"
#include "dbf/dbf_internal.h"
#include "dbf/filelock.h"
#include "dbf/identity.h"
#include "ntx/ntx.h"
#include "toolkit/codepage.h"
#include "toolkit/toolkit.h"

// The engine's two lines on the standard output; the terminal speaks UTF-8.
static void say(const char* text) {
    std::string shown = utf8_from_cp1251(text);
    std::fputs(shown.c_str(), stdout);
    std::fflush(stdout);
}

// Releases everything a DB record owns, and the record.
static void free_db(DB* db) {
    if (db == nullptr) return;
    if (db->fields != nullptr) {
        for (int i = 0; i < db->nfields; ++i) STRFREE(&db->fields[i].value);
        mem_free(db->fields);
    }
    STRFREE(&db->alias);
    STRFREE(&db->file);
    dbf_end_free(db);
    mem_free(db->buf);
    // scope_on is a switch, not a block: only the two key texts are owned.
    STRFREEN(&db->scope_lo, &db->scope_hi, nullptr);
    M_FREE(&db->filter);
    mem_free(db);
}

// Takes node out of the list; the node before it (or the first one left) becomes current.
// Every member of a node is copied when the second node moves into First_obl.
static void unlink_node(T_obl* node) {
    T_obl* next_current;
    if (node == &First_obl) {
        if (First_obl.next == nullptr) {
            First_obl = T_obl{};
            next_current = nullptr;
        } else {
            T_obl* second = First_obl.next;
            First_obl = *second;
            mem_free(second);
            next_current = &First_obl;
        }
    } else {
        T_obl* before = &First_obl;
        while (before->next != node) before = before->next;
        before->next = node->next;
        mem_free(node);
        next_current = before;
    }
    dbf_load_current(next_current);
}

// Undoes a Dbfuse that could not finish: the new node goes, the previous table (if any)
// is current again with the state it had, and Dbf_stamp is what it was.
static char* open_failed(T_obl* node, T_obl* previous, int fd, const unsigned char* old_stamp) {
    if (fd >= 0) {
        if (node->db != nullptr && node->db->locked) file_unlock(fd);
        os_close(fd);
    }
    free_db(node->db);
    node->db = nullptr;
    if (node == &First_obl) {
        First_obl = T_obl{};
    } else {
        T_obl* before = &First_obl;
        while (before->next != node) before = before->next;
        before->next = nullptr;
        mem_free(node);
    }
    dbf_load_current(previous);
    std::memcpy(Dbf_stamp, old_stamp, sizeof Dbf_stamp);
    return nullptr;
}

static void damaged_header(void) { SysError("Dbfuse - Ошибка в заголовке...", 3); }

// Reads the field descriptors and sets every field up. Returns 0 when the table is
// refused or a block could not be had (reported).
static int read_fields(DB* db, int fd, int reclen) {
    int n = db->nfields;
    db->fields = (Field*)mem_calloc((size_t)n * sizeof(Field));
    if (db->fields == nullptr) {
        db->nfields = 0;
        SysError("Dbfuse-Field:", 8);
        return 0;
    }
    unsigned char* desc = (unsigned char*)mem_alloc((size_t)n * DBF_DESC_SIZE);
    if (desc == nullptr) {
        SysError("Dbfuse-Field:", 8);
        return 0;
    }
    ssize_t want = (ssize_t)n * DBF_DESC_SIZE;
    if (os_read(fd, desc, (size_t)want, DBF_HDR_SIZE) != want) {
        mem_free(desc);
        damaged_header();
        return 0;
    }
    long offset = 1;
    for (int i = 0; i < n; ++i) {
        const unsigned char* d = desc + (size_t)i * DBF_DESC_SIZE;
        Field* f = &db->fields[i];
        std::memcpy(f->name, d, 10);
        f->name[10] = '\0';  // a name that fills all 11 bytes would have no end
        f->type = (char)d[11];
        f->lenbyte = d[16];
        if (CHRUPPER(f->type) == 'C') {
            f->len = get_le16u(d + 16);
            f->dec = 0;
        } else {
            f->len = d[16];
            f->dec = d[17];
        }
        std::memcpy(f->rest, d + 18, sizeof f->rest);
        f->offset = (uint16_t)offset;
        offset += f->len;
    }
    mem_free(desc);
    if (offset > reclen) {  // the fields would run past the end of the record
        damaged_header();
        return 0;
    }
    for (int i = 0; i < n; ++i) {
        Field* f = &db->fields[i];
        f->value = (char*)mem_calloc((size_t)f->len + 2);
        if (f->value == nullptr) {
            SysError("Dbfuse-Field:", 8);
            return 0;
        }
    }
    return 1;
}

// Areas that share nothing may still hold the same file (the same table opened twice).
// Such areas append at the file's real end rather than at the end they last saw, so that
// neither overwrites the other's records; the check costs a look at each open file, at open
// only.
// An area that appended through a mapping stops mapping first and cuts its reserved tail,
// so the new area finds the file ending at its end mark.
static void mark_shared_file(T_obl* node, int fd) {
    os_file_identity mine;
    if (os_identity(fd, &mine) != 0) return;
    for (T_obl* other = &First_obl; other != nullptr; other = other->next) {
        if (other == node || other->db == nullptr || other->fd <= 0) continue;
        os_file_identity theirs;
        if (os_identity(other->fd, &theirs) == 0 && theirs.device == mine.device && theirs.file == mine.file) {
            node->db->shared = 1;
            dbf_end_share(other->db, other->fd, other->end);
        }
    }
}

// Dbfuse and Dbfuse_read: the steps of an open, for writing or for reading only.
static char* open_table(const char* name, const char* ntx, const char* vi, int recs, int for_writing) {
    WORKAREA_CHECKED("Dbfuse");
    unsigned char old_stamp[sizeof Dbf_stamp];
    std::memcpy(old_stamp, Dbf_stamp, sizeof Dbf_stamp);
    T_obl* previous = Cur_obl;

    // The node: First_obl for the first table, else a new one at the tail.
    T_obl* node;
    if (Cur_obl == nullptr) {
        node = &First_obl;
        First_obl = T_obl{};
    } else {
        dbf_save_current();
        T_obl* tail = &First_obl;
        while (tail->next != nullptr) tail = tail->next;
        node = (T_obl*)mem_calloc(sizeof(T_obl));
        if (node == nullptr) {
            SysError("Dbfuse-T_obl:", 8);
            return nullptr;
        }
        tail->next = node;
    }
    dbf_load_current(node);  // current while it is opened: no table, no handle yet

    DB* db = (DB*)mem_calloc(sizeof(DB));
    if (db == nullptr) {
        SysError("Dbfuse-DB*:", 8);
        return open_failed(node, previous, -1, old_stamp);
    }
    node->db = db;

    // Locked before anything is read from it.
    db->file = dbf_file_name(name, ".dbf");
    if (db->file == nullptr) return open_failed(node, previous, -1, old_stamp);
    db->read_only = for_writing ? 0 : 1;
    int fd = os_open(db->file, OS_READ | OS_WRITE);
    if (fd < 0) {
        int err = errno;
        SysError_named_with_reason("Dbfuse - Ошибка открытия файла ", db->file, 2, err);
        return open_failed(node, previous, -1, old_stamp);
    }
    if (file_lock(fd, db->file, for_writing || ntx != nullptr, "Dbfuse") != 0) {
        os_close(fd);
        return open_failed(node, previous, -1, old_stamp);
    }
    db->locked = 1;
    db->opened_ns = dbf_modified_ns(fd);  // identity.h: what a writing close must pass
    mark_shared_file(node, fd);

    // The header, and the size of the file, which the header must fit in.
    off_t size = -1;
    if (os_size(fd, &size) != 0) size = -1;
    if (os_read(fd, db->hdr, DBF_HDR_SIZE, 0) != DBF_HDR_SIZE) {
        damaged_header();
        return open_failed(node, previous, fd, old_stamp);
    }
    int hdrlen = dbf_hdr_len(db);
    int reclen = dbf_rec_len(db);
    if (reclen <= 0 || hdrlen < 33 || size < 0 || hdrlen > size || size > INT32_MAX) {
        damaged_header();
        return open_failed(node, previous, fd, old_stamp);
    }

    db->nfields = (int16_t)(hdrlen / 32 - 1);
    if (db->nfields > DBF_MAX_FIELDS || !read_fields(db, fd, reclen)) {
        if (db->nfields > DBF_MAX_FIELDS) damaged_header();
        return open_failed(node, previous, fd, old_stamp);
    }

    db->alias = dbf_alias_of(name);
    if (db->alias == nullptr) return open_failed(node, previous, fd, old_stamp);
    dbf_take_stamp(db->hdr);
    if (dbf_end_open(db, fd, size, for_writing, &node->end) != 0) return open_failed(node, previous, fd, old_stamp);

    // The read buffer: several records, so that record order costs one read per block.
    long buf_recs = recs != 0 ? recs : 2048 / reclen + 1;
    if (buf_recs < 1 || (long)reclen * buf_recs + 3 > DBF_MAX_TEXT) {
        damaged_header();
        return open_failed(node, previous, fd, old_stamp);
    }
    db->buf_recs = (int32_t)buf_recs;
    db->buf = (char*)mem_calloc((size_t)reclen * (size_t)buf_recs + 4);
    if (db->buf == nullptr) {
        SysError("Dbfuse-buf:", 8);
        return open_failed(node, previous, fd, old_stamp);
    }
    db->rec = db->buf;

    // The new area is current with its table; the record count comes from the end of the
    // data.
    node->db = db;
    node->fd = fd;
    node->eof = 0;
    node->bof = 0;
    node->next = nullptr;
    node->ntx_head = nullptr;
    node->ntx_cur = nullptr;
    dbf_load_current(node);
    put_le32(db->hdr + DBF_COUNT, Reccount());

    if (ntx != nullptr && dbf_open_indexes(ntx, vi) != 0) return open_failed(node, previous, fd, old_stamp);

    Ntxtop();
    return db->alias;
}

char* Dbfuse(const char* name, const char* ntx, const char* vi, int recs) {
    return open_table(name, ntx, vi, recs, 1);
}

char* Dbfuse_read(const char* name, const char* ntx, const char* vi, int recs) {
    return open_table(name, ntx, vi, recs, 0);
}

static int index_entries(const T_obl* node) {
    int n = 0;
    for (const Ntobl* e = node->ntx_head; e != nullptr; e = e->next) ++n;
    return n;
}

int Dbf_close(const char* name) {
    WORKAREA_CHECKED("Dbf_close");
    if (name != nullptr) {
        char* alias = dbf_alias_of(name);
        T_obl* found = alias ? Dbf_select(alias) : nullptr;
        STRFREE(&alias);
        if (found == nullptr) {
            char* line = nullptr;
            STRSET(&line, "\nНе обнаружено области ", name, " !\n", nullptr);
            if (line) say(line);
            STRFREE(&line);
            return -1;
        }
    }
    if (Cur_obl == nullptr) return -1;
    T_obl* node = Cur_obl;
    DB* db = Cur_db;

    // The file ends at its end mark again before its header is final.
    // A file another program cut under the appends keeps its header: a count written over
    // it would make a file of lost records look whole.
    int ended = dbf_end_close(db, Dbf_fd, Dbf_end);
    int result = ended == 0 ? 0 : -1;
    unsigned char hdr[DBF_HDR_SIZE];
    ssize_t got = os_read(Dbf_fd, hdr, DBF_HDR_SIZE, 0);
    if (got != DBF_HDR_SIZE) {
        SysError_with_reason("Dbf_close - Ошибка в заголовке...", 3, got < 0 ? errno : 0);
        std::memcpy(hdr, db->hdr, DBF_HDR_SIZE);  // the stamp as it was at open
        result = -1;
    } else if (db->changed && ended != -2) {
        dbf_stamp_header(hdr);
        std::memcpy(hdr + DBF_COUNT, db->hdr + DBF_COUNT, 4);
        ssize_t put = os_write(Dbf_fd, hdr, DBF_HDR_SIZE, 0);
        if (put != DBF_HDR_SIZE) {
            SysError_with_reason("Dbf_close - Ошибка в заголовке...", 3, put < 0 ? errno : ENOSPC);
            result = -1;
        }
        dbf_identity_advance(Dbf_fd, db->opened_ns);  // the indexes below take the identity
    }
    dbf_take_stamp(hdr);
    int fd = Dbf_fd;

    // The indexes close after the stamp is fresh, so each file takes the table's new stamp.
    // Every close takes one entry out of the list (closing a placeholder may take out
    // another one than the current); a close that takes none would never end the loop.
    // A caller that took the current index away still has its indexes closed and stamped.
    if (node->ntx_cur == nullptr) node->ntx_cur = node->ntx_head;
    while (node->ntx_cur != nullptr) {
        int before = index_entries(node);
        ntxclose(nullptr);
        if (index_entries(node) >= before) break;
    }

    // The table's lock goes last, when its indexes are written and closed too.
    if (db->locked) file_unlock(fd);
    os_close(fd);
    node->fd = 0;
    node->db = nullptr;
    unlink_node(node);  // the switch makes the area before it current
    free_db(db);
    return result;
}

int32_t Ntxtop(void) {
    WORKAREA_CHECKED("Ntxtop");
    if (Cur_db == nullptr) return 0;
    if (Reccount() == 0) {
        dbf_set_flags(1, 1);
        Dbfblank();
        return 0;
    }
    dbf_set_flags(0, 0);
    if (Cur_obl->ntx_cur != nullptr && Cur_obl->ntx_cur->fd > 0) return Ntxtop_index();
    Cur_db->recno = 1;
    Dbfread();
    while (!Eof_flag && !Dbf_visible()) Ntxskip(1);
    return Recno();
}

void Ntxskip(int n) {
    WORKAREA_CHECKED("Ntxskip");
    if (Cur_db == nullptr) return;
    if ((Eof_flag && n > 0) || (Bof_flag && n < 0)) return;
    if (Cur_obl->ntx_cur != nullptr && Cur_obl->ntx_cur->fd > 0) {
        Ntxskip_index(n);
        return;
    }
    DB* db = Cur_db;
    dbf_set_flags(0, 0);
    int32_t start = db->recno;
    long want = n < 0 ? -(long)n : (long)n;
    int32_t count = Reccount();
    for (long passed = 0; passed < want;) {
        db->recno += n > 0 ? 1 : -1;
        if (db->recno <= 0) {
            dbf_set_flags(Eof_flag, 1);
            break;
        }
        if (db->recno > count) {
            dbf_set_flags(1, Bof_flag);
            break;
        }
        Dbfread();
        if (Dbf_visible()) ++passed;
    }
    if (Eof_flag || Bof_flag) {
        db->recno = start;
        Dbfread();
    }
}
