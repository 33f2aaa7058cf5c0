// The index build: every record's key through the external sort, then the B-tree written
// bottom-up in one sequential pass.
//
// The shape of the tree is planned from the record count before the first page is
// written, which is what lets the header (with the root's offset) go first and every
// other page be written exactly once, in file order:
//   (1) all leaves lie at level L; each page of level i holds quota[i] keys, the first
//       extra[i] pages of the level one more; the root takes what reaches level 1;
//   (2) pages are written the moment they are complete, so the writer holds one page
//       image per level and never reads the file back;
//   (3) the root is the last page written, at the offset the header already names.
// A build that cannot start (key too long, fill other than 100, the sort or the tree
// writer failing to start) reports, releases what it made and writes nothing further.
// A write that fails (full disk, file-size limit) is reported once with the system's
// reason; the index file is then disowned (zero stamp, or removed when it holds no whole
// header), because an index is either right or rebuilt at its next open, never a
// part of a tree that passes for current.

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "dbf/dbf.h"
#include "dbf/dbf_internal.h"
#include "ntx/keyrule.h"
#include "ntx/ntx.h"
#include "ntx/page.h"
#include "toolkit/platform.h"
#include "toolkit/toolkit.h"
#include "toolkit/whole_io.h"

// Longest key for which the plan gives a well-formed tree: four keys per page.
static const int max_key_size = 194;

// ---- Tree writer ---------------------------------------------------------------------------

// Leaves the index file in fd (named path; null: name unknown) so that no open takes it as
// current: a zero stamp in a whole header, as an index found damaged gets; without a whole
// header the file goes, so that the next open builds it afresh instead of reporting a
// header it cannot read. Neither needs new room on disk, so it holds under the very limit
// that stopped the build.
static void disown_index(int fd, const char* path) {
    static const unsigned char zero[7] = {};
    off_t size = 0;
    if (os_size(fd, &size) == 0 && size >= NTX_PAGE && os_write(fd, zero, sizeof zero, NTX_STAMP) == sizeof zero) return;
    if (os_truncate(fd, 0) != 0) {
        // Not examined: the file goes all the same where its name is known.
    }
    if (path != nullptr) (void)os_remove(path);
}

// Writes n bytes at p at the handle's position. The first failure is reported with the
// system's reason and kept in write_err; later writes then do nothing. 0, or -1.
static int index_write(Reindex_ctl* ctl, const void* p, size_t n) {
    return write_whole_reported(ctl->fd, p, n, at_position, &ctl->write_err,
                                "Reindex - Ошибка записи в индексный файл...");
}

// Releases a writer without writing anything: the way out of a start that failed.
static void reindex_release(Reindex_ctl** ctl) {
    Reindex_ctl* c = *ctl;
    if (c == nullptr) return;
    if (c->fd >= 0) os_close(c->fd);
    A_FREE(&c->quota);
    A_FREE(&c->extra);
    mem_free(c->pages);
    mem_free(c);
    *ctl = nullptr;
}

// Pages leave in batches of a megabyte: the writer only ever appends, in file order, and
// never reads back, so a page written a little later lands at the same offset. The batch
// is written out before the handle is closed.
static unsigned char batch[1024 * NTX_PAGE];
static int batch_pages;
static int32_t next_offset;  // where the next page lands

static void flush_batch(Reindex_ctl* ctl) {
    if (batch_pages > 0) index_write(ctl, batch, static_cast<size_t>(batch_pages) * NTX_PAGE);
    batch_pages = 0;
}

// Appends a page and gives the offset it lands at.
static int32_t write_page(Reindex_ctl* ctl, const unsigned char* page) {
    std::memcpy(batch + static_cast<size_t>(batch_pages) * NTX_PAGE, page, NTX_PAGE);
    int32_t at = next_offset;
    next_offset += NTX_PAGE;
    if (++batch_pages == static_cast<int>(sizeof batch / NTX_PAGE)) flush_batch(ctl);
    return at;
}

static unsigned char* level_page(Reindex_ctl* ctl, int level) {
    return ctl->pages + static_cast<size_t>(level - 1) * NTX_PAGE;
}

static void clear_page(Reindex_ctl* ctl, unsigned char* page) {
    std::memset(page, 0, NTX_PAGE);
    page_identity(page, hdr_max_items(ctl->hdr), hdr_key_size(ctl->hdr));
}

int Reindex_plan(int n, int m, int levels, int32_t* quota, int32_t* extra) {
    // A[i]: keys that level i will hold; G[i]: its pages. 64-bit: m^(levels-1) may pass 2^31.
    long long keys[32] = {0};
    long long left = n;
    while (left > 0) {
        long long c = 1;
        for (int i = 1; i <= levels; ++i) {
            keys[i] += c;
            left -= c;
            c *= m;
        }
    }
    keys[levels] += left;  // the last pass overshoots; the leaves give it back
    long long pages = 1;   // G of the level above
    long long total = 1;
    quota[1] = m;
    extra[1] = 0;
    for (int i = 2; i <= levels; ++i) {
        long long g = keys[i - 1] + pages;  // every page has one child more than keys
        quota[i] = static_cast<int32_t>(keys[i] / g);
        extra[i] = static_cast<int32_t>(keys[i] - quota[i] * g);
        total += g;
        pages = g;
    }
    return static_cast<int>(total);
}

int Reindex_init(Reindex_ctl** ctl, Sort_ctl* sort, const char* path, const char* expr, int fill, int fd) {
    Reindex_ctl* c = static_cast<Reindex_ctl*>(mem_calloc(sizeof(Reindex_ctl)));
    *ctl = c;
    if (c == nullptr) {
        SysError("Reindex_init:", 8);
        return -1;
    }
    c->fd = -1;  // nothing opened yet
    const int key_size = sort->keylen;
    if (expr == nullptr) expr = "";
    if (fill != 100) {
        SysError("Reindex_init - Допустим только процент заполнения 100", 1);
        return -1;
    }
    if (key_size > max_key_size || std::strlen(expr) > 256) {
        SysError("Reindex_init - Недопустимый ключ", 1);
        return -1;
    }

    const int half = ntx_half_items(key_size);
    const int max_items = 2 * half;
    put_le16(c->hdr + NTX_SIGNATURE, 6);
    put_le16(c->hdr + NTX_VERSION, 1);
    put_le16(c->hdr + NTX_ITEM_SIZE, key_size + 8);
    put_le16(c->hdr + NTX_KEY_SIZE, key_size);
    put_le16(c->hdr + NTX_MAX_ITEMS, max_items);
    put_le16(c->hdr + NTX_HALF_ITEMS, half);
    std::memcpy(c->hdr + NTX_KEY_EXPR, expr, std::strlen(expr));
    c->per_page = static_cast<int16_t>(max_items);

    const int n = sort->total;
    int32_t root = NTX_PAGE;
    int levels = 1;
    if (n > 0) {
        levels = 0;
        long long left = n, width = 1;
        while (left > 0) {
            width *= c->per_page;
            left -= width;
            ++levels;
        }
        if (I_ASIZE(&c->quota, levels) == nullptr || I_ASIZE(&c->extra, levels) == nullptr) return -1;
        root = Reindex_plan(n, max_items, levels, c->quota, c->extra) * NTX_PAGE;
    }
    c->levels = static_cast<int16_t>(levels);
    put_le32(c->hdr + NTX_ROOT, root);

    c->pages = static_cast<unsigned char*>(mem_calloc(static_cast<size_t>(levels) * NTX_PAGE));
    if (c->pages == nullptr) {
        SysError("Reindex_init:", 8);
        return -1;
    }

    if (fd < 0) {
        c->fd = os_open(path, OS_READ | OS_WRITE | OS_CREATE | OS_TRUNCATE);
        if (c->fd < 0) {
            // Named, so that a person knows which index file was refused.
            int err = errno;
            SysError_named_with_reason("Reindex_init: Ошибка создания файла ", path, 4, err);
            return -1;
        }
    } else {
        c->fd = os_duplicate(fd);  // shares the caller's file position, which is set below
        if (c->fd < 0) {
            SysError("Reindex_init: Ошибка создания файла !", 4);
            return -1;
        }
    }
    // Only a file with something in it is cut: some file systems take the cut of a file
    // to nothing as the start of a rewrite and push the whole new file to disk when it is
    // closed, which would make every build of a fresh index wait for the disk.
    off_t size = 0;
    if (os_size(c->fd, &size) != 0 || size > 0) {
        if (os_truncate(c->fd, 0) != 0) {
            // Not examined: the header below is written over whatever is there.
        }
    }
    (void)os_set_position(c->fd, 0);
    // The plan gives the file's length: the header page, then the pages up to the root.
    // Reserving it at once spares the file system growing the file a page at a time, which
    // costs more than writing it. Only advice: where it cannot be done, the writes grow it.
    if (!os_reserve(c->fd, 0, static_cast<off_t>(root) + NTX_PAGE)) {
        // Not examined, as the writes are not.
    }

    std::memcpy(c->hdr + NTX_STAMP, Dbf_stamp, 7);
    hdr_keep_records(c->hdr, n);
    unsigned char page[NTX_PAGE] = {0};
    std::memcpy(page, c->hdr, NTX_HDR_SIZE);
    // The table as it is now: an open that follows at once finds it so and takes the index
    // as current; a close that writes the table gives it another identity, which the index
    // only takes when it is closed (or stamped) after that write.
    Dbf_identity table;
    if (dbf_identity_of(Dbf_fd, &table) == 0) ntx_put_identity(page + NTX_IDENTITY, &table);
    batch_pages = 0;
    next_offset = NTX_PAGE;
    if (index_write(c, page, NTX_PAGE) != 0) {
        disown_index(c->fd, path);
        return -1;
    }
    return 0;
}

void Reindex_add(Reindex_ctl* ctl, Sort_ctl* sort, int item_size) {
    const int key_size = item_size - 4;
    const unsigned char* item = sort->item;
    const int32_t recno = get_le32(item + key_size);
    ++ctl->nkeys;
    int32_t child = 0;
    for (int i = ctl->levels; i >= 1; --i) {
        unsigned char* page = level_page(ctl, i);
        int count = page_count(page);
        if (count == 0) clear_page(ctl, page);
        int limit = ctl->quota[i] + (ctl->extra[i] > 0 ? 1 : 0);
        if (count < limit) {
            set_item(page_item(page, count), child, recno, item, key_size);
            set_page_count(page, count + 1);
            return;
        }
        // The page is complete: the item goes above it, with the page as its left child.
        if (i != ctl->levels) put_le32(page_item(page, count), child);
        child = write_page(ctl, page);
        if (ctl->extra[i] > 0) --ctl->extra[i];
        set_page_count(page, 0);
    }
    // The plan never lets the root fill up, so every item is placed above.
}

int Reindex_end(Reindex_ctl** ctl, Sort_ctl* sort) {
    (void)sort;
    Reindex_ctl* c = *ctl;
    if (c == nullptr) return 0;
    if (c->nkeys == 0) {
        unsigned char* root = level_page(c, 1);
        clear_page(c, root);
        write_page(c, root);
    } else {
        int32_t value = 0;
        for (int i = c->levels; i >= 1; --i) {
            unsigned char* page = level_page(c, i);
            if (page_count(page) > 0) value = write_page(c, page);
            if (i > 1) {
                unsigned char* above = level_page(c, i - 1);
                put_le32(page_item(above, page_count(above)), value);
            }
        }
    }
    flush_batch(c);
    const int failed = c->write_err != 0;
    if (failed) disown_index(c->fd, nullptr);  // the header is whole: the build began with it
    reindex_release(ctl);
    return failed ? -1 : 0;
}

// ---- The build -----------------------------------------------------------------------------

// What the scan of a build gathers its keys with.
struct Key_scan {
    Key_plan* plan;
    char* keybuf;
    Sort_ctl* sort;
};

// Reads the table through in record order and gives the sort every record's key. The scan
// reads through a large buffer of its own: the table's buffer may hold a single record (it
// does once an index has been opened on it), and a million reads of one record each would
// cost more than all the rest of the build.
static void scan_keys(void* arg) {
    Key_scan* job = static_cast<Key_scan*>(arg);
    Dbf_scan_saved scan;
    std::memset(&scan, 0, sizeof scan);
    Dbf_scan_begin(&scan);
    Dbfgoto(1);
    while (!Eof_flag && job->sort->write_err == 0) {
        key_plan_key(job->plan, job->keybuf);
        Sort_add(job->sort, job->keybuf, Cur_db->recno);
        Dbfgoto(Cur_db->recno + 1);
    }
    Dbf_scan_end(&scan);
}

int Reindex(const char* expr, const char* name, int fill, int fd) {
    WORKAREA_CHECKED("Reindex");
    if (Cur_db == nullptr || Cur_obl == nullptr) return -1;
    if (expr == nullptr) expr = "";
    if (fill != 100) {
        SysError("Reindex - Допустим только процент заполнения 100", 1);
        return -1;
    }
    int result = -1;
    char* path = nullptr;
    char* keybuf = nullptr;
    char* folder = nullptr;  // the index's folder, where the sort file goes
    Sort_ctl* sort = nullptr;
    Reindex_ctl* writer = nullptr;
    const int32_t back = Recno();

    // The plan refuses an expression the table cannot make keys of before anything is
    // written: a file left behind with an unusable header could never be opened.
    Key_plan* plan = key_plan_make("Reindex", expr);
    if (plan == nullptr) return -1;
    const int key_size = plan->length;

    path = ntx_file_name(name != nullptr ? name : Cur_db->alias);

    if (path == nullptr) goto restore;
    if (STRSIM(&keybuf, static_cast<short>(key_size), '\0') == nullptr) goto restore;

    Dbf_mark_changed();  // closing the table refreshes its header and stamp
    {
        // The sort file goes beside the index: the folder of path, up to its last separator
        // (kept when it is the root, "/" or "C:\", or a drive's ':').
        const int in_folder = static_cast<int>(os_last_name(path) - path);
        if (in_folder > 0) {
            const char before = in_folder > 1 ? path[in_folder - 2] : '\0';
            const bool root = in_folder == 1 || path[in_folder - 1] == ':' || before == ':';
            SUBSTR(path, &folder, 1, root ? in_folder : in_folder - 1);
        }
        const char* const outer = Sort_folder;
        if (folder != nullptr) Sort_folder = folder;
        // The build's sort memory is two halves of the budget. Keys that fit in it sort in
        // memory in one buffer of their own size; more go through the file as sorted runs
        // of the whole of it, merged while they are read back, so that every key is
        // written and read once however many runs there are.
        const long budget = Sort_budget;
        const int runs = Sort_runs;
        const long long all = static_cast<long long>(Reccount()) * (key_size + 4);
        if (all > budget && all <= 2LL * budget) {
            Sort_budget = static_cast<long>(all);
        } else if (all > budget) {
            Sort_budget = budget <= LONG_MAX / 2 ? 2 * budget : budget;
            Sort_runs = 1;
        }
        const int started = Sort_init(&sort, Reccount(), key_size);
        Sort_budget = budget;
        Sort_runs = runs;
        Sort_folder = outer;
        if (started != 0) goto restore;
    }
    {
        // Record order for the scan: no index keys built, flags cleared on each move.
        Key_scan job = {plan, keybuf, sort};
        dbf_with_index(nullptr, scan_keys, &job);
    }

    --sort->cur;
    if (sort->cur >= 0) sort_flush(sort);
    if (sort->write_err != 0) {
        // Reported by the sort. The index this build was to replace is not trusted either:
        // it was found unfit, or its table is being indexed anew for a reason of its own.
        const int old = fd >= 0 ? fd : os_open(path, OS_READ | OS_WRITE);
        if (old >= 0) disown_index(old, path);
        if (fd < 0 && old >= 0) os_close(old);
        goto restore;
    }
    Sort_rewind(sort);

    if (Reindex_init(&writer, sort, path, expr, fill, fd) != 0) {
        reindex_release(&writer);
        goto restore;
    }
    for (;;) {
        Sort_next(sort);
        if (sort->at_end || writer->write_err != 0) break;
        Reindex_add(writer, sort, key_size + 4);
    }
    // A sort file that could not be read back (reported) leaves an index short of keys:
    // it ends as one whose write failed, never taken as current.
    if (sort->write_err != 0 && writer->write_err == 0) writer->write_err = sort->write_err;
    result = Reindex_end(&writer, sort);

restore:
    if (sort != nullptr) Sort_end(&sort);
    key_plan_free(&plan);
    STRFREE(&keybuf);
    STRFREE(&folder);
    STRFREE(&path);
    Dbfgoto(back);
    return result;
}
