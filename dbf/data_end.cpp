// Where the data of a table file ends, and appending there: the rule that finds the end at
// open, the appends that move it (through a shared mapping of the file, or by positioned
// writes), the cut of the space reserved ahead, and the way out of an append that failed.
// No other file reads or moves the end of the data.
//
// A table file is in one of these states; the routines that move between them:
//
//   no mark  --Dbfappend, written-------------------------------------+
//   (records only)                                                     v
//   exact  <--Dbf_close / a second area opens the file (cut)--  reserved  <--+
//   (records, 0x1A)  --Dbfappend, mapped: reservation-------->  (records, 0x1A, zeros)
//      ^    |                                                      |   |     |
//      |    +--Dbfappend, written (mapping failed or not tried)--+ |   +-----+ Dbfappend, mapped
//      +---------------------------------------------------------+ |
//      +--open for writing cuts the tail---- killed: reserved, the tail left, maybe one
//                                            copy cut short after the mark
//   misfit: neither of these; read by its header and takes no record
//
// What this file keeps true:
// (1) The data ends at the first record boundary, from the one the header's count names,
//     that holds the end mark 0x1A: a record never starts with 0x1A (its first byte is its
//     deleted mark), and the engine writes the count only at close, so a killed writer may
//     leave more whole records than the count says, never fewer. After the mark comes
//     nothing, or the reserved tail: zero bytes, after at most the bytes of one record whose
//     copy a kill cut short. A file of whole records after the counted ones, none holding
//     the mark, ends where they end, without a mark. Anything else is a misfit: its size
//     and its count disagree beyond what a killed writer leaves.
// (2) A misfit is read by its header (as many records as it counts, or as it holds when it
//     holds fewer) and refuses appends, so that nothing is written after bytes whose
//     meaning is unknown.
// (3) Space is reserved with fallocate before it is mapped, so a full disk or the file-size
//     limit shows up as a failed reservation, never as SIGBUS on a copy and never as part
//     of a record. A reservation that fails leaves the mapping for good: the file is cut
//     back to where its data ends and the record is written with pwrite, so the append that
//     meets the full disk is the one that reports it, as without a mapping.
// (4) While space is reserved the file is its records, one end mark and the reserved tail;
//     a record is copied in the order of dbf_copy_in_order, so that a kill at any moment
//     leaves a file that (1) reads as ending with the last record that was whole.
// (5) dbf_end_close cuts the reserved tail: after it the file ends at its end mark and holds
//     the bytes positioned writes would have left. Dbf_close calls it before the header is
//     written, and a second work area on the same file has it called for the first
//     (dbf_end_share) before it reads the file's size; an area shared with another never
//     maps, and asks the file where its data ends at every append.
// (6) The window is at most one reservation step, a large page and a record long, so the
//     memory an export holds stays flat however many rows it writes.
// (7) Another program that cuts the file while this area appends to it (the lock keeps out
//     only programs that take it) is found, and its cut is a reported failure of the append
//     that meets it, or of Dbf_close, never success and never a crash: a copy into a part of
//     the window that no longer has a file under it faults, and the fault is turned into a
//     failed append (the page is replaced by an anonymous one, so the copy finishes in
//     memory that is then thrown away); every reservation and the close first check that
//     the file still has the size they left; a written append checks afterwards that the
//     bytes before it are still the ones this area left there, and the close that the last
//     record and its mark are. A file that was cut is left as it is and takes no more
//     appends.
// (8) After any other failed append the file is as it was before the call (end mark back,
//     size back), and the failure is reported once with the system's reason.
//
// What a mapped append costs is mostly the kernel's: each page of the window is found or
// made in the page cache at the first copy into it, and every page has to reach the disk
// before the export's closing fsync returns. In small pages a wide table's export took a
// fault per 4 KB, as dear as a write per row, and the fsync waited for the whole file at
// the end. So once the steps are large (a table past a few megabytes):
// (9) Reservations end on large-page boundaries and the window asks for large pages:
//     where the kernel can, it fills the page cache under the window 2 MB at a time.
//     Where it cannot, the appends work as they did, in small pages.
// (10) The file is written out behind the window as it grows: each new window starts the
//     writing of everything before it, and waits for what the window before started, so
//     the disk works while the records are made and the closing fsync finds little left.
//     Pages that are on the disk are let go from the page cache (the first large page,
//     which holds the header, excepted), so an export of any size holds a few windows of
//     the cache, and the pages it lets go are the ones the next windows take.
//     A failure the kernel reports for that writing fails the append that meets it, with
//     the kernel's reason, like a failed write.

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "dbf/dbf.h"
#include "dbf/dbf_internal.h"
#include "toolkit/platform.h"
#include "toolkit/toolkit.h"
#include "toolkit/whole_io.h"

// The appending state of one work area, which no routine outside this file reads.
struct Dbf_tail {
    uint8_t no_mark;       // the records end the file, with no end mark after them
    uint8_t no_map;        // appends write with pwrite: mapping failed or is not tried
    char* map;             // appends copy through this window of the file
    int64_t map_at;        // file position of map[0]
    int64_t map_len;       // bytes mapped
    int64_t reserved;      // the file's size while space is reserved ahead; 0: none is
    int64_t reserve_step;  // bytes the last reservation added
    int64_t flushed_to;    // the file before this is being written out (see (10))
    int64_t dropped_to;    // the file before this is on the disk
    // What the last written append left just before the end of the data (see (7)): its
    // record, or for the first one whatever preceded it. Valid only while kept is set.
    char* before;
    int32_t before_len;
    uint8_t kept;
};

static const char* const misfit_text = "Dbfappend - Размер файла не соответствует заголовку: ";
static const char* const write_text = "Dbfappend - Ошибка записи в файл...";
static const char* const changed_on_append = "Dbfappend - Файл изменён другой программой: ";
static const char* const changed_on_close = "Dbf_close - Файл изменён другой программой: ";

// The first step is small, so that a table of a few records reserves little; each step
// doubles the last up to the largest, which bounds the window and the memory it holds.
static const off_t kFirstStep = 64 * 1024;
static const off_t kLargestStep = 4 * 1024 * 1024;

// The large page the page cache may hold a file in; steps this large end on its
// boundaries, so that the window's pages can be whole large pages.
static const off_t kLargePage = 2 * 1024 * 1024;

// Reads of the file when the end is looked for are made in blocks of about this size.
enum { kScanBlock = 65536 };

// Reports text followed by the table's file name.
static void report_file(const DB* db, const char* text, int code) {
    SysError_named(text, db->file, code);
}

// ---- Finding the end (1) ---------------------------------------------------------------------

// The first position from `from` on, stepping by reclen, before `size`, whose byte is the end
// mark; size when there is none; -1 when the file cannot be read.
static off_t first_mark(int fd, off_t from, int reclen, off_t size) {
    static unsigned char block[kScanBlock + 32768];
    size_t span = (size_t)(kScanBlock / reclen + 1) * (size_t)reclen;  // whole records
    for (off_t at = from; at < size;) {
        size_t want = (off_t)span < size - at ? span : (size_t)(size - at);
        if (read_whole(fd, block, want, at) != want) return -1;
        for (size_t i = 0; i < want; i += (size_t)reclen)
            if (block[i] == 0x1A) return at + (off_t)i;
        at += (off_t)want;
    }
    return size;
}

// Whether every byte from `from` to `to` is zero; false also when they cannot be read.
static bool zeros(int fd, off_t from, off_t to) {
    static unsigned char block[kScanBlock];
    for (off_t at = from; at < to;) {
        size_t want = to - at < kScanBlock ? (size_t)(to - at) : (size_t)kScanBlock;
        if (read_whole(fd, block, want, at) != want) return false;
        for (size_t i = 0; i < want; ++i)
            if (block[i] != 0) return false;
        at += (off_t)want;
    }
    return true;
}

// Where the records of the table open at fd end, for a file of `size` bytes, by (1): the
// position of the end mark (*has_mark 1) or, for a file without one, the end of the file
// (*has_mark 0). -1 for a misfit.
static off_t find_end(const DB* db, int fd, off_t size, int* has_mark) {
    int hdrlen = dbf_hdr_len(db);
    int reclen = dbf_rec_len(db);
    *has_mark = 0;
    off_t counted = (off_t)hdrlen + (off_t)(uint32_t)get_le32(db->hdr + DBF_COUNT) * reclen;
    if (counted > size) return -1;  // fewer records than counted: the file was cut short
    off_t mark = first_mark(fd, counted, reclen, size);
    if (mark < 0) return -1;
    if (mark == size) return (size - counted) % reclen == 0 ? size : -1;
    unsigned char last = 0;
    if (mark + 1 < size) {
        // Not the file's last byte: a reserved tail must follow, zeros to the end after at
        // most one record's bytes (a copy cut short and its end mark).
        if (os_read(fd, &last, 1, size - 1) != 1 || last != 0) return -1;
        off_t zeros_from = mark + 1 + reclen;
        if (zeros_from < size && !zeros(fd, zeros_from, size)) return -1;
    }
    *has_mark = 1;
    return mark;
}

int dbf_end_open(DB* db, int fd, off_t size, int for_writing, int32_t* end) {
    int reclen = dbf_rec_len(db);
    Dbf_tail* t = (Dbf_tail*)mem_calloc(sizeof(Dbf_tail));
    char* before = (char*)mem_alloc((size_t)reclen);
    if (t == nullptr || before == nullptr) {
        mem_free(t);
        mem_free(before);
        SysError("Dbfuse-tail:", 8);
        return -1;
    }
    t->before = before;
    db->tail = t;

    int hdrlen = dbf_hdr_len(db);
    int has_mark = 0;
    off_t data_end = find_end(db, fd, size, &has_mark);
    db->misfit = data_end < 0;
    if (db->misfit) {
        // (2): no more records than the header counts, nor than the file holds.
        off_t by_header = (off_t)hdrlen + (off_t)(uint32_t)get_le32(db->hdr + DBF_COUNT) * reclen + 1;
        *end = (int32_t)(by_header < size ? by_header : size);
        return 0;
    }
    t->no_mark = !has_mark;
    *end = (int32_t)(data_end + 1);
    if (!for_writing) return 0;
    // A reserved tail left by a writer that did not close the table: an open for writing
    // cuts it, so the file is again what positioned writes leave; an open for reading
    // leaves the file as it is and reads the records before it.
    if (has_mark && data_end + 1 < size && os_truncate(fd, data_end + 1) != 0) {
        db->misfit = 1;
        return 0;
    }
    // A writer that did not close the table left its header counting fewer records than
    // the file holds. An open for writing takes the records found, and its close writes
    // their count, so that programs that go by the header's count see them too.
    int32_t found = (int32_t)((data_end - hdrlen) / reclen);
    if (found > (int32_t)get_le32(db->hdr + DBF_COUNT)) {
        put_le32(db->hdr + DBF_COUNT, (uint32_t)found);
        db->changed = 1;
    }
    return 0;
}

// ---- The mapping ---------------------------------------------------------------------------

static void unmap_window(Dbf_tail* t) {
    if (t->map != nullptr) os_unmap(t->map, (size_t)t->map_len);
    t->map = nullptr;
    t->map_at = 0;
    t->map_len = 0;
}

// Gives up mapping for this area: the window goes and the file is cut back to data_end.
// Returns 0, or the errno of a failed cut (the file then keeps its reserved tail).
static int leave_mapping(Dbf_tail* t, int fd, off_t data_end) {
    unmap_window(t);
    t->no_map = 1;
    int err = 0;
    if (t->reserved != 0) err = os_truncate(fd, data_end);
    t->reserved = 0;
    return err;
}

// Whether the file still has the size this area left it at (7).
static bool size_is(int fd, off_t size) {
    off_t now = 0;
    return os_size(fd, &now) == 0 && now == size;
}

// Reserves space from `from` to `to`. Returns whether the space is had; a reservation that
// fails is reported by the append that then writes its record (see (3)).
static bool reserve(int fd, off_t from, off_t to) { return os_reserve(fd, from, to) != 0; }

// Writes the file out behind a window that starts at `start` (see (10)): waits for the
// writing started last time and lets those pages go, then starts the writing of what lies
// before the window's large page. Returns 0, or the errno of writing the kernel reports.
static int write_behind(Dbf_tail* t, int fd, off_t start) {
    if (t->flushed_to > t->dropped_to) {
        off_t from = t->dropped_to;
        if (int err = os_writeout_wait(fd, from, t->flushed_to)) return err;
        if (from < kLargePage) from = kLargePage;
        if (t->flushed_to > from) os_drop_cache(fd, from, t->flushed_to);
        t->dropped_to = t->flushed_to;
    }
    off_t settled = start / kLargePage * kLargePage;  // no append writes before it again
    if (settled > t->flushed_to) {
        if (int err = os_writeout_start(fd, t->flushed_to, settled)) return err;
        t->flushed_to = settled;
    }
    return 0;
}

// What a mapped append came to, besides 1 (copied) and 0 (not mapped: the caller writes).
enum { MAP_CUT_UNDER_US = INT32_MIN };

// Reserves space up to past `need` and maps the window from the page that holds `at` to
// the end of the reservation. The file's size before is old_size (no reservation yet) or
// t->reserved. Returns 1; 0 when the space or the mapping could not be had; -errno when
// the kernel reported a failed writing of the file behind the window; MAP_CUT_UNDER_US
// when the file no longer has the size this area left it at.
static int grow(Dbf_tail* t, int fd, off_t at, off_t need, off_t old_size) {
    off_t from = t->reserved != 0 ? t->reserved : old_size;
    if (!size_is(fd, from)) return MAP_CUT_UNDER_US;
    off_t step = t->reserve_step == 0 ? kFirstStep : t->reserve_step * 2;
    if (step > kLargestStep) step = kLargestStep;
    bool large = step >= kLargePage;
    off_t page = os_map_granularity();
    off_t round = large ? kLargePage : page;
    off_t to = (need + step + round - 1) / round * round;
    if (to > INT32_MAX) to = INT32_MAX;  // Dbf_end is a 32-bit position
    if (to < need || to <= from || !os_catch_window_faults()) return 0;
    if (!reserve(fd, from, to)) return 0;
    t->reserved = to;
    t->reserve_step = step;

    unmap_window(t);
    off_t start = at / page * page;
    if (large) {
        int err = write_behind(t, fd, start);
        if (err != 0) return -err;
    }
    void* window = os_map(fd, start, (size_t)(to - start), large);
    if (window == nullptr) return 0;
    t->map = (char*)window;
    t->map_at = start;
    t->map_len = to - start;
    return 1;
}

void dbf_copy_in_order(char* to, const char* bytes, size_t n) {
    std::memcpy(to + 1, bytes + 1, n - 2);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    to[n - 1] = bytes[n - 1];
    std::atomic_signal_fence(std::memory_order_seq_cst);
    to[0] = bytes[0];
}

// Copies the n bytes of a record and its end mark to `at` through the window, reserving
// and mapping as needed; the file's size before the first reservation is old_size. 1 when
// the bytes are in the file; 0 when this area does not map (shared, or mapping failed
// before or now: the file is then as it was and the caller writes the bytes itself);
// -errno when the kernel reported a failed writing of earlier records (the area no longer
// maps); MAP_CUT_UNDER_US when another program cut the file (7).
static int map_append(DB* db, int fd, const char* bytes, size_t n, off_t at, off_t old_size) {
    Dbf_tail* t = db->tail;
    if (t->no_map || db->shared) return 0;
    // A file without an end mark takes its first record by a write: with a tail after it,
    // a kill before the record is whole would leave no mark to find the data's end by.
    if (old_size <= at && t->reserved == 0) return 0;
    off_t need = at + (off_t)n;
    if (t->map == nullptr || at < t->map_at || need > t->map_at + t->map_len) {
        int grown = grow(t, fd, at, need, old_size);
        if (grown == MAP_CUT_UNDER_US) {
            unmap_window(t);
            t->no_map = 1;
            t->reserved = 0;  // the file is not cut back: it is no longer what this area left
            return grown;
        }
        if (grown <= 0) {
            leave_mapping(t, fd, old_size);
            return grown;
        }
    }
    char* to = t->map + (at - t->map_at);
    if (os_window_copy(t->map, (size_t)t->map_len, dbf_copy_in_order, to, bytes, n)) return 1;
    // The copy met pages with no file under them. With the reservation had by fallocate,
    // that is a file cut by another program; a file still of its size has failed to read
    // a page in.
    bool cut = !size_is(fd, t->reserved);
    unmap_window(t);
    t->no_map = 1;
    if (cut) {
        t->reserved = 0;
        return MAP_CUT_UNDER_US;
    }
    leave_mapping(t, fd, old_size);
    return -EIO;
}

// ---- Appending, and the ways out -------------------------------------------------------------

// The way out of an append whose write at `at` failed or fell short (err: its errno): the
// file is cut back to old_size with the end mark at `at` put back when the file had one
// there, and the failure is reported once with the system's reason (8). When the file
// cannot be put back, db refuses further appends.
static int append_failed(DB* db, int fd, off_t at, off_t old_size, int err) {
    static const unsigned char mark = 0x1A;
    // The old mark's byte was in the file before, so writing it back needs no new space
    // even on a full disk or at the file-size limit.
    int restored = (old_size <= at || os_write(fd, &mark, 1, at) == 1) && os_truncate(fd, old_size) == 0;
    if (!restored) db->misfit = 1;
    SysError_with_reason(write_text, 3, err);
    return -1;
}

// Another program cut or changed the file: reported, and the area takes no more appends.
// The file is left as it is found: putting it back would only hide what was done to it.
static int changed_under_us(DB* db, const char* text) {
    db->misfit = 1;
    db->tail->kept = 0;
    report_file(db, text, 3);
    return -1;
}

// The bytes before the end of the data at `at` that a written append checks (7): the
// record before it, or the header's last bytes before the first record.
static off_t before_start(const DB* db, off_t at) {
    off_t from = at - dbf_rec_len(db);
    off_t floor = dbf_hdr_len(db) - 2;
    return from < floor ? floor : from;
}

// Whether the bytes before `at` are the ones db's tail keeps: 1 they are, 0 they are not
// (some are missing or other), -1 they cannot be read (the handle does not read).
static int still_before(const DB* db, int fd, off_t at) {
    const Dbf_tail* t = db->tail;
    char now[DBF_MAX_RECORD + 1];
    ssize_t got = os_read(fd, now, (size_t)t->before_len, at - t->before_len);
    if (got < 0) return -1;
    return got == t->before_len && std::memcmp(now, t->before, (size_t)t->before_len) == 0;
}

// Whether the byte at `at` is the end mark, in still_before's terms.
static int mark_at(int fd, off_t at) {
    unsigned char byte = 0;
    ssize_t got = os_read(fd, &byte, 1, at);
    if (got < 0) return -1;
    return got == 1 && byte == 0x1A;
}

// A written append: the record and its mark with one positioned write, checked for a cut
// by another program (7) unless another area of this process shares the file.
static int write_append(DB* db, int fd, const char* r, size_t n, off_t at, off_t old_size) {
    Dbf_tail* t = db->tail;
    int reclen = dbf_rec_len(db);
    bool check = !db->shared;
    if (check && !t->kept) {
        off_t from = before_start(db, at);
        t->before_len = (int32_t)(at - from);
        // A handle that does not read appends unchecked, as it did before the check.
        t->kept = os_read(fd, t->before, (size_t)t->before_len, from) == t->before_len;
        check = t->kept;
    }
    int err = write_whole(fd, r, n, at);
    if (err != 0) return append_failed(db, fd, at, old_size, err);
    if (check) {
        if (still_before(db, fd, at) == 0) return changed_under_us(db, changed_on_append);
        std::memcpy(t->before, r, (size_t)reclen);
        t->before_len = reclen;
    }
    return 0;
}

int dbf_end_append(DB* db, int fd, const char* r, int32_t* end) {
    if (db->misfit) {
        report_file(db, misfit_text, 1);
        return -1;
    }
    Dbf_tail* t = db->tail;
    size_t n = (size_t)dbf_rec_len(db) + 1;
    // Where the data ends: *end is one past it (where the end mark is, or would be). Only
    // when another work area has the same file open can the end have moved under us; then
    // the file is asked.
    off_t at = (off_t)*end - 1;
    off_t old_size = t->no_mark ? at : at + 1;
    if (db->shared) {
        int mark = 0;
        if (os_size(fd, &old_size) != 0) old_size = -1;
        at = old_size < 0 ? -1 : find_end(db, fd, old_size, &mark);
        if (at < 0) {
            report_file(db, misfit_text, 1);
            return -1;
        }
    }
    // The commit: the record and the new end mark together, over the old end mark. Copied
    // into a shared mapping of the file or written with one positioned write where the
    // area does not map, they are in the kernel when this returns, so a crash of the
    // program loses nothing appended. The mapping spares the export a system call per row;
    // the write is the way where mapping is not possible.
    int mapped = map_append(db, fd, r, n, at, old_size);
    if (mapped == MAP_CUT_UNDER_US) return changed_under_us(db, changed_on_append);
    if (mapped < 0) return append_failed(db, fd, at, old_size, -mapped);
    if (mapped == 0) {
        if (write_append(db, fd, r, n, at, old_size) != 0) return -1;
    } else {
        t->kept = 0;  // the mapped path checks by the file's size
    }
    t->no_mark = 0;
    *end = (int32_t)(at + (off_t)n);
    return 0;
}

int dbf_end_close(DB* db, int fd, int32_t end) {
    Dbf_tail* t = db->tail;
    if (t == nullptr) return 0;
    off_t data_end = end;
    bool mapped = t->map != nullptr || t->reserved != 0;
    if (mapped && !db->shared && !size_is(fd, t->reserved)) {
        unmap_window(t);
        t->reserved = 0;
        changed_under_us(db, changed_on_close);
        return -2;
    }
    int err = 0;
    if (mapped) {
        err = leave_mapping(t, fd, data_end);
        t->no_map = 0;  // the area may map again when it appends again alone
    }
    if (err != 0) {
        SysError_with_reason("Dbf_close - Ошибка записи в файл...", 3, err);
        return -1;
    }
    if (db->shared) return 0;
    // The end as this area left it: its mark last (a cut made between the check of the
    // size and the cut of the tail shows as zeros there), and after a written append its
    // record before the mark.
    // A handle that does not read cannot be checked; the header's read reports it.
    bool changed = mapped ? mark_at(fd, data_end - 1) == 0
                          : t->kept && (!size_is(fd, data_end) || still_before(db, fd, data_end - 1) == 0 ||
                                        mark_at(fd, data_end - 1) == 0);
    if (changed) {
        changed_under_us(db, changed_on_close);
        return -2;
    }
    return 0;
}

void dbf_end_share(DB* db, int fd, int32_t end) {
    db->shared = 1;
    if (db->tail != nullptr) dbf_end_close(db, fd, end);
}

void dbf_end_free(DB* db) {
    Dbf_tail* t = db->tail;
    if (t == nullptr) return;
    unmap_window(t);
    mem_free(t->before);
    mem_free(t);
    db->tail = nullptr;
}
