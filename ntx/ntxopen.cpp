// Opening and closing the index entries of the current work area: Ntxuse, Ntxfikt and
// ntxclose, and the stamp protocol that ties an index file to its table.
//
// Index file states and the routine that moves between them:
//   missing --Reindex--> built(stamp = table's) --Ntxuse--> open(stamp = 0) --ntxclose--> closed(stamp = table's)
// (1) While open, the stamp on disk is zero, so a file left open by a crash never matches
//     its table and is rebuilt at its next open.
// (1a) A closed or built index also keeps the table's record count and the table file's
//     identity of that moment (modification time to the nanosecond, size, inode:
//     dbf/identity.h) in the header page's zero area (page.h). The stamp has one-second
//     resolution and no hour, so a table made anew or changed in place in the same second
//     may carry a stamp the index holds; its identity has changed all the same, and the
//     index is stale. An index that keeps no identity (a file of the layout alone) cannot
//     be shown current beyond its stamp and is rebuilt at open, so it is never closed with
//     a count and an identity it did not earn.
// (2) An index whose header does not fit (signature, version, sizes, expression, root) or
//     whose leftmost path cannot be read is reported and rebuilt at once from the table;
//     one found damaged while open, or passed by an append made in record order, is closed
//     with a zero stamp and rebuilt at its next open.
// (3) Opening either links a complete entry (path of one node per level, key buffer,
//     parts) or leaves the work area exactly as it was.
// (4) The root page in memory is the root page on disk; key insertion keeps it so.


#include <cstring>

#include "dbf/dbf_internal.h"
#include "dbf/filelock.h"
#include "ntx/keyrule.h"
#include "ntx/pageio.h"
#include "toolkit/platform.h"
#include "toolkit/toolkit.h"

static const char* const fikt_name = "Fikt_area";
static const char* const header_fault = "Ntxuse - Ошибка в заголовке...";
static const char* const descent_fault = "Ntxuse - Ошибка чтения узла...";
// No sound tree is deeper: below the root every page holds at least two keys.
enum { MAX_LEVELS = 32, OPEN_NODE_BYTES = 1048 };

static Uzel* new_open_node(void) {
    Uzel* n = static_cast<Uzel*>(mem_calloc(sizeof(Uzel)));
    if (n == nullptr) return nullptr;
    n->buf = static_cast<unsigned char*>(mem_calloc(OPEN_NODE_BYTES));
    if (n->buf == nullptr) {
        mem_free(n);
        return nullptr;
    }
    return n;
}

// Frees n and every node below it.
static void free_below(Uzel* n) {
    while (n != nullptr) {
        Uzel* below = n->child;
        mem_free(n->buf);
        mem_free(n);
        n = below;
    }
}

static void free_path(Uzel* n) {
    while (n != nullptr && n->parent != nullptr) n = n->parent;
    free_below(n);
}

static void free_entry(Ntobl* e) {
    if (e->fd > 0) {
        file_unlock(e->fd);
        os_close(e->fd);
    }
    free_path(e->node);
    STRFREE(&e->name);
    STRFREE(&e->keybuf);
    M_FREE(&e->parts);
    key_plan_free(&e->plan);
    mem_free(e);
}

static int header_fits(const unsigned char* hdr, off_t file_size) {
    int k = hdr_key_size(hdr);
    if (get_le16u(hdr + NTX_SIGNATURE) != 6 || get_le16u(hdr + NTX_VERSION) != 1) return 0;
    if (k < 1 || k > 194 || get_le16(hdr + NTX_ITEM_SIZE) != k + 8) return 0;
    if (hdr_max_items(hdr) != ntx_max_items(k)) return 0;
    if (memchr(hdr + NTX_KEY_EXPR, '\0', 257) == nullptr) return 0;
    int32_t root = hdr_root(hdr);
    if (root <= 0 || root % NTX_PAGE != 0 || root > file_size - NTX_PAGE) return 0;
    return 1;
}

// Whether the identity e's file keeps is that of the current table as it is now. A file
// that keeps none (one of the layout alone, or left by a build that was never made
// current) cannot be shown current beyond its stamp, and is not taken as current.
static bool identity_matches(const Ntobl* e) {
    unsigned char area[NTX_IDENTITY_SIZE];
    Dbf_identity kept, table;
    if (os_read(e->fd, area, sizeof area, NTX_IDENTITY) != static_cast<ssize_t>(sizeof area)) return false;
    if (!ntx_get_identity(area, &kept)) return false;
    return dbf_identity_of(Dbf_fd, &table) == 0 && dbf_identity_same(&kept, &table);
}

// STALE: sound but not current; FAULT: the header is sound but its expression or pages are
// not; FAULT_HEADER: the header itself cannot be used (nor its expression).
enum Load { LOADED, STALE, FAULT, FAULT_HEADER };

// Whether the depth of e's path (one node per level) is one a tree holding one entry per
// record of the table can have: full pages of M keys hold at most (M+1)^L - 1 entries in
// L levels, and a tree of L levels holds at least 2^L - 1 (a root and every page below it
// with one key at least). A root moved to another page of the tree, or a header naming a
// page of another index, mostly fails this at once.
static bool depth_fits(const Ntobl* e) {
    int levels = 0;
    for (const Uzel* n = ntx_root(e); n != nullptr; n = n->child) ++levels;
    const long long records = Reccount();
    const long long m = hdr_max_items(e->hdr);
    long long most = m;  // entries L levels hold at most
    for (int l = 2; l <= levels && most < records; ++l) most = most * (m + 1) + m;
    if (most < records) return false;
    if (levels > 1 && (levels >= 62 || records < (1LL << levels) - 1)) return false;
    return true;
}

// Reads and checks the header of e's open file, compares it with the table (expr null:
// take the stored expression as it is) and builds the path down the leftmost edge.
static Load load(Ntobl* e, const char* expr) {
    e->node = ntx_root(e);
    free_below(e->node->child);
    e->node->child = nullptr;
    std::memset(e->node->buf, 0, OPEN_NODE_BYTES);
    e->node->count = 0;
    e->node->idx = 0;

    off_t size = -1;
    if (os_size(e->fd, &size) != 0) size = -1;
    if (os_read(e->fd, e->hdr, NTX_HDR_SIZE, 0) != NTX_HDR_SIZE || !header_fits(e->hdr, size)) {
        SysError(header_fault, 5);
        return FAULT_HEADER;
    }
    if (expr != nullptr && STRCOMP(expr, hdr_key_expr(e->hdr)) != 0) return STALE;
    if (std::memcmp(e->hdr + NTX_STAMP, Dbf_stamp, 6) != 0) return STALE;
    if (hdr_records_kept(e->hdr) && hdr_records(e->hdr) != Reccount()) return STALE;
    if (!identity_matches(e)) return STALE;

    M_FREE(&e->parts);
    STRSPLIT(hdr_key_expr(e->hdr), &e->parts, '+');
    key_plan_free(&e->plan);
    e->plan = key_plan_make("Ntxuse", hdr_key_expr(e->hdr));
    int k = hdr_key_size(e->hdr);
    if (e->parts == nullptr || e->plan == nullptr || e->plan->length != k) {
        SysError(header_fault, 5);
        return FAULT;
    }
    STRFREE(&e->keybuf);
    e->keybuf = static_cast<char*>(mem_calloc(static_cast<size_t>(k) + 2));
    if (e->keybuf == nullptr) {
        SysError("Ntxuse-keybuf:", 8);
        return FAULT;
    }

    // Each level needs a page of its own: a path longer than the file has pages is a loop.
    long levels_left = size / NTX_PAGE - 1;
    if (levels_left > MAX_LEVELS) levels_left = MAX_LEVELS;
    Uzel* n = e->node;
    int32_t at = hdr_root(e->hdr);
    for (;;) {
        if (--levels_left < 0 || ntx_read_page_as(e, at, n, -1) != 0) {
            SysError(descent_fault, 4);
            return FAULT;
        }
        e->node = n;
        e->curitem = page_item(n->buf, 0);
        at = item_child(e->curitem);
        if (at == 0) break;
        Uzel* below = new_open_node();
        if (below == nullptr) {
            SysError("Ntxuse-Uzel:", 8);
            return FAULT;
        }
        below->parent = n;
        n->child = below;
        n = below;
    }
    if (!depth_fits(e)) {
        SysError(descent_fault, 4);
        return FAULT;
    }
    e->damaged = 0;
    e->walked = 0;
    return LOADED;
}

// Appends e at the end of the current area's index list and makes it the current index.
// Only a fully made entry is linked, so a failed open leaves the area as it was.
static void link_current_entry(Ntobl* e) {
    if (Cur_obl->ntx_head == nullptr) {
        Cur_obl->ntx_head = e;
    } else {
        Ntobl* tail = Cur_obl->ntx_head;
        while (tail->next != nullptr) tail = tail->next;
        tail->next = e;
    }
    Cur_obl->ntx_cur = e;
}

char* Ntxuse(const char* file, const char* expr) {
    WORKAREA_CHECKED("Ntxuse");
    if (Cur_obl == nullptr || Cur_db == nullptr) return nullptr;
    if (file == nullptr) file = "";
    bool have_expr = expr != nullptr && expr[0] != '\0';
    char* base = dbf_file_name(file, "");
    char* path = ntx_file_name(file);
    if (base == nullptr || path == nullptr) {
        STRFREEN(&base, &path, static_cast<char**>(nullptr));
        return nullptr;
    }
    if (!FILEEXIST(path)) {
        if (!have_expr) {
            // Nothing to build it from.
            SysError_named("Ntxuse - Ошибка открытия файла ", path, 4);
            STRFREEN(&base, &path, static_cast<char**>(nullptr));
            return nullptr;
        }
        // A build that failed has reported, once; opening what it left (nothing, or a file
        // never current) would only build it again or report the same fault anew.
        if (Reindex(expr, file, 100, -1) != 0) {
            STRFREEN(&base, &path, static_cast<char**>(nullptr));
            return nullptr;
        }
    }

    Ntobl* e = static_cast<Ntobl*>(mem_calloc(sizeof(Ntobl)));
    if (e == nullptr) {
        if (Cur_obl->ntx_head == nullptr) SysError("Ntxuse-Ntobl:", 8);
        else SysError("Ntxuse-Sled:", 4);
        STRFREEN(&base, &path, static_cast<char**>(nullptr));
        return nullptr;
    }
    e->fd = -1;
    e->name = base;
    e->node = new_open_node();
    if (e->node == nullptr) {
        SysError("Ntxuse-Uzel:", 8);
        free_entry(e);
        STRFREE(&path);
        return nullptr;
    }
    // Locked for as long as the entry is open: every open writes the file (its stamp).
    int fd = os_open(path, OS_READ | OS_WRITE);
    if (fd > 0 && file_lock(fd, path, 1, "Ntxuse") != 0) {
        os_close(fd);
        STRFREE(&path);
        free_entry(e);
        return nullptr;
    }
    if (fd <= 0) {
        if (fd == 0) os_close(fd);
        SysError_named("Ntxuse - Ошибка открытия файла ", path, 4);
        STRFREE(&path);
        free_entry(e);
        return nullptr;
    }
    e->fd = fd;
    STRFREE(&path);

    Load state = load(e, have_expr ? expr : nullptr);
    if (state != LOADED) {
        // Rebuild in place from the table, with the requested expression or, when none
        // was given, the one the file holds (if its header could be read at all).
        char stored[257] = {};
        if (!have_expr && state != FAULT_HEADER) std::memcpy(stored, hdr_key_expr(e->hdr), 256);
        const char* rebuild_expr = have_expr ? expr : (stored[0] != '\0' ? stored : nullptr);
        if (rebuild_expr == nullptr) {
            free_entry(e);
            return nullptr;
        }
        if (Reindex(rebuild_expr, file, 100, e->fd) != 0 || load(e, rebuild_expr) != LOADED) {
            free_entry(e);
            return nullptr;
        }
    }

    static const unsigned char zero[7] = {};
    std::memset(e->hdr + NTX_STAMP, 0, 7);
    if (os_write(e->fd, zero, 6, NTX_STAMP) != 6) {
        SysError(header_fault, 5);
        free_entry(e);
        return nullptr;
    }

    link_current_entry(e);
    Dbf_read_singly();
    Ntxtop();
    return e->name;
}

void Ntxfikt(void) {
    WORKAREA_CHECKED("Ntxfikt");
    if (Cur_obl == nullptr) return;
    Ntobl* e = static_cast<Ntobl*>(mem_calloc(sizeof(Ntobl)));
    if (e == nullptr) {
        if (Cur_obl->ntx_head == nullptr) SysError("Ntxuse-Ntobl:", 8);
        else SysError("Ntxuse-Sled:", 4);
        return;
    }
    e->fd = -1;
    if (STRCPY(&e->name, fikt_name) == nullptr) {
        mem_free(e);
        return;
    }
    link_current_entry(e);
}

int ntxclose(const char* name) {
    WORKAREA_CHECKED("ntxclose");
    if (Cur_obl == nullptr || Cur_obl->ntx_head == nullptr) return 1;
    if (name == nullptr) {
        Ntobl* cur = Cur_obl->ntx_cur;
        if (cur == nullptr) return 1;
        name = cur->fd > 0 ? cur->name : fikt_name;
    }
    Ntobl* prev = nullptr;
    Ntobl* e = Cur_obl->ntx_head;
    while (e != nullptr && STRCOMP(e->name != nullptr ? e->name : "", name) != 0) {
        prev = e;
        e = e->next;
    }
    if (e == nullptr) {
        SysError_named("Нет индекса ", name, 2);
        return 1;
    }
    if (prev == nullptr) {
        Cur_obl->ntx_head = e->next;
        Cur_obl->ntx_cur = e->next;
    } else {
        prev->next = e->next;
        Cur_obl->ntx_cur = prev;
    }
    if (e->fd < 0) {
        STRFREE(&e->name);
        mem_free(e);
        return 0;
    }
    // A damaged index, or one an append passed by (record order), keeps the zero stamp of
    // an open one, so that its next open rebuilds it.
    if (e->damaged) {
        std::memset(e->hdr + NTX_STAMP, 0, 7);
    } else {
        std::memcpy(e->hdr + NTX_STAMP, Dbf_stamp, 7);
        hdr_keep_records(e->hdr, Reccount());
    }
    // The header and, after it, the identity of the table as it is at this close: taken
    // from the table's file itself, after the last write its close makes (Dbf_close closes
    // the indexes after writing the table's header).
    unsigned char head[NTX_IDENTITY + NTX_IDENTITY_SIZE];
    std::memcpy(head, e->hdr, NTX_HDR_SIZE);
    Dbf_identity table;
    const bool known = !e->damaged && dbf_identity_of(Dbf_fd, &table) == 0;
    ntx_put_identity(head + NTX_IDENTITY, known ? &table : nullptr);
    int result = 0;
    if (os_write(e->fd, head, sizeof head, 0) != static_cast<ssize_t>(sizeof head)) {
        SysError_named("ntxclose - Ошибка при записи заголовка ", e->name, 3);
        result = 1;
    }
    // The entry is out of the list either way; its file and memory go with it.
    free_entry(e);
    return result;
}
