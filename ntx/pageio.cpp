// Reading, checking and writing index pages; walking the page path (see pageio.h for the
// invariants kept here).

#include "ntx/pageio.h"

#include "toolkit/platform.h"

#include <cstring>

#include "toolkit/toolkit.h"

Ntobl* ntx_current(void) {
    if (Cur_obl == nullptr || Cur_db == nullptr) return nullptr;
    Ntobl* e = Cur_obl->ntx_cur;
    if (e == nullptr || e->fd <= 0 || e->node == nullptr) return nullptr;
    return e;
}

int ntx_page_check(const Ntobl* e, const unsigned char* page, int leaf) {
    int m = ntx_max(e);
    int s = ntx_item_size(e);
    int a = ntx_areas_start(m);
    int count = page_count(page);
    if (count < 0 || count > m) return -1;
    // Every entry must name a whole area, and no two the same one: insertion writes into
    // the areas the table names, so a shared or misaligned area would overwrite a key.
    bool used[NTX_PAGE / 9 + 2] = {};
    for (int k = 0; k <= m; ++k) {
        int off = page_slot(page, k);
        if (off < a || off + s > NTX_PAGE || (off - a) % s != 0) return -1;
        int area = (off - a) / s;
        if (area > m || used[area]) return -1;
        used[area] = true;
    }
    // Item 0 says what the page is, and every other item must agree: an inner page whose
    // item 0 lost its child would otherwise pass for a leaf, and its subtrees would vanish
    // from every walk while appends went on into it.
    const bool is_leaf = item_child(page_item(page, 0)) == 0;
    for (int k = 1; k <= count; ++k)
        if ((item_child(page_item(page, k)) == 0) != is_leaf) return -1;
    if (leaf >= 0 && is_leaf != (leaf != 0)) return -1;
    return 0;
}

int ntx_read_page(Ntobl* e, int32_t offset, Uzel* node) {
    return ntx_read_page_as(e, offset, node, node != nullptr && node->child == nullptr ? 1 : 0);
}

int ntx_read_page_as(Ntobl* e, int32_t offset, Uzel* node, int leaf) {
    unsigned char page[NTX_PAGE];
    if (node == nullptr || offset <= 0 || offset % NTX_PAGE != 0) {
        e->damaged = 1;
        return -1;
    }
    ssize_t got = os_read(e->fd, page, NTX_PAGE, offset);
    if (got != NTX_PAGE || ntx_page_check(e, page, leaf) != 0) {
        e->damaged = 1;
        return -1;
    }
    std::memcpy(node->buf, page, NTX_PAGE);
    node->count = static_cast<int16_t>(page_count(page));
    return 0;
}

int ntx_goto_item(Ntobl* e, const char* where) {
    const int32_t r = item_recno(e->curitem);
    if (r < 1 || r > Reccount()) {
        e->damaged = 1;
        SysError(where, 3);
        return -1;
    }
    Dbfgoto(r);
    // The record is read anyway, and its reading made its key: an entry whose key is not
    // its record's names another record than the one it was made for.
    const size_t k = static_cast<size_t>(ntx_key_size(e));
    if (e->keybuf != nullptr && std::memcmp(e->keybuf, item_key(e->curitem), k) != 0) {
        e->damaged = 1;
        SysError(where, 3);
        return -1;
    }
    return 0;
}

int ntx_write_page(Ntobl* e, int32_t offset, const unsigned char* page) {
    if (offset <= 0 || offset % NTX_PAGE != 0 || os_write(e->fd, page, NTX_PAGE, offset) != NTX_PAGE) {
        e->damaged = 1;
        return -1;
    }
    return 0;
}

int32_t ntx_append_offset(Ntobl* e) {
    off_t end = -1;
    if (os_size(e->fd, &end) != 0 || end < 0 || end > INT32_MAX - 2 * NTX_PAGE) {
        e->damaged = 1;
        return -1;
    }
    int32_t off = static_cast<int32_t>((end + NTX_PAGE - 1) / NTX_PAGE * NTX_PAGE);
    return off < 2 * NTX_PAGE ? 2 * NTX_PAGE : off;
}

Uzel* ntx_root(const Ntobl* e) {
    Uzel* n = e->node;
    while (n != nullptr && n->parent != nullptr) n = n->parent;
    return n;
}

Uzel* ntx_bottom(const Ntobl* e) {
    Uzel* n = e->node;
    while (n != nullptr && n->child != nullptr) n = n->child;
    return n;
}

int ntx_key_cmp(const char* key, int len, const unsigned char* item) {
    return len > 0 ? std::memcmp(key, item_key(item), static_cast<size_t>(len)) : 0;
}

int ntx_entry_cmp(const char* key, int len, int32_t recno, const unsigned char* item) {
    int c = ntx_key_cmp(key, len, item);
    if (c != 0) return c;
    int32_t r = item_recno(item);
    return recno < r ? -1 : (recno > r ? 1 : 0);
}

int ntx_search_len(const Ntobl* e, const char* key) {
    if (key == nullptr) return 0;
    size_t n = std::strlen(key);
    size_t k = static_cast<size_t>(ntx_key_size(e));
    return static_cast<int>(n < k ? n : k);
}
