// Moving through the current table in index order: Ntxtop_index and Ntxskip_index, which
// Ntxtop and Ntxskip hand over to when the current index is a real one.
//
// The position is (entry's node, its idx); it may rest on a key of an inner page, and,
// after a forward step off the end of a tree of more than one level, on the root's count
// slot, with the record left on the last one read. One call of Ntxskip_index moves one
// visible record in the scope. When the walk runs off either end it turns once and comes
// back to the last record that counts, reporting the end it met through Eof_flag or
// Bof_flag; when it has turned at both ends no record counts and both flags are set.
//
// A page that cannot be read stops the move at the fault with the flag of the direction
// set; the path stays one valid page per level (pageio.h).

#include <cstring>

#include "ntx/pageio.h"
#include "toolkit/toolkit.h"

static int step_down(Ntobl* e, Uzel* n, const char* where) {
    if (ntx_read_page(e, item_child(page_item(n->buf, n->idx)), n->child) != 0) {
        SysError(where, 3);
        return -1;
    }
    return 0;
}

int32_t Ntxtop_index(void) {
    Ntobl* e = ntx_current();
    if (e == nullptr) return Recno();
    DB* db = Cur_db;
    e->walked = 0;
    if (db->scope_on != nullptr) {
        Ntxfind(db->scope_lo != nullptr ? db->scope_lo : "", 1);
        if (Ntx_found == 0) {
            if (db->scope_hi != nullptr) {
                while (Eof_flag == 0 && Ntxscope(item_key(e->curitem)) == 0) Ntxskip(1);
            } else {
                dbf_set_flags(1, Bof_flag);
            }
        }
        return Recno();
    }
    Uzel* n = ntx_root(e);
    n->idx = 0;
    e->node = n;
    e->curitem = page_item(n->buf, 0);
    while (n->child != nullptr) {
        if (step_down(e, n, "Ntxtop - Ошибка чтения узла...") != 0) {
            dbf_set_flags(1, 1);
            return Recno();
        }
        n = n->child;
        n->idx = 0;
        e->node = n;
        e->curitem = page_item(n->buf, 0);
    }
    if (n->count == 0) {
        // Ntxtop comes here only for a table with records, each of which has its entry.
        e->damaged = 1;
        SysError("Ntxtop - Ошибка чтения узла...", 3);
        Dbfgoto(0);  // both ends at once, as an empty table has
        return Recno();
    }
    if (ntx_goto_item(e, "Ntxtop - Ошибка чтения узла...") != 0) {
        dbf_set_flags(1, 1);
        return Recno();
    }
    e->walked = 1;
    e->walk_dir = 1;
    while (Eof_flag == 0 && Dbf_visible() == 0) Ntxskip(1);
    return Recno();
}

static const char* const skip_fault = "Ntxskip - Ошибка чтения узла...";

// Whether the position is the index's last entry: the last key of the last leaf, every
// level above it on its rightmost child.
static bool at_last_entry(const Ntobl* e) {
    const Uzel* n = e->node;
    if (n->child != nullptr || n->idx != n->count - 1) return false;
    for (const Uzel* p = n->parent; p != nullptr; p = p->parent)
        if (p->idx != p->count) return false;
    return true;
}

// Counts the step of a walk from one end onto an entry; at the other end (done), a walk
// that passed another number of entries than the table has records went past pages that
// are not the tree's, or missed some: damage, reported. No count is kept under a scope,
// which hides entries from the walk. 0, or -1 after the report.
static int count_walk(Ntobl* e, bool done) {
    if (e->walked <= 0 || Cur_db->scope_on != nullptr) return 0;
    if (!done) {
        ++e->walked;
        return 0;
    }
    const bool whole = e->walked == Reccount();
    e->walked = 0;
    if (whole) return 0;
    e->damaged = 1;
    SysError(skip_fault, 3);
    return -1;
}

// One step from the position, forward or backward. Sets Eof_flag or Bof_flag at the ends.
// 0, or -1 when a page could not be read.
static int step(Ntobl* e, bool forward) {
    Uzel* n = e->node;
    for (;;) {
        if (n->child == nullptr) {
            if (forward) {
                if (n->idx < n->count - 1) {
                    ++n->idx;
                    return 0;
                }
                if (n->parent == nullptr) {
                    dbf_set_flags(1, Bof_flag);
                    return 0;
                }
                n = n->parent;
                e->node = n;
                if (n->idx == n->count) continue;  // the leaf was the rightmost child
                return 0;
            }
            if (n->idx > 0) {
                --n->idx;
                return 0;
            }
            if (n->parent == nullptr) {
                dbf_set_flags(Eof_flag, 1);
                return 0;
            }
            for (;;) {
                n = n->parent;
                e->node = n;
                if (n->idx > 0) {
                    --n->idx;
                    return 0;
                }
                if (n->parent != nullptr) continue;
                // The first key of the index: stay on it.
                dbf_set_flags(Eof_flag, 1);
                e->node = ntx_bottom(e);
                return 0;
            }
        }
        if (forward) {
            if (n->idx < n->count && item_child(page_item(n->buf, n->idx + 1)) != 0) {
                ++n->idx;
                while (n->child != nullptr) {
                    if (step_down(e, n, skip_fault) != 0) return -1;
                    n = n->child;
                    n->idx = 0;
                    e->node = n;
                }
                return 0;
            }
            if (n->parent != nullptr) {
                n = n->parent;
                e->node = n;
            } else {
                dbf_set_flags(1, Bof_flag);
            }
            if (n->idx == n->count && Eof_flag == 0) continue;
            return 0;
        }
        while (n->child != nullptr) {
            if (step_down(e, n, skip_fault) != 0) return -1;
            n = n->child;
            n->idx = static_cast<int16_t>(n->count > 0 ? n->count - 1 : 0);
            e->node = n;
            if (n->child != nullptr && item_child(page_item(n->buf, n->idx + 1)) != 0) ++n->idx;
        }
        return 0;
    }
}

void Ntxskip_index(int n) {
    Ntobl* e = ntx_current();
    if (e == nullptr) return;
    bool forward = n > 0;
    dbf_set_flags(0, 0);
    bool turned_at_end = false;
    bool turned_at_start = false;
    int32_t records = Reccount();
    // Each move must go on in (key, record number) order: a page shared by two parents
    // or keys out of order would otherwise make a walk revisit records without end.
    int key_size = hdr_key_size(e->hdr);
    unsigned char last_key[NTX_PAGE];
    std::memcpy(last_key, item_key(e->curitem), static_cast<size_t>(key_size));
    int32_t last_recno = item_recno(e->curitem);
    // In a sound index each step passes a different entry and the walk turns at most
    // twice, so more steps than that mean pages that point at each other.
    int64_t steps_left = 2 * static_cast<int64_t>(records) + 8;
    // A walk is counted from the end it began at, in its direction only.
    if (e->walked > 0 && e->walk_dir != (forward ? 1 : -1)) e->walked = 0;
    if (e->walked == 0 && !forward && at_last_entry(e)) {
        e->walked = 1;
        e->walk_dir = -1;
    }
    for (;;) {
        if (--steps_left < 0) {
            e->damaged = 1;
            SysError(skip_fault, 3);
            if (forward) dbf_set_flags(1, Bof_flag);
            else dbf_set_flags(Eof_flag, 1);
            break;
        }
        if (step(e, forward) != 0) {
            // Stop at the fault: the end of the index in this direction, as far as this
            // walk can tell.
            if (forward) dbf_set_flags(1, Bof_flag);
            else dbf_set_flags(Eof_flag, 1);
            break;
        }
        bool moved = Eof_flag == 0 && Bof_flag == 0;
        if (count_walk(e, !moved) != 0) {
            // The end of the index in this direction, as for a page that cannot be read.
            if (forward) Eof_flag = 1;
            else Bof_flag = 1;
            break;
        }
        if (Eof_flag == 0) {
            e->curitem = page_item(e->node->buf, e->node->idx);
            if (moved) {
                int c = ntx_entry_cmp(reinterpret_cast<const char*>(last_key), key_size, last_recno, e->curitem);
                // Equal is allowed: off the end of a tree the position rests on the
                // root's count slot, and the step back lands on the same last entry.
                if (forward ? c > 0 : c < 0) {
                    e->damaged = 1;
                    SysError(skip_fault, 3);
                    if (forward) dbf_set_flags(1, Bof_flag);
                    else dbf_set_flags(Eof_flag, 1);
                    break;
                }
                std::memcpy(last_key, item_key(e->curitem), static_cast<size_t>(key_size));
                last_recno = item_recno(e->curitem);
            }
            if (ntx_goto_item(e, skip_fault) != 0) {
                // A record the table lacks: the end of the index in this direction, as
                // for a page that cannot be read.
                if (forward) dbf_set_flags(1, Bof_flag);
                else dbf_set_flags(Eof_flag, 1);
                break;
            }
        }
        if (Dbf_visible() != 0 && Ntxscope(item_key(e->curitem)) != 0) break;
        if (forward) {
            if (Eof_flag != 0 || Ntxscope(item_key(e->curitem)) == 0) {
                e->walked = 0;  // turning: no longer a walk from one end
                forward = false;
                dbf_set_flags(0, Bof_flag);
                turned_at_end = true;
            }
        } else if (Bof_flag != 0 || Ntxscope(item_key(e->curitem)) == 0) {
            e->walked = 0;
            forward = true;
            dbf_set_flags(Eof_flag, 0);
            turned_at_start = true;
        }
        if (turned_at_end && turned_at_start) break;
    }
    if (turned_at_end) dbf_set_flags(1, Bof_flag);
    if (turned_at_start) dbf_set_flags(Eof_flag, 1);
}
