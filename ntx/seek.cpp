// Seeking in an index: by key (Ntxfind), on one exact entry (Ntxgorec), and going to a
// record of an indexed table (Ntxgoto).
//
// Each search starts at the root page held in memory and rereads every page below it.
// Within a page the search takes the first item not below the search (lower bound), so
// of equal keys the first in index order is found, which may stand in an inner page.
// A seek never moves past the last key of the leaf it reaches and never sets Eof_flag.
// A page that cannot be read ends the descent at the last good page: the position then
// lies on that page, whose buffer still holds what it held.

#include <cstring>

#include "dbf/dbf_internal.h"
#include "ntx/pageio.h"
#include "toolkit/toolkit.h"

uint8_t Ntx_found = 0;

// First item of the page, 0 .. count, that is not below the search key (len bytes).
static int first_not_below(const Uzel* n, const char* key, int len) {
    int lo = 0;
    int hi = n->count;
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        if (ntx_key_cmp(key, len, page_item(n->buf, mid)) > 0) lo = mid + 1;
        else hi = mid;
    }
    return lo;
}

// Same, with the record number taking part when keys are equal.
static int first_entry_not_below(const Uzel* n, const char* key, int len, int32_t recno) {
    int lo = 0;
    int hi = n->count;
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        if (ntx_entry_cmp(key, len, recno, page_item(n->buf, mid)) > 0) lo = mid + 1;
        else hi = mid;
    }
    return lo;
}

static void set_position(Ntobl* e, Uzel* n, int idx) {
    e->walked = 0;  // a seek is no walk from an end
    n->idx = static_cast<int16_t>(idx);
    e->node = n;
    e->curitem = page_item(n->buf, idx);
}

// The last key of a page when idx runs past it (a page that holds keys).
static int clamp_to_key(const Uzel* n, int idx) {
    return (idx >= n->count && n->count > 0) ? n->count - 1 : idx;
}

int Ntxfind(const char* key, int flag) {
    WORKAREA_CHECKED("Ntxfind");
    Ntx_found = 0;
    Ntobl* e = ntx_current();
    if (e == nullptr) return 0;
    if (key == nullptr) key = "";
    int len = ntx_search_len(e, key);
    Uzel* n = ntx_root(e);
    if (n->count == 0) return 0;

    Uzel* match = nullptr;  // an equal key seen on the way down, in an inner page
    int match_idx = 0;
    int idx;
    for (;;) {
        idx = first_not_below(n, key, len);
        bool equal = idx < n->count && ntx_key_cmp(key, len, page_item(n->buf, idx)) == 0;
        if (n->child == nullptr) {
            if (idx >= n->count) idx = clamp_to_key(n, idx);  // all keys below: the leaf's last
            if (equal) Ntx_found = 1;
            break;
        }
        n->idx = static_cast<int16_t>(idx);
        // An equal key in an inner page is only the first one if nothing equal stands
        // further down in the subtree before it.
        if (equal) {
            match = n;
            match_idx = idx;
        }
        if (ntx_read_page(e, item_child(page_item(n->buf, idx)), n->child) != 0) {
            SysError("Ntxfind - Ошибка чтения узла...", 3);
            idx = clamp_to_key(n, idx);
            break;
        }
        n = n->child;
    }
    if (Ntx_found == 1) {
        set_position(e, n, idx);
    } else if (match != nullptr) {
        Ntx_found = 1;
        set_position(e, match, match_idx);
    } else {
        set_position(e, n, idx);
    }
    if (flag == 0) return Ntx_found;

    if (ntx_goto_item(e, "Ntxfind - Ошибка чтения узла...") != 0) {
        Ntx_found = 0;
        return 0;
    }
    dbf_set_flags(0, Bof_flag);
    int result = Dbf_visible() ? Ntx_found : 0;
    if (Ntx_found == 1) {
        while (Eof_flag == 0 && Dbf_visible() == 0) Ntxskip(1);
        if (Eof_flag == 0 && ntx_key_cmp(key, len, e->curitem) == 0) result = 1;
    }
    Ntx_found = static_cast<uint8_t>(result);
    return result;
}

void Ntxgorec(const char* key, int32_t recno) {
    WORKAREA_CHECKED("Ntxgorec");
    Ntobl* e = ntx_current();
    if (e == nullptr) return;
    if (key == nullptr) key = "";
    int len = ntx_search_len(e, key);
    Uzel* n = ntx_root(e);
    if (n->count == 0) return;
    for (;;) {
        int idx = first_entry_not_below(n, key, len, recno);
        if (idx < n->count && ntx_entry_cmp(key, len, recno, page_item(n->buf, idx)) == 0) {
            set_position(e, n, idx);
            return;
        }
        if (n->child == nullptr) {
            // Not in the index: stay at the leaf the search reached, on a key of it; the
            // record is not moved.
            set_position(e, n, clamp_to_key(n, idx));
            return;
        }
        n->idx = static_cast<int16_t>(idx);
        if (ntx_read_page(e, item_child(page_item(n->buf, idx)), n->child) != 0) {
            SysError("Ntxgorec - Ошибка чтения узла...", 3);
            set_position(e, n, clamp_to_key(n, idx));
            return;
        }
        n = n->child;
    }
}

int Ntxgoto(int32_t n) {
    WORKAREA_CHECKED("Ntxgoto");
    if (Cur_db == nullptr) return 0;
    // Unlike a move in record order under an index, this one starts with clear flags;
    // Dbfgoto then clamps the number, sets the flag of the end it ran into and reads.
    dbf_set_flags(0, 0);
    Dbfgoto(n);
    Ntobl* e = ntx_current();
    if (e != nullptr && e->keybuf != nullptr) Ntxgorec(e->keybuf, Cur_db->recno);
    return 0;
}
