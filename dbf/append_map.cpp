// Appending through a shared mapping of the table file: the commit without a system call
// per record.
//
// A copy into a shared file mapping is in the kernel's page cache once the copy is done,
// which is all an append's commit promises (the program's death loses nothing; the
// machine's is what fsync at the end of an export is for). So the file is grown ahead of
// the records in large steps and each record and its end mark are copied into a window
// mapped over the new space.
//
// What this file keeps true:
// (1) Space is reserved with fallocate before it is mapped, so a full disk or the file-size
//     limit shows up as a failed reservation, never as SIGBUS on a copy and never as part
//     of a record. A reservation that fails leaves the mapping for good: the file is cut
//     back to where its data ends and the caller writes the record with pwrite, so the
//     append that meets the full disk is the one that reports it, as without a mapping.
// (2) While space is reserved, the file is its records, one end mark and a tail of zero
//     bytes (the reserved tail). dbf_data_end reads such a file as ending at the mark, so
//     a file left by a killed program opens with every record it committed; a record whose
//     copy a kill cut short lies after the mark, which it had not yet replaced.
// (3) dbf_map_end cuts the reserved tail: after it the file ends at its end mark and holds
//     the bytes positioned writes would have left. Dbf_close calls it before the header is
//     written, and a second work area on the same file calls it for the first before it
//     reads the file's size; an area shared with another never maps.
// (4) The window is at most one reservation step, a large page and a record long, so the
//     memory an export holds stays flat however many rows it writes.
//
// What a mapped append costs is mostly the kernel's: each page of the window is found or
// made in the page cache at the first copy into it, and every page has to reach the disk
// before the export's closing fsync returns. In small pages a wide table's export took a
// fault per 4 KB, as dear as a write per row, and the fsync waited for the whole file at
// the end. So once the steps are large (a table past a few megabytes):
// (5) Reservations end on large-page boundaries and the window asks for large pages:
//     where the kernel can, it fills the page cache under the window 2 MB at a time.
//     Where it cannot, the appends work as they did, in small pages.
// (6) The file is written out behind the window as it grows: each new window starts the
//     writing of everything before it, and waits for what the window before started, so
//     the disk works while the records are made and the closing fsync finds little left.
//     Pages that are on the disk are let go from the page cache (the first large page,
//     which holds the header, excepted), so an export of any size holds a few windows of
//     the cache, and the pages it lets go are the ones the next windows take.
//     A failure the kernel reports for that writing fails the append that meets it, with
//     the kernel's reason, like a failed write.

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "dbf/dbf.h"
#include "dbf/dbf_internal.h"

// The first step is small, so that a table of a few records reserves little; each step
// doubles the last up to the largest, which bounds the window and the memory it holds.
static const off_t kFirstStep = 64 * 1024;
static const off_t kLargestStep = 4 * 1024 * 1024;

// The large page the page cache may hold a file in; steps this large end on its
// boundaries, so that the window's pages can be whole large pages.
static const off_t kLargePage = 2 * 1024 * 1024;

static off_t page_size(void) {
    static off_t page = 0;
    if (page == 0) {
        long got = sysconf(_SC_PAGESIZE);
        page = got > 0 ? (off_t)got : 4096;
    }
    return page;
}

static void unmap_window(DB* db) {
    if (db->map != nullptr) munmap(db->map, (size_t)db->map_len);
    db->map = nullptr;
    db->map_at = 0;
    db->map_len = 0;
}

// Gives up mapping for this area: the window goes and the file is cut back to data_end.
// Returns 0, or the errno of a failed cut (the file then keeps its reserved tail).
static int leave_mapping(DB* db, int fd, off_t data_end) {
    unmap_window(db);
    db->no_map = 1;
    int err = 0;
    if (db->reserved != 0 && ftruncate(fd, data_end) != 0) err = errno;
    db->reserved = 0;
    return err;
}

// Reserves space from `from` to `to`. Returns whether the space is had; a reservation that
// fails is reported by the append that then writes its record (see (1)).
static bool reserve(int fd, off_t from, off_t to) {
    int rc;
    do rc = fallocate(fd, 0, from, to - from);
    while (rc != 0 && errno == EINTR);
    return rc == 0;
}

// Writes the file out behind a window that starts at `start` (see (6)): waits for the
// writing started last time and lets those pages go, then starts the writing of what lies
// before the window's large page. Returns 0, or the errno of writing the kernel reports.
static int write_behind(DB* db, int fd, off_t start) {
#ifdef SYNC_FILE_RANGE_WRITE
    if (db->flushed_to > db->dropped_to) {
        off_t from = db->dropped_to;
        if (sync_file_range(fd, from, db->flushed_to - from,
                            SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER) != 0)
            return errno;
        if (from < kLargePage) from = kLargePage;
        if (db->flushed_to > from) (void)posix_fadvise(fd, from, db->flushed_to - from, POSIX_FADV_DONTNEED);
        db->dropped_to = db->flushed_to;
    }
    off_t settled = start / kLargePage * kLargePage;  // no append writes before it again
    if (settled > db->flushed_to) {
        if (sync_file_range(fd, db->flushed_to, settled - db->flushed_to, SYNC_FILE_RANGE_WRITE) != 0) return errno;
        db->flushed_to = settled;
    }
#else
    (void)db, (void)fd, (void)start;
#endif
    return 0;
}

// Reserves space up to past `need` and maps the window from the page that holds `at` to
// the end of the reservation. The file's size before is old_size (no reservation yet) or
// db->reserved. Returns 1; 0 when the space or the mapping could not be had; -errno when
// the kernel reported a failed writing of the file behind the window.
static int grow(DB* db, int fd, off_t at, off_t need, off_t old_size) {
    off_t from = db->reserved != 0 ? db->reserved : old_size;
    off_t step = db->reserve_step == 0 ? kFirstStep : db->reserve_step * 2;
    if (step > kLargestStep) step = kLargestStep;
    bool large = step >= kLargePage;
    off_t page = page_size();
    off_t round = large ? kLargePage : page;
    off_t to = (need + step + round - 1) / round * round;
    if (to > INT32_MAX) to = INT32_MAX;  // Dbf_end is a 32-bit position
    if (to < need || to <= from) return 0;
    if (!reserve(fd, from, to)) return 0;
    db->reserved = to;
    db->reserve_step = step;

    unmap_window(db);
    off_t start = at / page * page;
    if (large) {
        int err = write_behind(db, fd, start);
        if (err != 0) return -err;
    }
    void* window = mmap(nullptr, (size_t)(to - start), PROT_READ | PROT_WRITE, MAP_SHARED, fd, start);
    if (window == MAP_FAILED) return 0;
    db->map = (char*)window;
    db->map_at = start;
    db->map_len = to - start;
    // Only advice: a kernel without large pages for files refuses it, and the window then
    // works in small ones.
#ifdef MADV_HUGEPAGE
    if (large) (void)madvise(window, (size_t)(to - start), MADV_HUGEPAGE);
#endif
    return 1;
}

// Copies record and end mark in the order that keeps the file readable wherever a kill
// stops it (see mark_before_tail in record.cpp): the record's bytes after its first over
// the tail, then the new end mark, and last the record's first byte over the old mark.
// The fences keep the compiler from moving the stores across each other; the processor
// makes a store of this thread visible in the page before a later one.
static void copy_in_order(char* to, const char* bytes, size_t n) {
    std::memcpy(to + 1, bytes + 1, n - 2);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    to[n - 1] = bytes[n - 1];
    std::atomic_signal_fence(std::memory_order_seq_cst);
    to[0] = bytes[0];
}

int dbf_map_append(DB* db, int fd, const char* bytes, size_t n, off_t at, off_t old_size) {
    if (db->no_map || db->shared) return 0;
    // A file without an end mark takes its first record by a write: with a tail after it,
    // a kill before the record is whole would leave no mark to find the data's end by.
    if (old_size <= at && db->reserved == 0) return 0;
    off_t need = at + (off_t)n;
    if (db->map == nullptr || at < db->map_at || need > db->map_at + db->map_len) {
        int grown = grow(db, fd, at, need, old_size);
        if (grown <= 0) {
            leave_mapping(db, fd, old_size);
            return grown;
        }
    }
    copy_in_order(db->map + (at - db->map_at), bytes, n);
    return 1;
}

int dbf_map_end(DB* db, int fd, off_t data_end) {
    if (db->map == nullptr && db->reserved == 0) return 0;
    int err = leave_mapping(db, fd, data_end);
    db->no_map = 0;  // the area may map again when it appends again alone
    return err;
}
