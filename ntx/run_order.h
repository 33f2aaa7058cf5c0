// Ordering one run of the external sort in memory (run_order.cpp), for sort.cpp.
//
// A run is the items at the start of the sort's buffer, slots 0 .. cur; ordering puts them
// in item order in place. The item order itself is items_gt, which the merge of sort.cpp
// shares with the ordering, so that a run and the file it is merged into agree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "ntx/ntx.h"
#include "toolkit/little_endian.h"

// The first 8 bytes at p as one number whose order is the bytes' order.
inline uint64_t big_endian_8(const unsigned char* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return __builtin_bswap64(v);
}

// Item order: 1 when item x (keylen key bytes, then the record number) comes after item y,
// else 0. Keys compare as unsigned bytes; equal keys compare by record number.
inline int items_gt(const unsigned char* x, const unsigned char* y, int keylen) {
    // Most items differ in their first 8 bytes: one integer compare settles them.
    if (keylen >= 8) {
        uint64_t a = big_endian_8(x), b = big_endian_8(y);
        if (a != b) return a > b;
    }
    int c = std::memcmp(x, y, static_cast<size_t>(keylen));
    if (c != 0) return c > 0;
    return get_le32(x + keylen) > get_le32(y + keylen);
}

// Makes ctl->perm and the room the ordering works in, for runs of up to items items of
// ctl's key length (room made for an earlier sort is given back first), and asks for large
// pages under ctl->buf, buf_bytes long, before it is first touched. 0, or -1 after a report
// that names Sort_init, the operation it is part of.
int run_order_prepare(Sort_ctl* ctl, int32_t items, size_t buf_bytes);
// Puts slots 0 .. ctl->cur of ctl->buf into item order, in place.
void run_order_sort(Sort_ctl* ctl);
// Gives back the room run_order_prepare made; nothing when there is none.
void run_order_release(void);
