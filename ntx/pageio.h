// Reading, checking and writing the pages of an open index, and walking its page path.
//
// Every page read from disk goes through ntx_read_page, which keeps three things true:
//   (1) A node's buffer only ever holds a page that passed the checks below, and its
//       count is that page's count: a failed or refused read leaves the node as it was.
//   (2) A page is accepted only when it cannot make a reader leave the page: its offset is
//       a positive multiple of 1024, the read returned the whole page, its count lies in
//       0 .. max_items, every offset-table entry names a distinct item area inside the page.
//   (3) A page is a leaf or an inner page throughout: a leaf's items 0 .. count have no
//       child, an inner page's all have one. The path has one node per tree level: a page
//       read for the bottom node must be a leaf, and a page read for any other node must
//       not be.
//   (4) A walk goes only to records the table has, and only to a record whose key is the
//       item's: an item naming another number, or a record made for another key, is
//       damage, reported by the routine that met it.
// A page that fails a check marks the entry damaged; ntxclose then leaves a zero stamp on
// disk, so the index is rebuilt from its table at the next open.
#pragma once

#include <cstdint>

#include "ntx/ntx.h"
#include "ntx/page.h"

// Sizes of an open index, from its header.
inline int ntx_key_size(const Ntobl* e) { return hdr_key_size(e->hdr); }
inline int ntx_item_size(const Ntobl* e) { return hdr_key_size(e->hdr) + 8; }
inline int ntx_max(const Ntobl* e) { return hdr_max_items(e->hdr); }

// The current table's current index when it is a real one (an open file), else null.
Ntobl* ntx_current(void);

// 0 when the page can be used for this index (checks (2) and, with leaf 0 or 1, (3)); -1 otherwise.
int ntx_page_check(const Ntobl* e, const unsigned char* page, int leaf);
// Reads the page at offset into node (checks (1)-(3)); 0, or -1 with the entry marked damaged.
int ntx_read_page(Ntobl* e, int32_t offset, Uzel* node);
// Same, with the leaf test of (3) given: 1 leaf, 0 inner, -1 either (the descent at open).
int ntx_read_page_as(Ntobl* e, int32_t offset, Uzel* node, int leaf);
// Goes to the record the current item names (Dbfgoto). A number the table does not have is
// reported (where, code 3), the entry marked damaged and nothing moved: -1; a record whose
// key is not the item's is reported the same way, the table left on it: -1; else 0.
int ntx_goto_item(Ntobl* e, const char* where);
// Writes 1024 bytes of page at offset; 0, or -1 with the entry marked damaged.
int ntx_write_page(Ntobl* e, int32_t offset, const unsigned char* page);
// Offset at which a page appended now lands: the file size rounded up to a page; -1 on failure.
int32_t ntx_append_offset(Ntobl* e);

// Root and bottom nodes of the entry's path.
Uzel* ntx_root(const Ntobl* e);
Uzel* ntx_bottom(const Ntobl* e);

// Comparison of a search key of len bytes with an item's key bytes, as unsigned bytes;
// ntx_entry_cmp adds the record numbers (signed) when the keys are equal.
int ntx_key_cmp(const char* key, int len, const unsigned char* item);
int ntx_entry_cmp(const char* key, int len, int32_t recno, const unsigned char* item);
// Length of a search key text cut to the key size of e.
int ntx_search_len(const Ntobl* e, const char* key);
