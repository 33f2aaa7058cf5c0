// Ordering one run of the external sort in memory, in place (run_order.h).
//
// The ordering never compares items where it can help it. A short run is ordered through
// perm by small entries carrying the first key bytes (sort_qsort) and put in that order; a
// long run is first spread in place over buckets by its leading key bytes until every
// bucket is short enough to be ordered the same way while it stays in the caches. Items
// are unique by key and record number, so every way reaches the one item order.
//
// The room it works in (entries, spare entries, two spare items and a bucket's room) is
// module state, made by run_order_prepare for the one sort there may be at a time.

#include "ntx/run_order.h"

#include <cstring>

#include "toolkit/platform.h"
#include "toolkit/toolkit.h"

// Runs up to this many items are ordered through their entries at once: items and entries
// stay in the caches. Longer runs are spread first.
static const int spread_max = 1 << 16;

// The in-memory sort's view of the buffer, set by sort_qsort for sort_gt and sort_swap.
static const unsigned char* qs_items;
static int qs_keylen;
static int qs_size;
static int32_t* qs_perm;

// What the in-memory sort moves: the first 12 key bytes as two big-endian numbers (zero
// beyond the key), and the item's slot. Room for one per slot is made by
// run_order_prepare and given back by run_order_release.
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
    return get_le32(x + keylen) > get_le32(y + keylen);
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
    if (to > from) os_want_large_pages(reinterpret_cast<void*>(from), to - from);
}

int run_order_prepare(Sort_ctl* ctl, int32_t items, size_t buf_bytes) {
    const size_t s = static_cast<size_t>(ctl->keylen) + 4;
    want_large_pages(ctl->buf, buf_bytes);
    // perm orders the runs sort_qsort sorts, which are never longer than spread_max: longer
    // ones are spread in place. Sized to those, it is not a table-long array to clear.
    if (I_ASIZE(&ctl->perm, items < spread_max ? items : spread_max) == nullptr) return -1;
    // Entries and spare entries, one per slot, for a run whose keys are all equal and so
    // cannot be spread (otherwise only the part the longest bucket needs is ever touched);
    // then two spare items and the room a bucket is put in order through.
    mem_free(qs_entries);
    const size_t entries = static_cast<size_t>(items) + 1;
    qs_room_items = items < spread_max ? items : spread_max;
    qs_entries = static_cast<Sort_entry*>(
        mem_alloc(2 * sizeof(Sort_entry) * entries + (2 + static_cast<size_t>(qs_room_items)) * s));
    if (qs_entries == nullptr) {
        SysError("Sort_init:", 8);
        return -1;
    }
    qs_spare = qs_entries + entries;
    qs_carry = reinterpret_cast<unsigned char*>(qs_spare + entries);
    qs_room = qs_carry + 2 * s;
    want_large_pages(qs_entries, 2 * sizeof(Sort_entry) * entries);
    return 0;
}

void run_order_release(void) {
    mem_free(qs_entries);
    qs_entries = nullptr;
    qs_spare = nullptr;
    qs_carry = nullptr;
    qs_room = nullptr;
    qs_room_items = 0;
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
    qs_size = ctl->keylen + 4;
    qs_perm = perm;
    order_items(ctl->buf, n, 0, static_cast<size_t>(qs_size), qs_keylen);
    for (int k = 1; k <= n; ++k) perm[k] = qs_entries[k].slot;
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

void run_order_sort(Sort_ctl* ctl) {
    const size_t s = static_cast<size_t>(ctl->keylen) + 4;
    const int n = ctl->cur + 1;
    if (n > spread_max) {
        spread_sort(ctl->buf, n, 0, s, ctl->keylen);
    } else {
        sort_qsort(ctl);
        put_in_order(ctl->buf, n, s);
    }
}
