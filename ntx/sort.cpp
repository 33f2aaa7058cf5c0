// External sort of index items for the index build.
//
// An item is the key (keylen bytes) followed by the record number (32-bit, little-endian);
// items come before one another by their key bytes as unsigned bytes, then by record
// number. Items collect in the first half of buf; a full half is sorted in place and
// filed: kept there when everything fits one half (memory mode, which then needs no second
// half), otherwise copied into the second half and merged into the sort file (file mode).
// The mode is fixed by Sort_init. Either way reading back walks the first half in slot order.
//
// The sort file is this sort's own: created exclusively beside the build, in Sort_folder
// (the index's folder), under a name no other file has ("tmp", a number, ".srt"), and only
// that file is removed at the end. Two builds in one folder never share a file. The build
// holds a lock on its file while it uses it; a build in file mode first removes the sort
// files of builds that were killed (named tmp<pid>-<n>.srt, their process gone, their lock
// free), so a kill leaves no file behind for long. No other file is truncated or deleted.
//
// A full half is put in item order in place by the in-memory ordering (run_order.h), which
// this file calls once per run and whose item order the merge shares.
//
// What file mode keeps true after every sort_flush:
//   (1) the sort file holds every item added so far, in item order, as blocks of exactly cap
//       items; block d starts at byte d * cap * S. Only the block of the final flush may
//       be shorter.
//   (2) blocks holds one descriptor per block, in file order, with copies of the block's
//       first and last item; a block whose last item comes before the run is never read.
// A flush merges its sorted run into the file in one sequential pass: blocks before the
// first concerned one are skipped on their descriptors, every later block is read once,
// merged with the run, and rewritten in place with its cap smallest items, the cap
// largest going on as the run; what is left is appended as a new block. This leaves
// exactly the file an item-by-item insertion would, without shifting blocks item by item.
//
// Runs mode (Sort_runs, which the build sets) is file mode without the merge at every
// flush, whose cost grows with the square of the number of runs: each full buffer is
// written, sorted, after the runs before it, and reading back merges the runs, so every
// item is written once and read once. What it keeps true after every sort_flush:
//   (3) the sort file holds the runs one after another, each in item order, and runs
//       holds one record per run with where it starts and how many items it holds.

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "ntx/ntx.h"
#include "ntx/page.h"
#include "ntx/run_order.h"
#include "toolkit/platform.h"
#include "toolkit/toolkit.h"
#include "toolkit/whole_io.h"

// 40 MiB: a build in file mode holds two halves, under 100 MB with what else it keeps, at any
// table size; the build sorts keys that fit the whole of that in memory in one buffer of
// their own size instead (reindex.cpp). Merging runs of this length through the file costs
// little more than sorting everything in memory: a few runs each pass over the file.
long Sort_budget = 40L << 20;
int Sort_runs = 0;
const char* Sort_folder = nullptr;

// Items the buffer holds per half. In memory mode only total items are ever added, so the
// halves are sized to total rather than to the budget; cap keeps its meaning for the mode.
static int32_t half_items(const Sort_ctl* ctl) {
    if (ctl->cap < ctl->total) return ctl->cap;
    return ctl->total > 0 ? ctl->total : 1;
}

static inline int item_size(const Sort_ctl* ctl) { return ctl->keylen + 4; }
static inline int file_mode(const Sort_ctl* ctl) { return ctl->cap < ctl->total; }
// Memory mode sorts its one run in place and reads it back from there: it has no second half.
// Runs mode merges while reading back and needs no second half either.
static inline size_t halves(const Sort_ctl* ctl) { return file_mode(ctl) && !ctl->runs_mode ? 2 : 1; }
static inline unsigned char* second_half(const Sort_ctl* ctl) {
    return ctl->buf + static_cast<size_t>(half_items(ctl)) * item_size(ctl);
}

// Takes (take 1) or tests (take 0: taken and let go at once) the write lock of the whole
// file at fd: a lock of the open file description, which every other process's test sees,
// held until the handle is closed. 0 when the lock was had; -1 when another holds it or the
// file system keeps no locks.
static int sort_file_lock(int fd) { return os_try_lock(fd, 1) == 0 ? 0 : -1; }

// Removes from folder (null or empty: the current one) the sort files other builds left
// when they were killed: a name of the form tmp<pid>-<n>.srt whose process is gone and
// whose lock nobody holds. A build holds its file's lock from the moment it makes it, so a
// file in use is never taken; one whose lock cannot be tested at all is left alone.
static int remove_if_orphan(const char* name, void* arg) {
    const char* folder = static_cast<const char*>(arg);
    int pid = 0, end = 0;
    unsigned serial = 0;
    if (std::sscanf(name, "tmp%d-%u.srt%n", &pid, &serial, &end) != 2 || end == 0 || name[end] != '\0' || pid <= 0 ||
        pid == os_process_id())
        return 0;
    if (!os_process_gone(pid)) return 0;  // its owner may still run
    char path[4200];
    const int n = std::snprintf(path, sizeof path, "%s%s%s", folder ? folder : "", folder ? "/" : "", name);
    if (n < 0 || static_cast<size_t>(n) >= sizeof path) return 0;
    const int fd = os_open(path, OS_READ | OS_WRITE | OS_NO_LINK);
    if (fd < 0) return 0;
    if (sort_file_lock(fd) == 0) (void)os_remove(path);
    os_close(fd);
    return 0;
}

static void remove_orphan_sort_files(const char* folder) {
    const bool here = folder == nullptr || folder[0] == '\0';
    (void)os_each_name(here ? "." : folder, remove_if_orphan, const_cast<char*>(here ? nullptr : folder));
}

// Creates a sort file that did not exist, named into ctl->path, and holds its lock; the
// handle, or -1 (path left empty). The name carries the process and a counter, so the first
// try nearly always takes; a name some other file holds is passed over, never opened.
static int create_sort_file(Sort_ctl* ctl) {
    static unsigned serial;
    for (int tries = 0; tries < 1000; ++tries) {
        const bool here = Sort_folder == nullptr || Sort_folder[0] == '\0';
        // A folder that ends in its separator ("/", "C:\", a drive's "C:") takes the name as it is.
        const bool joined = here || os_last_name(Sort_folder)[0] == '\0';
        const int n = std::snprintf(ctl->path, sizeof ctl->path, "%s%stmp%d-%u.srt", here ? "" : Sort_folder,
                                    joined ? "" : "/", os_process_id(), serial++);
        if (n < 0 || static_cast<size_t>(n) >= sizeof ctl->path) break;
        int fd = os_open(ctl->path, OS_READ | OS_WRITE | OS_CREATE | OS_EXCLUSIVE);
        if (fd >= 0) {
            // In use from now on: a later build's sweep tests this lock.
            if (sort_file_lock(fd) != 0) {
                // A file system without locks: the file is still this build's own.
            }
            return fd;
        }
        if (errno != EEXIST) break;
    }
    ctl->path[0] = '\0';
    return -1;
}

int Sort_init(Sort_ctl** ctl, int total, int keylen) {
    Sort_ctl* c = static_cast<Sort_ctl*>(mem_calloc(sizeof(Sort_ctl)));
    *ctl = c;
    // The descriptors' item copies are dynamic strings, whose length is a 16-bit count.
    if (c == nullptr || keylen < 0 || keylen + 4 > SHRT_MAX || total < 0) {
        SysError("Sort_init:", 8);
        return -1;
    }
    c->keylen = static_cast<int16_t>(keylen);
    c->total = total;
    c->runs_mode = Sort_runs != 0 ? 1 : 0;
    c->last_run = -1;
    const long s = keylen + 4;
    long cap = Sort_budget / s;
    if (cap > INT32_MAX / 2) cap = INT32_MAX / 2;
    c->cap = static_cast<int32_t>(cap);
    for (;;) {
        c->buf = static_cast<unsigned char*>(mem_alloc(halves(c) * static_cast<size_t>(half_items(c)) * s));
        if (c->buf == nullptr) c->cap /= 2;
        if (c->cap < 10) {
            SysError("Sort_init:", 8);
            return -1;
        }
        if (c->buf != nullptr) break;
    }
    if (run_order_prepare(c, half_items(c), halves(c) * static_cast<size_t>(half_items(c)) * s) != 0) return -1;
    if (!file_mode(c)) return 0;

    if (STRSIM(&c->scratch, static_cast<short>(s), '\0') == nullptr) return -1;
    remove_orphan_sort_files(Sort_folder);
    int fd = create_sort_file(c);
    if (fd < 0) {
        SysError("Sort_init: Ошибка создания файла !", 7);
        return -1;
    }
    c->fd = fd;
    return 0;
}

int Sort_add(Sort_ctl* ctl, const char* key, int32_t recno) {
    // A caller adding more than it announced must not write past a buffer sized for total.
    if (ctl->cur >= half_items(ctl)) return 0;
    unsigned char* slot = ctl->buf + static_cast<size_t>(ctl->cur) * item_size(ctl);
    std::memcpy(slot, key, static_cast<size_t>(ctl->keylen));
    put_le32(slot + ctl->keylen, recno);
    if (ctl->cur + 1 < ctl->cap) {
        ++ctl->cur;
        return 0;
    }
    return sort_flush(ctl);
}

int sort_cmp(const Sort_ctl* ctl, const unsigned char* a, const unsigned char* b) {
    return items_gt(a, b, ctl->keylen) ? 1 : -1;
}

// Exchanges run items i and j (second half) through the spare item.
void sort_xchg(Sort_ctl* ctl, int i, int j) {
    const size_t s = static_cast<size_t>(item_size(ctl));
    unsigned char* run = second_half(ctl);
    unsigned char* a = run + static_cast<size_t>(i) * s;
    unsigned char* b = run + static_cast<size_t>(j) * s;
    if (ctl->scratch == nullptr) {
        for (size_t k = 0; k < s; ++k) {
            unsigned char t = a[k];
            a[k] = b[k];
            b[k] = t;
        }
        return;
    }
    std::memcpy(ctl->scratch, a, s);
    std::memcpy(a, b, s);
    std::memcpy(b, ctl->scratch, s);
}

// Sorts slots 0..cur of the first half into item order, in place; file mode then copies
// the run into the second half for the merge.
static void sort_run(Sort_ctl* ctl, int into_first) {
    run_order_sort(ctl);
    if (!into_first) {
        const size_t s = static_cast<size_t>(item_size(ctl));
        std::memcpy(second_half(ctl), ctl->buf, static_cast<size_t>(ctl->cur + 1) * s);
    }
}

// Writes n bytes at p to the sort file at offset at. The first failure is reported with the
// system's reason and kept in write_err; from then on nothing more is written, so a sort
// that ran out of room reports once however many blocks were still to go. 0, or -1.
static int sort_write(Sort_ctl* ctl, const void* p, size_t n, off_t at) {
    return write_whole_reported(ctl->fd, p, n, at, &ctl->write_err,
                                "sort_flush - Ошибка записи во временный файл сортировки...");
}

// Reads n bytes of the sort file at offset at (at_position: where the handle is) into p.
// Every byte asked for was written before, so fewer is a failure of the file: reported
// once with the system's reason and kept in write_err, as a failed write is. 0, or -1.
static int sort_read(Sort_ctl* ctl, void* p, size_t n, off_t at) {
    if (ctl->write_err != 0) return -1;
    errno = 0;
    if (read_whole(ctl->fd, p, n, at) == n) return 0;
    ctl->write_err = errno != 0 ? errno : EIO;
    SysError_with_reason("sort_flush - Ошибка чтения временного файла сортировки...", 3, ctl->write_err);
    return -1;
}

// ---- Runs mode: sorted runs, merged while reading back ---------------------------------------
// The file holds the runs one after another, each in item order; run k starts where run
// k - 1 ends. Reading back splits the buffer into one window per run and gives, item by
// item, the first of the runs' current items (a heap of runs keyed by their current
// item); a window read out is refilled from its run. Every item is written once and read
// once.

struct Sort_run {
    int64_t start;     // first item of the run in the file, in items
    int64_t count;     // items in the run
    int64_t read;      // items of the run read into its window so far
    unsigned char* window;
    int32_t have;      // items in the window
    int32_t at;        // the window's current item
};

// Writes the sorted run in the first half (r items) after the runs before it. 0, or 1 after
// a report (a failed write, or no memory for the run's record).
static int sort_runs_write(Sort_ctl* ctl, int r) {
    const size_t s = static_cast<size_t>(item_size(ctl));
    const int64_t start = ctl->nruns > 0 ? ctl->runs[ctl->nruns - 1].start + ctl->runs[ctl->nruns - 1].count : 0;
    Sort_run* grown = static_cast<Sort_run*>(mem_realloc(ctl->runs, sizeof(Sort_run) * static_cast<size_t>(ctl->nruns + 1)));
    if (grown == nullptr) {
        SysError("Ошибка sort_flush... ", 1);
        ctl->write_err = ENOMEM;
        return 1;
    }
    ctl->runs = grown;
    Sort_run& run = ctl->runs[ctl->nruns++];
    std::memset(&run, 0, sizeof run);
    run.start = start;
    run.count = r;
    return sort_write(ctl, ctl->buf, static_cast<size_t>(r) * s, static_cast<off_t>(start) * static_cast<off_t>(s)) != 0;
}

static inline const unsigned char* run_item(const Sort_ctl* ctl, const Sort_run& run) {
    return run.window + static_cast<size_t>(run.at) * static_cast<size_t>(item_size(ctl));
}

// Reads the next window of run k. 0, or -1 at its end or after a reported failure.
static int run_fill(Sort_ctl* ctl, int k, int32_t window_items) {
    Sort_run& run = ctl->runs[k];
    const int64_t left = run.count - run.read;
    if (left <= 0) return -1;
    const int32_t n = static_cast<int32_t>(left < window_items ? left : window_items);
    const size_t s = static_cast<size_t>(item_size(ctl));
    if (sort_read(ctl, run.window, static_cast<size_t>(n) * s, static_cast<off_t>(run.start + run.read) * static_cast<off_t>(s)) != 0)
        return -1;
    run.read += n;
    run.have = n;
    run.at = 0;
    return 0;
}

static inline bool heap_before(const Sort_ctl* ctl, int a, int b) {
    return items_gt(run_item(ctl, ctl->runs[b]), run_item(ctl, ctl->runs[a]), ctl->keylen) != 0;
}

// Moves the heap's entry at i down to its place.
static void heap_down(Sort_ctl* ctl, int i) {
    for (;;) {
        int first = i;
        const int l = 2 * i + 1, r = 2 * i + 2;
        if (l < ctl->heap_size && heap_before(ctl, ctl->heap[l], ctl->heap[first])) first = l;
        if (r < ctl->heap_size && heap_before(ctl, ctl->heap[r], ctl->heap[first])) first = r;
        if (first == i) return;
        const int t = ctl->heap[i];
        ctl->heap[i] = ctl->heap[first];
        ctl->heap[first] = t;
        i = first;
    }
}

// Items of a run's window: the buffer shared out among the runs.
static int32_t window_items(const Sort_ctl* ctl) {
    const int32_t w = ctl->cap / (ctl->nruns > 0 ? ctl->nruns : 1);
    return w > 0 ? w : 1;
}

// Prepares the merge: a window per run, read, and the heap of runs. 0, or -1 after a
// reported failure (or with nothing to read).
static int sort_runs_rewind(Sort_ctl* ctl) {
    if (ctl->write_err != 0 || ctl->nruns == 0) return -1;
    const int32_t w = window_items(ctl);
    const size_t s = static_cast<size_t>(item_size(ctl));
    // More runs than the buffer has items (past cap * cap items in all): windows of one
    // item each, in room of their own.
    unsigned char* room = ctl->buf;
    if (static_cast<int64_t>(w) * ctl->nruns > ctl->cap) {
        mem_free(ctl->merge_room);
        ctl->merge_room = static_cast<unsigned char*>(mem_alloc(static_cast<size_t>(ctl->nruns) * s));
        if (ctl->merge_room == nullptr) {
            SysError("Sort_rewind:", 8);
            return -1;
        }
        room = ctl->merge_room;
    }
    mem_free(ctl->heap);
    ctl->heap = static_cast<int*>(mem_alloc(sizeof(int) * static_cast<size_t>(ctl->nruns)));
    if (ctl->heap == nullptr) {
        SysError("Sort_rewind:", 8);
        return -1;
    }
    ctl->heap_size = 0;
    ctl->last_run = -1;
    for (int k = 0; k < ctl->nruns; ++k) {
        Sort_run& run = ctl->runs[k];
        run.window = room + static_cast<size_t>(k) * static_cast<size_t>(w) * s;
        run.read = 0;
        if (run_fill(ctl, k, w) == 0) ctl->heap[ctl->heap_size++] = k;
        else if (ctl->write_err != 0) return -1;
    }
    for (int i = ctl->heap_size / 2 - 1; i >= 0; --i) heap_down(ctl, i);
    return ctl->heap_size > 0 ? 0 : -1;
}

// The next item in item order, or null when every run is read out (or a read failed,
// reported). The item stays where it is until the next call.
static unsigned char* sort_runs_next(Sort_ctl* ctl) {
    if (ctl->last_run >= 0 && ctl->heap_size > 0) {
        // The run on top gave the last item: step it on, refilling its window when read out.
        Sort_run& run = ctl->runs[ctl->heap[0]];
        if (++run.at >= run.have && run_fill(ctl, ctl->heap[0], window_items(ctl)) != 0) {
            if (ctl->write_err != 0) return nullptr;
            ctl->heap[0] = ctl->heap[--ctl->heap_size];
        }
        if (ctl->heap_size > 0) heap_down(ctl, 0);
    }
    if (ctl->heap_size == 0) return nullptr;
    ctl->last_run = ctl->heap[0];
    return const_cast<unsigned char*>(run_item(ctl, ctl->runs[ctl->heap[0]]));
}

static void sort_runs_free(Sort_ctl* ctl) {
    mem_free(ctl->runs);
    mem_free(ctl->heap);
    mem_free(ctl->merge_room);
    ctl->merge_room = nullptr;
    ctl->runs = nullptr;
    ctl->heap = nullptr;
    ctl->nruns = 0;
    ctl->heap_size = 0;
}

// Staging for the items a merge writes back into a block: writes of a few hundred KB
// rather than one per item.
static unsigned char stage[256 * 1024];

// Merges the run R (r items, sorted) into block d, which is read into the first half B.
// The cap smallest of B and R are written back as block d and its descriptor renewed;
// the r largest become the run, still sorted, in R.
static void merge_block(Sort_ctl* ctl, Blk_desc* desc, long d, unsigned char* run, int r) {
    const size_t s = static_cast<size_t>(item_size(ctl));
    const int cap = ctl->cap;
    const int keylen = ctl->keylen;
    unsigned char* block = ctl->buf;
    const off_t start = static_cast<off_t>(d) * cap * static_cast<off_t>(s);
    // Every block merged into is whole: only the last run filed may be short, and no run
    // follows it.
    if (sort_read(ctl, block, static_cast<size_t>(cap) * s, start) != 0) return;

    const size_t stage_items = sizeof stage / s;
    size_t staged = 0;
    off_t at = start;
    int i = 0, j = 0;
    for (int emitted = 0; emitted < cap; ++emitted) {
        const unsigned char* from;
        if (j < r && (i >= cap || items_gt(block + static_cast<size_t>(i) * s, run + static_cast<size_t>(j) * s, keylen)))
            from = run + static_cast<size_t>(j++) * s;
        else
            from = block + static_cast<size_t>(i++) * s;
        std::memcpy(stage + staged * s, from, s);
        if (emitted == 0) std::memcpy(desc->first, from, s);
        if (emitted == cap - 1) std::memcpy(desc->last, from, s);
        if (++staged == stage_items) {
            sort_write(ctl, stage, staged * s, at);
            at += static_cast<off_t>(staged * s);
            staged = 0;
        }
    }
    if (staged > 0) sort_write(ctl, stage, staged * s, at);

    // What is left: B[i..cap-1], as many items as the j run items taken, and R[j..r-1].
    // Merging them forward into R[0..] never overtakes the run item being read.
    int k = 0;
    while (i < cap && j < r) {
        const unsigned char* b = block + static_cast<size_t>(i) * s;
        const unsigned char* x = run + static_cast<size_t>(j) * s;
        if (items_gt(b, x, keylen)) {
            std::memcpy(run + static_cast<size_t>(k) * s, x, s);
            ++j;
        } else {
            std::memcpy(run + static_cast<size_t>(k) * s, b, s);
            ++i;
        }
        ++k;
    }
    if (i < cap) std::memcpy(run + static_cast<size_t>(k) * s, block + static_cast<size_t>(i) * s, static_cast<size_t>(cap - i) * s);
}

int sort_flush(Sort_ctl* ctl) {
    const size_t s = static_cast<size_t>(item_size(ctl));
    const int r = ctl->cur + 1;
    if (ctl->write_err != 0) {
        ctl->cur = 0;
        return 1;
    }
    if (!file_mode(ctl)) {
        sort_run(ctl, 1);  // kept in the first half, where reading back finds it
        ctl->cur = 0;
        return 0;
    }
    if (ctl->runs_mode) {
        sort_run(ctl, 1);
        const int result = sort_runs_write(ctl, r);
        ctl->cur = 0;
        return result;
    }
    sort_run(ctl, 0);
    unsigned char* run = second_half(ctl);

    long d = 0;
    Blk_desc* tail = nullptr;
    for (Blk_desc* desc = ctl->blocks; desc != nullptr && ctl->write_err == 0; desc = desc->next, ++d) {
        tail = desc;
        // Once one block is concerned every later one is: the file is sorted.
        if (sort_cmp(ctl, reinterpret_cast<unsigned char*>(desc->last), run) > 0)
            merge_block(ctl, desc, d, run, r);
    }

    const off_t end = static_cast<off_t>(d) * ctl->cap * static_cast<off_t>(s);
    if (sort_write(ctl, run, static_cast<size_t>(r) * s, end) != 0) {
        ctl->cur = 0;
        return 1;
    }
    int result = 0;
    Blk_desc* desc = static_cast<Blk_desc*>(mem_calloc(sizeof(Blk_desc)));
    if (desc == nullptr) {
        result = 1;
    } else if (STRSIM(&desc->first, static_cast<short>(s), '\0') == nullptr ||
               STRSIM(&desc->last, static_cast<short>(s), '\0') == nullptr) {
        STRFREE(&desc->first);
        mem_free(desc);
        result = 1;
    } else {
        std::memcpy(desc->first, run, s);
        std::memcpy(desc->last, run + static_cast<size_t>(r - 1) * s, s);
        if (tail == nullptr)
            ctl->blocks = desc;
        else
            tail->next = desc;
    }
    if (result == 1) SysError("Ошибка sort_flush... ", 1);
    ctl->cur = 0;
    return result;
}

// Reads the next buffer of sorted items from the sort file: as many as a half holds, or the
// rest of the file. The items read, 0 at the end or after a reported failure.
static int read_back(Sort_ctl* ctl) {
    const off_t s = item_size(ctl);
    const off_t at = os_position(ctl->fd);
    off_t size = 0;
    const off_t left = at < 0 || os_size(ctl->fd, &size) != 0 ? 0 : (size - at) / s;
    const int n = static_cast<int>(left < ctl->cap ? (left > 0 ? left : 0) : ctl->cap);
    if (n == 0 || sort_read(ctl, ctl->buf, static_cast<size_t>(n) * static_cast<size_t>(s), at_position) != 0) return 0;
    return n;
}

int Sort_rewind(Sort_ctl* ctl) {
    ctl->cur = 0;
    ctl->at_end = 0;
    if (file_mode(ctl) && ctl->runs_mode) {
        if (sort_runs_rewind(ctl) != 0) ctl->at_end = 1;
        return 0;
    }
    if (file_mode(ctl)) {
        (void)os_set_position(ctl->fd, 0);
        ctl->avail = read_back(ctl);
    } else {
        ctl->avail = ctl->total;
    }
    if (ctl->avail <= 0) ctl->at_end = 1;
    return 0;
}

int Sort_next(Sort_ctl* ctl) {
    if (file_mode(ctl) && ctl->runs_mode) {
        if (!ctl->at_end) {
            ctl->item = sort_runs_next(ctl);
            if (ctl->item == nullptr) ctl->at_end = 1;
        }
        return 0;
    }
    if (ctl->cur + 1 > ctl->avail) {
        ctl->avail = file_mode(ctl) ? read_back(ctl) : 0;
        if (ctl->avail <= 0) ctl->at_end = 1;
        ctl->cur = 0;
    }
    if (!ctl->at_end) ctl->item = ctl->buf + static_cast<size_t>(ctl->cur) * item_size(ctl);
    ++ctl->cur;
    return 0;
}

int Sort_end(Sort_ctl** ctl) {
    Sort_ctl* c = *ctl;
    if (c != nullptr) {
        if (c->fd != 0) os_close(c->fd);
        if (c->path[0] != '\0') (void)os_remove(c->path);  // only the file this sort created
        mem_free(c->buf);
        STRFREE(&c->scratch);
        A_FREE(&c->perm);
        for (Blk_desc* d = c->blocks; d != nullptr;) {
            Blk_desc* next = d->next;
            STRFREE(&d->first);
            STRFREE(&d->last);
            mem_free(d);
            d = next;
        }
        sort_runs_free(c);
        mem_free(c);
        *ctl = nullptr;
        run_order_release();
    }
    return 0;
}
