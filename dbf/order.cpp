// The order a work area is read in: which of its open indexes is current, and the key scope
// that navigation in key order keeps to.
//
// Callers choose both through these routines rather than through the work-area records, so
// that a scope is never half installed and the current index is always one of the area's
// own entries.

#include "dbf/dbf.h"
#include "dbf/dbf_internal.h"
#include "ntx/ntx.h"
#include "toolkit/toolkit.h"

int Dbf_set_order(int n) {
    WORKAREA_CHECKED("Dbf_set_order");
    if (Cur_obl == nullptr || n < 1) return -1;
    Ntobl* e = Cur_obl->ntx_head;
    for (int i = 1; e != nullptr && i < n; ++i) e = e->next;
    if (e == nullptr) return -1;
    Cur_obl->ntx_cur = e;
    return 0;
}

void Dbf_set_scope(const char* lo, const char* hi) {
    WORKAREA_CHECKED("Dbf_set_scope");
    if (Cur_db == nullptr) return;
    Cur_db->scope_on = nullptr;
    STRFREEN(&Cur_db->scope_lo, &Cur_db->scope_hi, nullptr);
    if (lo == nullptr) return;
    STRCPY(&Cur_db->scope_lo, lo);
    if (hi != nullptr) STRCPY(&Cur_db->scope_hi, hi);
    // A bound lost to a failed allocation (already reported) would widen the scope, so the
    // scope is installed only whole.
    if (Cur_db->scope_lo == nullptr || (hi != nullptr && Cur_db->scope_hi == nullptr)) {
        STRFREEN(&Cur_db->scope_lo, &Cur_db->scope_hi, nullptr);
        return;
    }
    Cur_db->scope_on = Cur_db;
}
