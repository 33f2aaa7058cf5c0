// Byte-level access to .ntx pages and headers, shared by every part of the index engine.
//
// A node page is 1024 bytes: a 16-bit count, an offset table of M+1 16-bit entries (entry
// k names the byte offset of item k's area inside the page), then M+1 item areas of
// S = K+8 bytes at A = 2M+4. An item is a 32-bit child page offset, a 32-bit record
// number and K key bytes. All integers are little-endian (toolkit/little_endian.h); the
// engine reaches a page's fields only through these helpers, so the rest of it reads like
// the layout it follows.
#pragma once

#include <cstdint>
#include <cstring>

#include "dbf/identity.h"
#include "toolkit/little_endian.h"

// Keys per page for a key of k bytes: H = ((1022 / (k + 10)) - 1) / 2, M = 2H.
inline int ntx_half_items(int key_size) { return ((1022 / (key_size + 10)) - 1) / 2; }
inline int ntx_max_items(int key_size) { return 2 * ntx_half_items(key_size); }
// Start of the item areas in a page of a tree with m keys per page.
inline int ntx_areas_start(int max_items) { return 2 * max_items + 4; }

// Node page fields.
inline int page_count(const unsigned char* page) { return get_le16(page); }
inline void set_page_count(unsigned char* page, int n) { put_le16(page, n); }
inline int page_slot(const unsigned char* page, int k) { return get_le16u(page + 2 + 2 * k); }
inline void set_page_slot(unsigned char* page, int k, int offset) { put_le16(page + 2 + 2 * k, offset); }
// Item k in logical (offset-table) order. Callers check the slot lies inside the page
// before trusting a page read from disk.
inline unsigned char* page_item(unsigned char* page, int k) { return page + page_slot(page, k); }
inline const unsigned char* page_item(const unsigned char* page, int k) { return page + page_slot(page, k); }

// Item fields.
inline int32_t item_child(const unsigned char* item) { return get_le32(item); }
inline int32_t item_recno(const unsigned char* item) { return get_le32(item + 4); }
inline const unsigned char* item_key(const unsigned char* item) { return item + 8; }
inline void set_item(unsigned char* item, int32_t child, int32_t recno, const void* key, int key_size) {
    put_le32(item, child);
    put_le32(item + 4, recno);
    std::memcpy(item + 8, key, static_cast<size_t>(key_size));
}

// Identity offset table: entry j names area j, for j = 0 .. max_items.
inline void page_identity(unsigned char* page, int max_items, int key_size) {
    int a = ntx_areas_start(max_items);
    for (int j = 0; j <= max_items; ++j) set_page_slot(page, j, a + j * (key_size + 8));
}

// Header fields (the first 288 bytes of page 0).
inline int32_t hdr_root(const unsigned char* hdr) { return get_le32(hdr + 4); }
inline int hdr_key_size(const unsigned char* hdr) { return get_le16(hdr + 14); }
inline int hdr_max_items(const unsigned char* hdr) { return get_le16(hdr + 18); }
inline const char* hdr_key_expr(const unsigned char* hdr) { return reinterpret_cast<const char*>(hdr + 22); }

// The table's record count kept beside the stamp, in bytes 8-11 of the header, with 1 in
// bytes 16-17 to say so. Both fields are zero in the layout, and readers that follow it
// ignore them; a header whose bytes 16-17 are not 1 keeps no count.
inline void hdr_keep_records(unsigned char* hdr, int32_t records) {
    put_le32(hdr + 8, records);
    put_le16(hdr + 16, 1);
}
inline bool hdr_records_kept(const unsigned char* hdr) { return get_le16(hdr + 16) == 1; }
inline int32_t hdr_records(const unsigned char* hdr) { return get_le32(hdr + 8); }

// The identity of the table (dbf/identity.h) as it was when the index was last made
// current, in the header page's zero area just after the 288 bytes of the layout, which
// readers that follow the layout never look at:
//   288  2  1: an identity follows (0: none, as in a file of the layout alone)
//   290  2  zero
//   292  4  modification time, nanoseconds
//   296  8  modification time, seconds
//   304  8  size in bytes
//   312  8  inode
enum { NTX_IDENTITY = 288, NTX_IDENTITY_SIZE = 32 };
inline void ntx_put_u64(unsigned char* p, uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
inline uint64_t ntx_get_u64(const unsigned char* p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}
// Writes id into the NTX_IDENTITY_SIZE bytes at area; a null id writes none (zeros).
inline void ntx_put_identity(unsigned char* area, const Dbf_identity* id) {
    std::memset(area, 0, NTX_IDENTITY_SIZE);
    if (id == nullptr) return;
    put_le16(area, 1);
    put_le32(area + 4, id->nsec);
    ntx_put_u64(area + 8, static_cast<uint64_t>(id->sec));
    ntx_put_u64(area + 16, static_cast<uint64_t>(id->size));
    ntx_put_u64(area + 24, id->inode);
}
// Reads the identity at area into *id: false when the area holds none.
inline bool ntx_get_identity(const unsigned char* area, Dbf_identity* id) {
    if (get_le16u(area) != 1) return false;
    id->nsec = get_le32(area + 4);
    id->sec = static_cast<int64_t>(ntx_get_u64(area + 8));
    id->size = static_cast<int64_t>(ntx_get_u64(area + 16));
    id->inode = ntx_get_u64(area + 24);
    return true;
}
