// Key insertion: the new record's key goes into the leaf where (key, record number)
// belongs; a page that overflows splits, its middle item moving up, and a split of the
// root grows a new root above it.
//
// What insertion keeps true:
//   (1) Equal keys stay ordered by record number: an entry goes after every entry that is
//       smaller than or equal to it.
//   (2) A split keeps the upper half at the page's old offset, so the parent item that
//       already points there stays valid; the lower half goes to a new page at the end of
//       the file and the promoted middle item, pointing at it, goes in front.
//   (3) Pages reach the file in the order: split page, new lower page, then the parent
//       (or the new root and the header). A write that fails is reported and the index
//       is marked damaged, so that it is rebuilt at its next open.
//   (4) The path keeps one node per level: the node a new root needs is allocated before
//       anything is written, so a failed allocation leaves the index as it was.

#include <cstring>

#include "ntx/keyrule.h"
#include "ntx/pageio.h"
#include "toolkit/platform.h"
#include "toolkit/toolkit.h"

static const char* const write_fault = "Ikey_add - Ошибка записи узла...";

// Position, counted from 1, of the first item the entry (len key bytes, recno) is smaller
// than: it goes after every item smaller than or equal to it.
static int position_in_page(const unsigned char* page, const char* key, int len, int32_t recno) {
    int count = page_count(page);
    if (count <= 0) return 1;
    int lo = 0;
    int hi = count;
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        if (ntx_entry_cmp(key, len, recno, page_item(page, mid)) >= 0) lo = mid + 1;
        else hi = mid;
    }
    return lo + 1;
}

int key_pos(const unsigned char* page, const char* key, int32_t recno) {
    Ntobl* e = ntx_current();
    if (e == nullptr) return 1;
    return position_in_page(page, key, ntx_search_len(e, key), recno);
}

int key_find(const char* key, int32_t recno, int32_t* leaf) {
    Ntobl* e = ntx_current();
    if (e == nullptr) return -1;
    Uzel* n = ntx_root(e);
    *leaf = hdr_root(e->hdr);
    for (;;) {
        int p = key_pos(n->buf, key, recno);
        if (n->child == nullptr) {
            e->node = n;
            return p;
        }
        n->idx = static_cast<int16_t>(p - 1);
        *leaf = item_child(page_item(n->buf, p - 1));
        if (ntx_read_page(e, *leaf, n->child) != 0) {
            SysError("key_find - Ошибка чтения узла...", 4);
            return -1;
        }
        n = n->child;
    }
}

// Puts the item (key of exactly key size bytes, taken as bytes) into the page of the entry's
// node so that it becomes item p - 1. Ikey_put is the same for a key text.
static void put_item(Ntobl* e, int p, const char* key, int32_t recno, int32_t child) {
    unsigned char* page = e->node->buf;
    int s = ntx_item_size(e);
    int m = ntx_max(e);
    int c = page_count(page);
    if (c < 0 || c > m) return;  // cannot happen to a checked page
    if (p < 1) p = 1;
    if (p > c + 1) p = c + 1;
    // The new item takes the count slot's area; the count slot moves to the next free
    // area, unless the page is full and the split will give both halves new ones.
    unsigned char* area = page_item(page, c);
    if (c < m) std::memcpy(page_item(page, c + 1), area, static_cast<size_t>(s));
    set_item(area, child, recno, key, s - 8);
    e->curitem = area;
    set_page_count(page, c + 1);
    int moved = page_slot(page, c);
    for (int j = c; j > p - 1; --j) set_page_slot(page, j, page_slot(page, j - 1));
    set_page_slot(page, p - 1, moved);
}

int Ikey_put(int p, const char* key, int32_t recno, int32_t child) {
    Ntobl* e = ntx_current();
    if (e == nullptr) return -1;
    int k = ntx_key_size(e);
    char padded[NTX_PAGE];
    int len = ntx_search_len(e, key);
    std::memcpy(padded, key, static_cast<size_t>(len));
    std::memset(padded + len, ' ', static_cast<size_t>(k - len));
    put_item(e, p, padded, recno, child);
    return 0;
}

// Splits the overfull page of node n (items 0 .. M) that lives at offset. The upper half
// stays in n and at offset; the lower half is appended; the middle item, its child set
// to the lower page, goes into promoted. For an inner page, rightmost is the child of the
// count slot that the overflow overwrote. 0, or -1 after a reported write failure.
static int split(Ntobl* e, Uzel* n, int32_t offset, bool inner, int32_t rightmost, unsigned char* promoted) {
    int k = ntx_key_size(e);
    int s = ntx_item_size(e);
    int m = ntx_max(e);
    int h = m / 2;
    int a = ntx_areas_start(m);
    unsigned char lower[NTX_PAGE] = {};
    unsigned char upper[NTX_PAGE] = {};
    page_identity(lower, m, k);
    page_identity(upper, m, k);
    for (int j = 0; j < h; ++j) {
        std::memcpy(lower + a + j * s, page_item(n->buf, j), static_cast<size_t>(s));
        std::memcpy(upper + a + j * s, page_item(n->buf, h + 1 + j), static_cast<size_t>(s));
    }
    set_page_count(lower, h);
    set_page_count(upper, h);
    std::memcpy(promoted, page_item(n->buf, h), static_cast<size_t>(s));
    if (inner) {
        put_le32(lower + a + h * s, item_child(promoted));
        put_le32(upper + a + h * s, rightmost);
    }
    std::memcpy(n->buf, upper, NTX_PAGE);
    n->count = static_cast<int16_t>(h);
    if (ntx_write_page(e, offset, upper) != 0) {
        SysError(write_fault, 4);
        return -1;
    }
    int32_t lower_at = ntx_append_offset(e);
    if (lower_at < 0 || ntx_write_page(e, lower_at, lower) != 0) {
        SysError(write_fault, 4);
        return -1;
    }
    put_le32(promoted, lower_at);
    return 0;
}

static Uzel* new_node(int item_size) {
    Uzel* n = static_cast<Uzel*>(mem_calloc(sizeof(Uzel)));
    if (n == nullptr) return nullptr;
    n->buf = static_cast<unsigned char*>(mem_calloc(static_cast<size_t>(NTX_PAGE + item_size)));
    if (n->buf == nullptr) {
        mem_free(n);
        return nullptr;
    }
    return n;
}

static void free_node(Uzel* n) {
    if (n == nullptr) return;
    mem_free(n->buf);
    mem_free(n);
}

// Cuts trailing blanks, carriage returns and line feeds off the stored expression; the
// shortened text is what the header gets at close.
static void trim_expression(Ntobl* e) {
    char* expr = reinterpret_cast<char*>(e->hdr + NTX_KEY_EXPR);
    size_t n = strnlen(expr, 256);
    while (n > 0 && (expr[n - 1] == ' ' || expr[n - 1] == '\r' || expr[n - 1] == '\n')) expr[--n] = '\0';
}

void Ikey_add(void) {
    Ntobl* e = ntx_current();
    if (e == nullptr) return;
    e->walked = 0;  // the index a walk was counting has one entry more
    trim_expression(e);
    int s = ntx_item_size(e);
    int m = ntx_max(e);
    char key[NTX_PAGE];
    if (e->plan == nullptr || e->plan->length != ntx_key_size(e)) return;  // an open entry always has it
    key_plan_key(e->plan, key);
    int32_t recno = Recno();

    int32_t at;
    int p = key_find(key, recno, &at);
    if (p < 0) return;  // reported; the entry is marked damaged
    Uzel* leaf = e->node;

    // The split reaches the root exactly when every page on the path is full.
    Uzel* spare = nullptr;
    bool all_full = true;
    for (Uzel* n = leaf; n != nullptr; n = n->parent) {
        if (n->count < m) {
            all_full = false;
            break;
        }
    }
    if (all_full) {
        spare = new_node(s);
        if (spare == nullptr) {
            SysError("Ikey_add-Uzel:", 8);
            e->damaged = 1;
            return;
        }
    }

    Ikey_put(p, key, recno, 0);
    if (page_count(leaf->buf) <= m) {
        if (ntx_write_page(e, at, leaf->buf) != 0) SysError(write_fault, 4);
        leaf->count = static_cast<int16_t>(page_count(leaf->buf));
        leaf->idx = static_cast<int16_t>(p - 1);
        return;
    }

    unsigned char promoted[NTX_PAGE];
    int32_t old_root = at;
    Uzel* n = leaf;
    if (split(e, n, at, false, 0, promoted) != 0) goto reposition;
    while (n->parent != nullptr) {
        Uzel* parent = n->parent;
        e->node = parent;
        // The promoted key keeps all its bytes, whatever they are: it is not a text.
        const char* pkey = reinterpret_cast<const char*>(item_key(promoted));
        int q = position_in_page(parent->buf, pkey, s - 8, item_recno(promoted));
        int32_t rightmost = page_count(parent->buf) == m ? item_child(page_item(parent->buf, m)) : 0;
        put_item(e, q, pkey, item_recno(promoted), item_child(promoted));
        int32_t parent_at = parent->parent != nullptr
                                ? item_child(page_item(parent->parent->buf, parent->parent->idx))
                                : hdr_root(e->hdr);
        if (page_count(parent->buf) <= m) {
            if (ntx_write_page(e, parent_at, parent->buf) != 0) SysError(write_fault, 4);
            parent->count = static_cast<int16_t>(page_count(parent->buf));
            goto reposition;
        }
        if (split(e, parent, parent_at, true, rightmost, promoted) != 0) goto reposition;
        old_root = parent_at;
        n = parent;
    }

    {
        // The root was split: a new root above it holds the promoted item, the old
        // root's offset (now the upper half) as its rightmost child.
        Uzel* root = n;
        int k = s - 8;
        int a = ntx_areas_start(m);
        std::memset(root->buf + a, 0, static_cast<size_t>(NTX_PAGE - a));
        page_identity(root->buf, m, k);
        std::memcpy(page_item(root->buf, 0), promoted, static_cast<size_t>(s));
        put_le32(page_item(root->buf, 1), old_root);
        set_page_count(root->buf, 1);
        root->count = 1;
        root->idx = 0;
        int32_t root_at = ntx_append_offset(e);
        if (root_at < 0 || ntx_write_page(e, root_at, root->buf) != 0) {
            SysError(write_fault, 4);
        } else {
            put_le32(e->hdr + NTX_ROOT, root_at);
            if (os_write(e->fd, e->hdr, NTX_HDR_SIZE, 0) != NTX_HDR_SIZE) {
                e->damaged = 1;
                SysError(write_fault, 4);
            }
        }
        Uzel* bottom = ntx_bottom(e);
        bottom->child = spare;
        spare->parent = bottom;
        spare = nullptr;
    }

reposition:
    free_node(spare);
    Ntxgoto(recno);
}
