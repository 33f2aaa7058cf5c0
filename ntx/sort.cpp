// External sort of index items for the index build.
//
// An item is the key (keylen bytes) followed by the record number (32-bit, little-endian);
// items come before one another by their key bytes as unsigned bytes, then by record
// number. Items collect in the first half of buf; a full half is sorted through the
// permutation array (the sort moves small entries carrying the first key bytes, never the
// items) and filed: kept in memory when everything fits one half (memory mode, which
// reads back through perm and so has no second half), otherwise gathered into the second
// half and merged into "tmp.srt" (file mode). The mode is fixed by Sort_init.
//
// What file mode keeps true after every sort_flush:
//   (1) "tmp.srt" holds every item added so far, in item order, as blocks of exactly cap
//       items; block d starts at byte d * cap * S. Only the block of the final flush may
//       be shorter.
//   (2) blocks holds one descriptor per block, in file order, with copies of the block's
//       first and last item; a block whose last item comes before the run is never read.
// A flush merges its sorted run into the file in one sequential pass: blocks before the
// first concerned one are skipped on their descriptors, every later block is read once,
// merged with the run, and rewritten in place with its cap smallest items, the cap
// largest going on as the run; what is left is appended as a new block. This leaves
// exactly the file an item-by-item insertion would, without shifting blocks item by item.

#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ntx/ntx.h"
#include "ntx/page.h"
#include "toolkit/toolkit.h"

// 256 MiB: four million items of keys up to 60 bytes stay in memory mode, and a build of
// that size spends a few hundred MB at most, which the machines this runs on have to spare.
// File mode, for larger tables, holds two halves of this size.
long Sort_budget = 256L << 20;

static const char tmp_name[] = "tmp.srt";

// The in-memory sort's view of the buffer, set by sort_qsort for sort_gt and sort_swap.
static const unsigned char* qs_items;
static int qs_keylen;
static int qs_size;
static int32_t* qs_perm;

// What the in-memory sort moves: the first 12 key bytes as two big-endian numbers (zero
// beyond the key), and the item's slot. One per slot, made by Sort_init, freed by Sort_end.
struct Sort_entry {
    uint64_t high;
    uint32_t low;
    int32_t slot;
};
static Sort_entry* qs_entries;

static inline Sort_entry make_entry(const unsigned char* item, int slot, int keylen) {
    unsigned char head[12] = {0};
    std::memcpy(head, item, static_cast<size_t>(keylen < 12 ? keylen : 12));
    uint64_t high = 0;
    for (int i = 0; i < 8; ++i) high = (high << 8) | head[i];
    uint32_t low = (static_cast<uint32_t>(head[8]) << 24) | (static_cast<uint32_t>(head[9]) << 16) |
                   (static_cast<uint32_t>(head[10]) << 8) | head[11];
    return {high, low, slot};
}

// Items the buffer holds per half. In memory mode only total items are ever added, so the
// halves are sized to total rather than to the budget; cap keeps its meaning for the mode.
static int32_t half_items(const Sort_ctl* ctl) {
    if (ctl->cap < ctl->total) return ctl->cap;
    return ctl->total > 0 ? ctl->total : 1;
}

static inline int item_size(const Sort_ctl* ctl) { return ctl->keylen + 4; }
static inline int file_mode(const Sort_ctl* ctl) { return ctl->cap < ctl->total; }
// Memory mode reads the one sorted run back through perm and needs no second half to gather
// it into: the buffer is half the size, and the gather and the copy back are saved.
static inline size_t halves(const Sort_ctl* ctl) { return file_mode(ctl) ? 2 : 1; }

static inline uint64_t big_endian_8(const unsigned char* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return __builtin_bswap64(v);
}

static inline int items_gt(const unsigned char* x, const unsigned char* y, int keylen) {
    // Most items differ in their first 8 bytes: one integer compare settles them.
    if (keylen >= 8) {
        uint64_t a = big_endian_8(x), b = big_endian_8(y);
        if (a != b) return a > b;
    }
    int c = std::memcmp(x, y, static_cast<size_t>(keylen));
    if (c != 0) return c > 0;
    return get_i32(x + keylen) > get_i32(y + keylen);
}

// Item order on sort entries: the 12 bytes they carry, then the items themselves.
static inline int entry_gt(const Sort_entry& a, const Sort_entry& b, const unsigned char* items, size_t size,
                           int keylen) {
    if (a.high != b.high) return a.high > b.high;
    if (a.low != b.low) return a.low > b.low;
    const unsigned char* x = items + static_cast<size_t>(a.slot) * size;
    const unsigned char* y = items + static_cast<size_t>(b.slot) * size;
    if (keylen > 12) {
        int c = std::memcmp(x + 12, y + 12, static_cast<size_t>(keylen - 12));
        if (c != 0) return c > 0;
    }
    return get_i32(x + keylen) > get_i32(y + keylen);
}

// The sort and the read-back in memory mode jump all over buffers of tens of megabytes, far
// past what the address cache holds in small pages: large pages for the big buffers save
// most of those misses. Only advice, asked before the memory is first touched; a kernel
// that does not take it changes nothing.
static void want_large_pages(void* p, size_t n) {
    const uintptr_t large = 2UL << 20;
    if (n < 2 * large) return;
    const uintptr_t from = (reinterpret_cast<uintptr_t>(p) + large - 1) & ~(large - 1);
    const uintptr_t to = (reinterpret_cast<uintptr_t>(p) + n) & ~(large - 1);
    if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

// Whole reads and writes: the kernel may move fewer bytes than asked for large counts.
static long read_all(int fd, unsigned char* p, size_t n) {
    size_t done = 0;
    while (done < n) {
        ssize_t got = ::read(fd, p + done, n - done);
        if (got <= 0) break;
        done += static_cast<size_t>(got);
    }
    return static_cast<long>(done);
}

static void pread_all(int fd, unsigned char* p, size_t n, off_t at) {
    size_t done = 0;
    while (done < n) {
        ssize_t got = ::pread(fd, p + done, n - done, at + static_cast<off_t>(done));
        if (got <= 0) break;
        done += static_cast<size_t>(got);
    }
}

static void pwrite_all(int fd, const unsigned char* p, size_t n, off_t at) {
    size_t done = 0;
    while (done < n) {
        ssize_t put = ::pwrite(fd, p + done, n - done, at + static_cast<off_t>(done));
        if (put <= 0) break;
        done += static_cast<size_t>(put);
    }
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
    want_large_pages(c->buf, halves(c) * static_cast<size_t>(half_items(c)) * s);
    if (I_ASIZE(&c->perm, half_items(c)) == nullptr) return -1;
    mem_free(qs_entries);
    qs_entries = static_cast<Sort_entry*>(mem_alloc(sizeof(Sort_entry) * (static_cast<size_t>(half_items(c)) + 1)));
    if (qs_entries == nullptr) {
        SysError("Sort_init:", 8);
        return -1;
    }
    want_large_pages(qs_entries, sizeof(Sort_entry) * (static_cast<size_t>(half_items(c)) + 1));
    if (!file_mode(c)) return 0;

    if (STRSIM(&c->scratch, static_cast<short>(s), '\0') == nullptr) return -1;
    int fd = ::open(tmp_name, O_RDWR | O_CREAT | O_TRUNC, 0666);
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
    put_i32(slot + ctl->keylen, recno);
    if (ctl->cur + 1 < ctl->cap)
        ++ctl->cur;
    else
        sort_flush(ctl);
    return 0;
}

int sort_gt(int a, int b) {
    return items_gt(qs_items + static_cast<size_t>(qs_perm[a]) * qs_size,
                    qs_items + static_cast<size_t>(qs_perm[b]) * qs_size, qs_keylen);
}

void sort_swap(int a, int b) {
    int32_t t = qs_perm[a];
    qs_perm[a] = qs_perm[b];
    qs_perm[b] = t;
}

// Quicksort of e[lo..hi] in item order, with the median of three as pivot and an explicit
// stack; the longer part is stacked and the shorter worked on, so 32 ranges always suffice.
static void entries_qsort(Sort_entry* e, int lo0, int hi0, const unsigned char* items, size_t size, int keylen) {
    auto gt = [&](const Sort_entry& a, const Sort_entry& b) { return entry_gt(a, b, items, size, keylen); };
    auto swap = [&](int a, int b) {
        Sort_entry t = e[a];
        e[a] = e[b];
        e[b] = t;
    };

    int stack_lo[32], stack_hi[32];
    int top = 0;
    stack_lo[0] = lo0;
    stack_hi[0] = hi0;
    top = 1;
    while (top > 0) {
        --top;
        int lo = stack_lo[top], hi = stack_hi[top];
        while (lo < hi) {
            if (hi - lo == 1) {
                if (gt(e[lo], e[hi])) swap(lo, hi);
                break;
            }
            int mid = (lo + hi) / 2;
            if (gt(e[mid], e[hi])) swap(mid, hi);
            if (gt(e[mid], e[lo]))
                swap(lo, mid);
            else if (gt(e[lo], e[hi]))
                swap(lo, hi);
            if (hi - lo == 2) {
                swap(lo, mid);
                break;
            }
            const Sort_entry pivot = e[lo];
            int i = lo + 1;
            while (gt(pivot, e[i])) ++i;
            int j = hi;
            while (gt(e[j], pivot)) --j;
            while (j > i) {
                swap(i, j);
                ++i;
                while (gt(pivot, e[i])) ++i;
                --j;
                while (gt(e[j], pivot)) --j;
            }
            swap(lo, j);
            if (j - lo > hi - j) {
                stack_lo[top] = lo;
                stack_hi[top] = j - 1;
                ++top;
                lo = j + 1;
            } else {
                stack_lo[top] = j + 1;
                stack_hi[top] = hi;
                ++top;
                hi = j - 1;
            }
        }
    }
}

// Carried key byte d (0..11) of an entry.
static inline unsigned entry_byte(const Sort_entry& a, int d) {
    if (d < 8) return static_cast<unsigned>(a.high >> (56 - 8 * d)) & 0xFF;
    return (a.low >> (24 - 8 * (d - 8))) & 0xFF;
}

// Ranges this small go to the quicksort: a byte pass over 256 buckets costs more than it saves.
static const int radix_min = 64;
// Ranges this large are spread by two bytes at once, over 65536 buckets: one pass over
// memory far larger than the caches instead of two, and buckets that fit them after it.
static const int radix_wide_min = 1 << 18;

// Spreads e[lo..hi] in place by digit(entry) into the buckets whose sizes count holds (ndigits
// of them), each entry moved at most once, along the cycles of the permutation; end[b]
// receives the end of bucket b. next is scratch of ndigits ints.
template <typename Digit>
static void entries_spread(Sort_entry* e, int lo, int ndigits, const int* count, int* next, int* end, Digit digit) {
    int at = lo;
    for (int b = 0; b < ndigits; ++b) {
        next[b] = at;
        at += count[b];
        end[b] = at;
    }
    for (int b = 0; b < ndigits; ++b) {
        while (next[b] < end[b]) {
            Sort_entry v = e[next[b]];
            unsigned vb = digit(v);
            while (vb != static_cast<unsigned>(b)) {
                Sort_entry t = e[next[vb]];
                e[next[vb]++] = v;
                v = t;
                vb = digit(v);
            }
            e[next[b]++] = v;
        }
    }
}

// The two-byte pass's tables: too large for the stack. They are in use until the pass has
// sorted its last bucket, so the buckets' own sorts (wide = 0) spread by single bytes.
static int wide_count[65536], wide_next[65536], wide_end[65536];

// Sorts e[lo..hi], whose entries agree in their carried bytes before depth, in item order:
// spreads them over buckets by byte depth (by bytes depth and depth + 1 for large ranges),
// then each bucket by the next bytes. A byte the whole range shares is passed over without
// moving anything. Buckets under radix_min entries, and ranges equal in every carried byte
// (limit = min(12, keylen)), are finished by the quicksort, which alone looks at the items.
static void entries_radix(Sort_entry* e, int lo, int hi, int depth, int limit, int wide, const unsigned char* items,
                          size_t size, int keylen) {
    int count[256];
    for (;;) {
        if (hi - lo + 1 < radix_min || depth >= limit) {
            entries_qsort(e, lo, hi, items, size, keylen);
            return;
        }
        std::memset(count, 0, sizeof count);
        for (int k = lo; k <= hi; ++k) ++count[entry_byte(e[k], depth)];
        if (count[entry_byte(e[lo], depth)] != hi - lo + 1) break;
        ++depth;
    }
    if (wide && hi - lo + 1 >= radix_wide_min && depth + 1 < limit) {
        const int d = depth;
        auto digit = [d](const Sort_entry& a) { return (entry_byte(a, d) << 8) | entry_byte(a, d + 1); };
        std::memset(wide_count, 0, sizeof wide_count);
        for (int k = lo; k <= hi; ++k) ++wide_count[digit(e[k])];
        entries_spread(e, lo, 65536, wide_count, wide_next, wide_end, digit);
        int from = lo;
        for (int b = 0; b < 65536; ++b) {
            const int to = wide_end[b];
            if (to - from > 1) entries_radix(e, from, to - 1, depth + 2, limit, 0, items, size, keylen);
            from = to;
        }
        return;
    }
    int next[256], end[256];
    const int d = depth;
    entries_spread(e, lo, 256, count, next, end, [d](const Sort_entry& a) { return entry_byte(a, d); });
    int from = lo;
    for (int b = 0; b < 256; ++b) {
        if (end[b] - from > 1) entries_radix(e, from, end[b] - 1, depth + 1, limit, wide, items, size, keylen);
        from = end[b];
    }
}

// Sorts perm[1..cur+1] in item order. The sort runs on sort entries, which carry the first
// 12 key bytes with the slot, on memory it walks in order: a byte-wise radix pass on the
// carried bytes down to small buckets, then the quicksort, where nearly every comparison
// is two integer compares; only entries equal in all carried bytes look at their items.
// Items are unique by key and record number, so the order is the item order whatever way
// it is reached. perm is filled from the entries at the end.
void sort_qsort(Sort_ctl* ctl) {
    const int n = ctl->cur + 1;
    int32_t* perm = ctl->perm;
    qs_items = ctl->buf;
    qs_keylen = ctl->keylen;
    qs_size = item_size(ctl);
    qs_perm = perm;

    const unsigned char* items = ctl->buf;
    const size_t size = static_cast<size_t>(qs_size);
    const int keylen = qs_keylen;
    Sort_entry* e = qs_entries;
    for (int k = 0; k < n; ++k) e[k + 1] = make_entry(items + static_cast<size_t>(k) * size, k, keylen);
    if (n > 1) entries_radix(e, 1, n, 0, keylen < 12 ? keylen : 12, 1, items, size, keylen);
    for (int k = 1; k <= n; ++k) perm[k] = e[k].slot;
}

int sort_cmp(const unsigned char* a, const unsigned char* b) {
    return items_gt(a, b, qs_keylen) ? 1 : -1;
}

// Exchanges run items i and j (second half) through the spare item.
void sort_xchg(Sort_ctl* ctl, int i, int j) {
    if (!file_mode(ctl)) return;  // no run to reorder: memory mode has one half
    const size_t s = static_cast<size_t>(item_size(ctl));
    unsigned char* run = ctl->buf + static_cast<size_t>(half_items(ctl)) * s;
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

// Sorts slots 0..cur of the first half and copies them, in order, into the second half.
static void sort_run(Sort_ctl* ctl) {
    sort_qsort(ctl);
    const size_t s = static_cast<size_t>(item_size(ctl));
    unsigned char* run = ctl->buf + static_cast<size_t>(half_items(ctl)) * s;
    const int n = ctl->cur + 1;
    const int32_t* perm = ctl->perm;
    // The reads go all over the buffer: ask for each item a little before it is copied.
    const int ahead = 16;
    for (int k = 0; k < n; ++k) {
        if (k + ahead < n) __builtin_prefetch(ctl->buf + static_cast<size_t>(perm[k + 1 + ahead]) * s);
        std::memcpy(run + static_cast<size_t>(k) * s, ctl->buf + static_cast<size_t>(perm[k + 1]) * s, s);
    }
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
    pread_all(ctl->fd, block, static_cast<size_t>(cap) * s, start);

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
            pwrite_all(ctl->fd, stage, staged * s, at);
            at += static_cast<off_t>(staged * s);
            staged = 0;
        }
    }
    if (staged > 0) pwrite_all(ctl->fd, stage, staged * s, at);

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
    if (!file_mode(ctl)) {
        sort_qsort(ctl);  // Sort_next delivers in perm order
        ctl->cur = 0;
        return 0;
    }
    sort_run(ctl);
    unsigned char* run = ctl->buf + static_cast<size_t>(half_items(ctl)) * s;

    long d = 0;
    Blk_desc* tail = nullptr;
    for (Blk_desc* desc = ctl->blocks; desc != nullptr; desc = desc->next, ++d) {
        tail = desc;
        // Once one block is concerned every later one is: the file is sorted.
        if (sort_cmp(reinterpret_cast<unsigned char*>(desc->last), run) > 0)
            merge_block(ctl, desc, d, run, r);
    }

    int result = 0;
    const off_t end = static_cast<off_t>(d) * ctl->cap * static_cast<off_t>(s);
    pwrite_all(ctl->fd, run, static_cast<size_t>(r) * s, end);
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

int Sort_rewind(Sort_ctl* ctl) {
    ctl->cur = 0;
    ctl->at_end = 0;
    if (file_mode(ctl)) {
        ::lseek(ctl->fd, 0, SEEK_SET);
        ctl->avail = static_cast<int>(read_all(ctl->fd, ctl->buf, static_cast<size_t>(ctl->cap) * item_size(ctl)) /
                                      item_size(ctl));
    } else {
        ctl->avail = ctl->total;
    }
    if (ctl->avail <= 0) ctl->at_end = 1;
    return 0;
}

int Sort_next(Sort_ctl* ctl) {
    if (ctl->cur + 1 > ctl->avail) {
        if (file_mode(ctl))
            ctl->avail = static_cast<int>(
                read_all(ctl->fd, ctl->buf, static_cast<size_t>(ctl->cap) * item_size(ctl)) / item_size(ctl));
        else
            ctl->avail = 0;
        if (ctl->avail <= 0) ctl->at_end = 1;
        ctl->cur = 0;
    }
    if (!ctl->at_end) {
        const size_t s = static_cast<size_t>(item_size(ctl));
        if (file_mode(ctl)) {
            ctl->item = ctl->buf + static_cast<size_t>(ctl->cur) * s;
        } else {
            // The sorted order is perm's; the items lie where they were added.
            const int32_t* perm = ctl->perm;
            if (ctl->cur + 16 < ctl->avail) __builtin_prefetch(ctl->buf + static_cast<size_t>(perm[ctl->cur + 17]) * s);
            ctl->item = ctl->buf + static_cast<size_t>(perm[ctl->cur + 1]) * s;
        }
    }
    ++ctl->cur;
    return 0;
}

int Sort_end(Sort_ctl** ctl) {
    Sort_ctl* c = *ctl;
    if (c != nullptr) {
        if (c->fd != 0) ::close(c->fd);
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
        mem_free(c);
        *ctl = nullptr;
        mem_free(qs_entries);
        qs_entries = nullptr;
    }
    ::unlink(tmp_name);
    return 0;
}
