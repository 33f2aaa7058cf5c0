// The size of a work area's read buffer, for the index engine: one record a read while the
// table moves in key order, and a large buffer of its own while an index build reads the
// whole table through in record order.
//
// (1) The buffer a scan puts aside comes back with the window it held, so what the table
//     read before the scan is served again without a read.

#include <cstring>

#include "dbf/dbf.h"
#include "dbf/dbf_internal.h"
#include "toolkit/toolkit.h"

void Dbf_read_singly(void) {
    if (Cur_db != nullptr) Cur_db->buf_recs = 1;
}

void Dbf_scan_begin(Dbf_scan_saved* saved) {
    WORKAREA_CHECKED("Dbf_scan_begin");
    std::memset(saved, 0, sizeof *saved);
    DB* db = Cur_db;
    if (db == nullptr) return;
    const int reclen = dbf_rec_len(db);
    if (reclen <= 0) return;
    int32_t recs = (1 << 20) / reclen;
    if (recs <= db->buf_recs) return;
    saved->own = static_cast<char*>(mem_alloc(static_cast<size_t>(recs) * reclen + 4));
    if (saved->own == nullptr) return;  // the table's own buffer serves, only slower
    saved->db = db;
    saved->buf = db->buf;
    saved->rec = db->rec;
    saved->buf_recs = db->buf_recs;
    saved->buf_first = db->buf_first;
    saved->buf_bytes = db->buf_bytes;
    db->buf = saved->own;
    db->rec = saved->own;
    db->buf_recs = recs;
    db->buf_bytes = 0;  // nothing read into it yet
}

void Dbf_scan_end(Dbf_scan_saved* saved) {
    WORKAREA_CHECKED("Dbf_scan_end");
    if (saved->own == nullptr) return;
    DB* db = saved->db;
    db->buf = saved->buf;
    db->rec = saved->rec;
    db->buf_recs = saved->buf_recs;
    db->buf_first = saved->buf_first;
    db->buf_bytes = saved->buf_bytes;
    mem_free(saved->own);
    saved->own = nullptr;
}

void Dbf_mark_changed(void) {
    if (Cur_db != nullptr) Cur_db->changed = 1;
}
