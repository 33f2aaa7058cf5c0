// External sort of index items for the index build.
//
// An item is the key (keylen bytes) followed by the record number (32-bit, little-endian);
// items come before one another by their key bytes as unsigned bytes, then by record
// number. Items collect in the first half of buf; a full half is sorted in place and
// filed: kept there when everything fits one half (memory mode, which then needs no second
// half), otherwise copied into the second half and merged into the sort file (file mode).
// The mode is fixed by Sort_init. Either way reading back walks the first half in slot order.
//
// The sort file is this sort's own: created exclusively beside the build, in the current
// folder, under a name no other file has ("tmp", a number, ".srt"), and only that file is
// removed at the end. A user's file of any name is never truncated or deleted, and two
// builds in one folder never share a file.
//
// The in-memory sort never compares items where it can help it. A short run is ordered
// through perm by small entries carrying the first key bytes (sort_qsort) and put in that
// order; a long run is first spread in place over buckets by its leading key bytes until
// every bucket is short enough to be ordered the same way while it stays in the caches.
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

#include <cerrno>
#include <climits>
#include <cstdio>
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

// Runs up to this many items are ordered through their entries at once: items and entries
// stay in the caches. Longer runs are spread first.
static const int spread_max = 1 << 16;

// The in-memory sort's view of the buffer, set by sort_qsort for sort_gt and sort_swap.
static const unsigned char* qs_items;
static int qs_keylen;
static int qs_size;
static int32_t* qs_perm;

// What the in-memory sort moves: the first 12 key bytes as two big-endian numbers (zero
// beyond the key), and the item's slot. Room for one per slot is made by Sort_init and
// freed by Sort_end.
struct Sort_entry {
    uint64_t high;
    uint32_t low;
    int32_t slot;
};
static Sort_entry* qs_entries;
static Sort_entry* qs_spare;  // as many again, where a radix pass spreads entries to
static unsigned char* qs_carry;  // two spare items, for moving items about in place,
static unsigned char* qs_room;   // then room for qs_room_items, where a bucket is put in order
static int qs_room_items;

static inline uint64_t big_endian_8(const unsigned char* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return __builtin_bswap64(v);
}

static inline Sort_entry make_entry(const unsigned char* item, int slot, int keylen) {
    if (keylen >= 12) {
        uint32_t low;
        std::memcpy(&low, item + 8, 4);
        return {big_endian_8(item), __builtin_bswap32(low), slot};
    }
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
// Memory mode sorts its one run in place and reads it back from there: it has no second half.
static inline size_t halves(const Sort_ctl* ctl) { return file_mode(ctl) ? 2 : 1; }
static inline unsigned char* second_half(const Sort_ctl* ctl) {
    return ctl->buf + static_cast<size_t>(half_items(ctl)) * item_size(ctl);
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

// The spreading passes move items about buffers of tens of megabytes, far past what the
// address cache holds in small pages: large pages for the big buffers save most of those
// misses. Only advice, asked before the memory is first touched; a kernel that does not
// take it changes nothing.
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

// Creates a sort file that did not exist, named into ctl->path; the handle, or -1 (path
// left empty). The name carries the process and a counter, so the first try nearly always
// takes; a name some other file holds is passed over, never opened.
static int create_sort_file(Sort_ctl* ctl) {
    static unsigned serial;
    for (int tries = 0; tries < 1000; ++tries) {
        std::snprintf(ctl->path, sizeof ctl->path, "tmp%d-%u.srt", static_cast<int>(::getpid()), serial++);
        int fd = ::open(ctl->path, O_RDWR | O_CREAT | O_EXCL, 0666);
        if (fd >= 0) return fd;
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
    // perm orders the runs sort_qsort sorts, which are never longer than spread_max: longer
    // ones are spread in place. Sized to those, it is not a table-long array to clear.
    if (I_ASIZE(&c->perm, half_items(c) < spread_max ? half_items(c) : spread_max) == nullptr) return -1;
    // Entries and spare entries, one per slot, for a run whose keys are all equal and so
    // cannot be spread (otherwise only the part the longest bucket needs is ever touched);
    // then two spare items and the room a bucket is put in order through.
    mem_free(qs_entries);
    const size_t entries = static_cast<size_t>(half_items(c)) + 1;
    qs_room_items = half_items(c) < spread_max ? half_items(c) : spread_max;
    qs_entries = static_cast<Sort_entry*>(
        mem_alloc(2 * sizeof(Sort_entry) * entries + (2 + static_cast<size_t>(qs_room_items)) * static_cast<size_t>(s)));
    if (qs_entries == nullptr) {
        SysError("Sort_init:", 8);
        return -1;
    }
    qs_spare = qs_entries + entries;
    qs_carry = reinterpret_cast<unsigned char*>(qs_spare + entries);
    qs_room = qs_carry + 2 * s;
    want_large_pages(qs_entries, 2 * sizeof(Sort_entry) * entries);
    if (!file_mode(c)) return 0;

    if (STRSIM(&c->scratch, static_cast<short>(s), '\0') == nullptr) return -1;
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

// Ranges this short are finished by insertion, which beats partitioning them: the radix
// passes leave a great many of them.
static const int insertion_max = 12;

// Quicksort of e[lo..hi] in item order, with the median of three as pivot and an explicit
// stack; the longer part is stacked and the shorter worked on, so 32 ranges always suffice.
// Short ranges are finished by insertion. The median of three can be led astray time after
// time, and a long run of equal keys whose record numbers come nearly in order does it
// (the spread leaves such runs): a range still being split after twice the logarithm of
// its length is finished by heapsort, so no order costs more than n log n comparisons.
static void entries_qsort(Sort_entry* e, int lo0, int hi0, const unsigned char* items, size_t size, int keylen) {
    auto gt = [&](const Sort_entry& a, const Sort_entry& b) { return entry_gt(a, b, items, size, keylen); };
    auto swap = [&](int a, int b) {
        Sort_entry t = e[a];
        e[a] = e[b];
        e[b] = t;
    };
    auto insertion = [&](int lo, int hi) {
        for (int i = lo + 1; i <= hi; ++i) {
            const Sort_entry v = e[i];
            int j = i;
            for (; j > lo && gt(e[j - 1], v); --j) e[j] = e[j - 1];
            e[j] = v;
        }
    };
    auto heapsort = [&](int lo, int hi) {
        const int n = hi - lo + 1;
        auto sift = [&](int root, int end) {  // restores the heap e[lo..lo+end) below root
            for (;;) {
                int child = 2 * root + 1;
                if (child >= end) return;
                if (child + 1 < end && gt(e[lo + child + 1], e[lo + child])) ++child;
                if (!gt(e[lo + child], e[lo + root])) return;
                swap(lo + root, lo + child);
                root = child;
            }
        };
        for (int i = n / 2 - 1; i >= 0; --i) sift(i, n);
        for (int end = n - 1; end > 0; --end) {
            swap(lo, lo + end);
            sift(0, end);
        }
    };

    int stack_lo[32], stack_hi[32], stack_splits[32];
    int splits = 2;
    for (int n = hi0 - lo0 + 1; n > 1; n /= 2) splits += 2;
    int top = 0;
    stack_lo[0] = lo0;
    stack_hi[0] = hi0;
    stack_splits[0] = splits;
    top = 1;
    while (top > 0) {
        --top;
        int lo = stack_lo[top], hi = stack_hi[top];
        int left = stack_splits[top];  // splits this range may still take
        while (lo < hi) {
            if (hi - lo < insertion_max) {
                insertion(lo, hi);
                break;
            }
            if (left-- == 0) {
                heapsort(lo, hi);
                break;
            }
            int mid = (lo + hi) / 2;
            if (gt(e[mid], e[hi])) swap(mid, hi);
            if (gt(e[mid], e[lo]))
                swap(lo, mid);
            else if (gt(e[lo], e[hi]))
                swap(lo, hi);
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
                stack_splits[top] = left;
                ++top;
                lo = j + 1;
            } else {
                stack_lo[top] = j + 1;
                stack_hi[top] = hi;
                stack_splits[top] = left;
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

// Ranges this small go to the quicksort: a radix pass costs more than it saves.
static const int radix_min = 64;

// ---- Digits: a few key bytes taken together --------------------------------------------------

// A radix pass spreads a range by a digit made of as many consecutive key bytes as keep the
// buckets at most digit_buckets_max, each byte counted by its rank among the values it
// takes in the range. Digits and letters take few values, so one pass takes three bytes of
// a numeric key or two of a name where a pass per byte would need three or two, and a byte
// every key shares costs nothing.
static const int digit_bytes_max = 4;
static const int digit_buckets_max = 1024;

struct Digit {
    int depth;    // the first key byte it takes
    int bytes;    // how many it takes
    int buckets;  // values it takes; 1 when the range agrees in every byte up to the limit
    int16_t rank[digit_bytes_max][256];  // byte value -> its share of the digit
};

// Plans the digit of a range of n keys that agree before depth, from their bytes below
// limit; byte(k, d) is byte d of the range's key k. The digit keeps the key order.
template <typename Byte>
static void plan_digit(Digit* dg, int n, int depth, int limit, Byte byte) {
    unsigned char seen[digit_bytes_max][256];
    int values[digit_bytes_max];
    for (;;) {
        if (depth >= limit) {
            dg->depth = limit;
            dg->bytes = 0;
            dg->buckets = 1;
            return;
        }
        const int w = limit - depth < digit_bytes_max ? limit - depth : digit_bytes_max;
        std::memset(seen, 0, sizeof seen);
        for (int k = 0; k < n; ++k)
            for (int i = 0; i < w; ++i) seen[i][byte(k, depth + i)] = 1;
        for (int i = 0; i < w; ++i) {
            values[i] = 0;
            for (int b = 0; b < 256; ++b) values[i] += seen[i][b];
        }
        int skip = 0;
        while (skip < w && values[skip] == 1) ++skip;
        if (skip < w) break;
        depth += w;  // bytes every key shares: nothing to spread on
    }
    const int w = limit - depth < digit_bytes_max ? limit - depth : digit_bytes_max;
    int skip = 0;
    while (values[skip] == 1) ++skip;
    int take = 1, buckets = values[skip];
    while (skip + take < w && buckets * values[skip + take] <= digit_buckets_max) buckets *= values[skip + take++];
    dg->depth = depth + skip;
    dg->bytes = take;
    dg->buckets = buckets;
    int weight = buckets;
    for (int i = 0; i < take; ++i) {
        weight /= values[skip + i];
        int r = 0;
        for (int b = 0; b < 256; ++b) dg->rank[i][b] = static_cast<int16_t>(seen[skip + i][b] ? r++ * weight : 0);
    }
}

static inline int entry_digit(const Digit& dg, const Sort_entry& a) {
    int v = 0;
    for (int i = 0; i < dg.bytes; ++i) v += dg.rank[i][entry_byte(a, dg.depth + i)];
    return v;
}

static inline int item_digit(const Digit& dg, const unsigned char* item) {
    int v = 0;
    for (int i = 0; i < dg.bytes; ++i) v += dg.rank[i][item[dg.depth + i]];
    return v;
}

// Sorts e[lo..hi], whose entries agree in their carried bytes before depth, in item order:
// spreads them over the buckets of a digit into qs_spare and back, then sorts each bucket
// by the next digit. Buckets under radix_min entries, and ranges equal in every carried
// byte (limit = min(12, keylen)), are finished by the quicksort, which alone looks at the
// items.
static void entries_radix(Sort_entry* e, int lo, int hi, int depth, int limit, const unsigned char* items,
                          size_t size, int keylen) {
    Digit dg;
    if (hi - lo + 1 >= radix_min)
        plan_digit(&dg, hi - lo + 1, depth, limit, [e, lo](int k, int d) { return entry_byte(e[lo + k], d); });
    if (hi - lo + 1 < radix_min || dg.buckets == 1) {
        entries_qsort(e, lo, hi, items, size, keylen);
        return;
    }
    int next[digit_buckets_max], end[digit_buckets_max];
    std::memset(end, 0, sizeof(int) * static_cast<size_t>(dg.buckets));
    for (int k = lo; k <= hi; ++k) ++end[entry_digit(dg, e[k])];
    int at = lo;
    for (int b = 0; b < dg.buckets; ++b) {
        next[b] = at;
        at += end[b];
        end[b] = at;
    }
    Sort_entry* spare = qs_spare;
    for (int k = lo; k <= hi; ++k) spare[next[entry_digit(dg, e[k])]++] = e[k];
    std::memcpy(e + lo, spare + lo, sizeof(Sort_entry) * static_cast<size_t>(hi - lo + 1));
    int from = lo;
    const int below = dg.depth + dg.bytes;
    for (int b = 0; b < dg.buckets; ++b) {
        if (end[b] - from > 1) entries_radix(e, from, end[b] - 1, below, limit, items, size, keylen);
        from = end[b];
    }
}

// Orders the n items at items, which agree in their key bytes before depth: e[1..n] receive
// one entry per item, sorted, each carrying the item's index.
static void order_items(const unsigned char* items, int n, int depth, size_t size, int keylen) {
    Sort_entry* e = qs_entries;
    for (int k = 0; k < n; ++k) e[k + 1] = make_entry(items + static_cast<size_t>(k) * size, k, keylen);
    const int limit = keylen < 12 ? keylen : 12;
    if (n > 1) entries_radix(e, 1, n, depth < limit ? depth : limit, limit, items, size, keylen);
}

// Sorts perm[1..cur+1] in item order. The sort runs on sort entries, which carry the first
// 12 key bytes with the slot: radix passes on digits of the carried bytes down to small
// buckets, then the quicksort, where nearly every comparison is two integer compares; only
// entries equal in all carried bytes look at their items.
// Items are unique by key and record number, so the order is the item order whatever way
// it is reached. perm is filled from the entries at the end.
void sort_qsort(Sort_ctl* ctl) {
    const int n = ctl->cur + 1;
    if (n > A_COUNT(ctl->perm) && I_ASIZE(&ctl->perm, n) == nullptr) return;  // a caller's longer run
    int32_t* perm = ctl->perm;
    qs_items = ctl->buf;
    qs_keylen = ctl->keylen;
    qs_size = item_size(ctl);
    qs_perm = perm;
    order_items(ctl->buf, n, 0, static_cast<size_t>(qs_size), qs_keylen);
    for (int k = 1; k <= n; ++k) perm[k] = qs_entries[k].slot;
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

// ---- Long runs: spreading items in place --------------------------------------------------

// Copies one item. The sort moves items one at a time by the million, and a call to memcpy
// with a size known only at run time costs more than the copy: eight bytes at a time, the
// last eight overlapping, compile to a few moves.
static inline void copy_item(unsigned char* to, const unsigned char* from, size_t size) {
    if (size < 8) {
        std::memcpy(to, from, size);
        return;
    }
    size_t i = 0;
    for (; i + 8 <= size; i += 8) std::memcpy(to + i, from + i, 8);
    if (i < size) std::memcpy(to + size - 8, from + size - 8, 8);
}

// Puts the n items at items in the order of the entries e[1..n], whose slots index them.
// Gathered into the room and copied back when they fit it: the reads do not wait for one
// another. Otherwise along the cycles of the permutation, each item moved once through one
// spare item.
static void put_in_order(unsigned char* items, int n, size_t size) {
    if (n <= qs_room_items) {
        const Sort_entry* e = qs_entries;
        const int ahead = 16;  // the reads jump about: ask for each item a little before it is copied
        for (int k = 0; k < n; ++k) {
            if (k + ahead < n) __builtin_prefetch(items + static_cast<size_t>(e[k + 1 + ahead].slot) * size);
            copy_item(qs_room + static_cast<size_t>(k) * size, items + static_cast<size_t>(e[k + 1].slot) * size, size);
        }
        std::memcpy(items, qs_room, static_cast<size_t>(n) * size);
        return;
    }
    Sort_entry* e = qs_entries;
    unsigned char* carry = qs_carry;
    for (int i = 0; i < n; ++i) {
        if (e[i + 1].slot == i) continue;  // in place, or placed by an earlier cycle
        copy_item(carry, items + static_cast<size_t>(i) * size, size);
        int j = i;
        for (;;) {
            const int src = e[j + 1].slot;
            e[j + 1].slot = j;
            if (src == i) {
                copy_item(items + static_cast<size_t>(j) * size, carry, size);
                break;
            }
            copy_item(items + static_cast<size_t>(j) * size, items + static_cast<size_t>(src) * size, size);
            j = src;
        }
    }
}

// Sorts the n items at items, whose keys agree before byte depth, in place: spreads them
// over the buckets of a digit along the cycles of the permutation, then sorts each bucket
// the same way, down to buckets short enough to be ordered through their entries. The
// run is far larger than the caches, so the spread asks for every bucket's next items a
// little before it reaches them: each bucket is filled front to back, and with that help
// the moves hardly ever wait for memory.
static void spread_sort(unsigned char* items, int n, int depth, size_t size, int keylen) {
    Digit dg;
    if (n > spread_max)
        plan_digit(&dg, n, depth, keylen, [items, size](int k, int d) { return items[static_cast<size_t>(k) * size + d]; });
    if (n <= spread_max || dg.buckets == 1) {
        // Short, or every key equal so that only record numbers can order it.
        order_items(items, n, n <= spread_max ? depth : keylen, size, keylen);
        put_in_order(items, n, size);
        return;
    }
    int32_t next[digit_buckets_max], end[digit_buckets_max];
    std::memset(end, 0, sizeof(int32_t) * static_cast<size_t>(dg.buckets));
    for (int k = 0; k < n; ++k) ++end[item_digit(dg, items + static_cast<size_t>(k) * size)];
    int32_t at = 0;
    for (int b = 0; b < dg.buckets; ++b) {
        next[b] = at;
        at += end[b];
        end[b] = at;
    }
    const int32_t ahead = static_cast<int32_t>(256 / size) + 1;
    unsigned char* carry = qs_carry;
    unsigned char* spare = qs_carry + size;
    for (int b = 0; b < dg.buckets; ++b) {
        while (next[b] < end[b]) {
            unsigned char* slot = items + static_cast<size_t>(next[b]) * size;
            int d = item_digit(dg, slot);
            if (d == b) {
                ++next[b];
                continue;
            }
            copy_item(carry, slot, size);
            do {
                const int32_t to = next[d]++;
                if (to + ahead < end[d]) __builtin_prefetch(items + static_cast<size_t>(to + ahead) * size, 1);
                unsigned char* place = items + static_cast<size_t>(to) * size;
                copy_item(spare, place, size);
                copy_item(place, carry, size);
                unsigned char* t = carry;  // the displaced item is carried on
                carry = spare;
                spare = t;
                d = item_digit(dg, carry);
            } while (d != b);
            copy_item(slot, carry, size);
            ++next[b];
        }
    }
    int32_t from = 0;
    const int below = dg.depth + dg.bytes;
    for (int b = 0; b < dg.buckets; ++b) {
        if (end[b] - from > 1) spread_sort(items + static_cast<size_t>(from) * size, end[b] - from, below, size, keylen);
        from = end[b];
    }
}

// Sorts slots 0..cur of the first half into item order, in place; file mode then copies
// the run into the second half for the merge. A short run is ordered through perm, as the
// sort always did; a long one is spread first.
static void sort_run(Sort_ctl* ctl, int into_first) {
    const size_t s = static_cast<size_t>(item_size(ctl));
    const int n = ctl->cur + 1;
    if (n > spread_max) {
        spread_sort(ctl->buf, n, 0, s, ctl->keylen);
    } else {
        sort_qsort(ctl);
        put_in_order(ctl->buf, n, s);
    }
    if (!into_first) std::memcpy(second_half(ctl), ctl->buf, static_cast<size_t>(n) * s);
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
        sort_run(ctl, 1);  // kept in the first half, where reading back finds it
        ctl->cur = 0;
        return 0;
    }
    sort_run(ctl, 0);
    unsigned char* run = second_half(ctl);

    long d = 0;
    Blk_desc* tail = nullptr;
    for (Blk_desc* desc = ctl->blocks; desc != nullptr; desc = desc->next, ++d) {
        tail = desc;
        // Once one block is concerned every later one is: the file is sorted.
        if (sort_cmp(ctl, reinterpret_cast<unsigned char*>(desc->last), run) > 0)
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
    if (!ctl->at_end) ctl->item = ctl->buf + static_cast<size_t>(ctl->cur) * item_size(ctl);
    ++ctl->cur;
    return 0;
}

int Sort_end(Sort_ctl** ctl) {
    Sort_ctl* c = *ctl;
    if (c != nullptr) {
        if (c->fd != 0) ::close(c->fd);
        if (c->path[0] != '\0') ::unlink(c->path);  // only the file this sort created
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
        qs_spare = nullptr;
        qs_carry = nullptr;
        qs_room = nullptr;
        qs_room_items = 0;
    }
    return 0;
}
