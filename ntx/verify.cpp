// The index checker (see verify.h for what it checks). It reads pages and records with its
// own reads and makes keys with its own code, so that a fault in the build, the seek or
// the insertion cannot hide itself by being repeated here.

#include "ntx/verify.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "dbf/dbf.h"
#include "ntx/ntx.h"
#include "ntx/page.h"
#include "toolkit/platform.h"
#include "toolkit/toolkit.h"
#include "toolkit/whole_io.h"

namespace {

// MAX_DEPTH bounds the recursion of walk, where each level keeps a whole page and its table of
// used areas on the stack. MAX_PARTS is the size of the parts array and is tested before a part is
// added.
enum { MAX_PARTS = 128, MAX_DEPTH = 64 };

struct Key_part {
    int hook;      // a '#' part: adds nothing
    // For a '#' part this stays 0 and means nothing, so hook has to be tested before field is
    // used.
    int field;     // 0-based field index
    // For an '@' part this is the digit after the '@', which may be shorter or longer than the
    // field itself; make_key cuts or pads with blanks accordingly.
    int length;    // bytes the part adds
    int prefix;    // an '@' part
};

// State of one check, zeroed by Ntx_verify before use. The zeros carry meaning: no fault yet, no
// leaf depth known, no previous entry to compare with.
struct Check {
    char* fault;
    int fault_size;
    int failed;
    // the index
    int fd;
    long long file_size;
    unsigned char hdr[NTX_HDR_SIZE];
    int key_size, item_size, max_items, areas;
    // Indexed by page offset / NTX_PAGE. Entry 0 stands for the header page and is never marked,
    // because walk refuses offsets below NTX_PAGE.
    unsigned char* page_seen;  // one byte per page of the file
    int leaf_depth;
    // the table
    int32_t records;
    int reclen;
    unsigned char* table;      // every record, read once
    unsigned char* record_seen;
    Key_part parts[MAX_PARTS];
    int nparts;
    unsigned char* made;       // key made from a record
    // Room for key_size + 4 bytes. It is carried across pages, so order is checked over the whole
    // tree and not just within one page.
    unsigned char* previous;   // the last entry visited: key, then record number
    int have_previous;
    long long entries;
};

// Returns 1 in either case, so a caller can write "return fail(...)" and stop the whole check.
// Only the first fault is worded; a later call leaves the message as it stands. Without a buffer
// the fault is still recorded in failed.
__attribute__((format(printf, 2, 3))) int fail(Check* c, const char* format, ...) {
    if (c->failed) return 1;
    c->failed = 1;
    if (c->fault != nullptr && c->fault_size > 0) {
        va_list args;
        va_start(args, format);
        std::vsnprintf(c->fault, static_cast<size_t>(c->fault_size), format, args);
        va_end(args);
    }
    return 1;
}

// 1 when all n bytes at offset at could be read, else 0.
int read_at(int fd, unsigned char* p, size_t n, long long at) {
    // A short read counts as a failure, so the callers never work on a partly filled buffer.
    return read_whole(fd, p, n, static_cast<off_t>(at)) == n;
}

// The key expression's parts resolved against the table's fields.
int parse_expression(Check* c) {
    const char* expr = reinterpret_cast<const char*>(c->hdr + NTX_KEY_EXPR);
    size_t n = strnlen(expr, 257);
    if (n > 256) return fail(c, "key expression is not terminated within 257 bytes");
    char text[258];
    std::memcpy(text, expr, n);
    text[n] = '\0';
    c->nparts = 0;
    char* start = text;
    while (*start != '\0') {
        // The parts are cut in place in the local copy by overwriting each '+' with a NUL; the
        // header keeps the expression whole for the message in check_header. A '+' at the very end
        // adds no part, because the loop then finds an empty rest.
        char* end = std::strchr(start, '+');
        if (end != nullptr) *end = '\0';
        if (c->nparts == MAX_PARTS) return fail(c, "key expression has more than %d parts", MAX_PARTS);
        Key_part* part = &c->parts[c->nparts++];
        std::memset(part, 0, sizeof *part);
        const char* name = start;
        if (start[0] == '#') {
            part->hook = 1;
        } else {
            if (start[0] == '@') {
                part->prefix = 1;
                // "@3NAME" gives length 3 and the name "NAME". The character after '@' is skipped
                // even when it is no digit, and the part then adds 0 bytes.
                part->length = (start[1] >= '0' && start[1] <= '9') ? start[1] - '0' : 0;
                name = start[1] != '\0' ? start + 2 : start + 1;
            }
            part->field = -1;
            for (int i = 0; i < Cur_db->nfields; ++i) {
                char field_name[12];
                // A name that fills all 11 bytes has no terminator of its own, so the copy gets
                // one.
                std::memcpy(field_name, Cur_db->fields[i].name, 11);
                field_name[11] = '\0';
                if (STRCOMP(field_name, name) == 0) {
                    part->field = i;
                    break;
                }
            }
            if (part->field < 0) return fail(c, "key expression names no field of the table: '%s'", name);
            if (!part->prefix) part->length = Cur_db->fields[part->field].len;
        }
        if (end == nullptr) break;
        start = end + 1;
    }
    return 0;
}

// Numeric field text as key text: pad to the field's length, move everything up to the
// last non-blank to the right end, and make every blank and freed place '0'.
void numeric_key(char* text, int len) {
    // With "12  " and length 4, last is 1 and shift is 2, which gives "0012". A field of blanks
    // only stops at last = 0 and becomes all zeros. Blanks in front turn into '0' too, so " -5"
    // becomes "0-5".
    int last = len - 1;
    while (last > 0 && text[last] == ' ') --last;
    int shift = len - 1 - last;
    // Runs from the right because the text moves right within the same buffer; from the left it
    // would overwrite characters not yet moved.
    for (int i = len - 1; i >= 0; --i) {
        int from = i - shift;
        char ch = from >= 0 ? text[from] : ' ';
        text[i] = ch == ' ' ? '0' : ch;
    }
}

// Builds the key of one record into made, filling exactly key_size bytes. The parts follow one
// another in expression order, and the result is compared byte for byte with the stored entry in
// visit.
void make_key(Check* c, const unsigned char* record) {
    int pos = 0;
    char text[65536];
    for (int p = 0; p < c->nparts; ++p) {
        const Key_part* part = &c->parts[p];
        if (part->hook) continue;
        const Field* f = &Cur_db->fields[part->field];
        int len = f->len;
        std::memcpy(text, record + f->offset, static_cast<size_t>(len));
        // A NUL ends the field's text: it and every byte after it count as blanks.
        const void* nul = std::memchr(text, '\0', static_cast<size_t>(len));
        if (nul != nullptr) {
            const int from = static_cast<int>(static_cast<const char*>(nul) - text);
            std::memset(text + from, ' ', static_cast<size_t>(len - from));
        }
        // Done on the whole field before any prefix is cut, and after a NUL has been turned into
        // blanks. For an '@3' part over the numeric text "12   " the field first becomes "00012",
        // so the part adds "000" and not "12 ".
        if (f->type == 'N') numeric_key(text, len);
        for (int k = 0; k < part->length && pos < c->key_size; ++k, ++pos)
            c->made[pos] = static_cast<unsigned char>(k < len ? text[k] : ' ');
    }
    while (pos < c->key_size) c->made[pos++] = ' ';
}

// Negative when the previous entry comes before this one. Record numbers are decoded before
// comparing, since their little-endian bytes do not sort as numbers: 256 starts with byte 0 and 1
// starts with byte 1.
int entry_order(const Check* c, const unsigned char* key, int32_t recno) {
    int d = std::memcmp(c->previous, key, static_cast<size_t>(c->key_size));
    if (d != 0) return d;
    int32_t before = get_le32(c->previous + c->key_size);
    return before < recno ? -1 : before > recno ? 1 : 0;
}

int visit(Check* c, long long page_at, int k, const unsigned char* item) {
    const unsigned char* key = item_key(item);
    int32_t recno = item_recno(item);
    // Equal counts as a fault as well: two entries with the same key must differ in record number,
    // and the lower one comes first.
    if (c->have_previous && entry_order(c, key, recno) >= 0)
        return fail(c, "page %lld item %d (record %d) is out of order: it does not come after record %d", page_at, k,
                    recno, get_le32(c->previous + c->key_size));
    std::memcpy(c->previous, key, static_cast<size_t>(c->key_size));
    put_le32(c->previous + c->key_size, recno);
    c->have_previous = 1;
    // Has to come before record_seen and the table are indexed with recno - 1, as the number is
    // taken straight from the index file.
    if (recno < 1 || recno > c->records)
        return fail(c, "page %lld item %d names record %d; the table has %d", page_at, k, recno, c->records);
    if (c->record_seen[recno - 1]) return fail(c, "record %d has more than one entry (page %lld item %d)", recno, page_at, k);
    c->record_seen[recno - 1] = 1;
    make_key(c, c->table + static_cast<size_t>(recno - 1) * c->reclen);
    if (std::memcmp(c->made, key, static_cast<size_t>(c->key_size)) != 0)
        return fail(c, "page %lld item %d: the key of record %d is '%.*s', the entry holds '%.*s'", page_at, k, recno,
                    c->key_size, reinterpret_cast<const char*>(c->made), c->key_size, reinterpret_cast<const char*>(key));
    ++c->entries;
    return 0;
}

int all_zero(const unsigned char* p, int n) {
    for (int i = 0; i < n; ++i)
        if (p[i] != 0) return 0;
    return 1;
}

// Visits the subtree at page offset at in key order: the child of item k, then item k itself, and
// last the child in the count slot, which holds the keys after the last item. Returns 1 as soon as
// a fault is recorded, and each level passes that up at once.
int walk(Check* c, long long at, int depth) {
    if (depth > MAX_DEPTH) return fail(c, "the tree is deeper than %d levels", MAX_DEPTH);
    if (at < NTX_PAGE || at % NTX_PAGE != 0 || at + NTX_PAGE > c->file_size)
        return fail(c, "page offset %lld is not a page of the file (%lld bytes)", at, c->file_size);
    // The page is marked before its children are walked, so a child offset leading back to an
    // ancestor ends here instead of recursing. The range test above keeps the index inside
    // page_seen.
    if (c->page_seen[at / NTX_PAGE]) return fail(c, "page %lld is reached twice", at);
    c->page_seen[at / NTX_PAGE] = 1;

    // Each level has its own copy, because item and slot still point into it after the walk of a
    // child returns.
    unsigned char page[NTX_PAGE];
    if (!read_at(c->fd, page, NTX_PAGE, at)) return fail(c, "page %lld cannot be read", at);
    const int m = c->max_items, s = c->item_size;
    int count = page_count(page);
    if (count < 0 || count > m) return fail(c, "page %lld holds %d keys; a page holds 0 to %d", at, count, m);
    // The root alone may be empty, as it is for a table without records.
    if (count == 0 && depth > 1) return fail(c, "page %lld below the root holds no key", at);

    // The largest page comes with key size 0: 100 items, thus 101 areas, well within the array.
    unsigned char used[512] = {0};
    // The table has m + 1 entries. Each must name a different area from 0 to m, so together they
    // are a permutation and no two items share bytes. The items may be read through their offsets
    // only once this has held.
    for (int j = 0; j <= m; ++j) {
        int off = page_slot(page, j);
        int area = (off - c->areas) / s;
        if (off < c->areas || (off - c->areas) % s != 0 || area > m)
            return fail(c, "page %lld offset entry %d is %d, not an item area", at, j, off);
        if (used[area]) return fail(c, "page %lld offset table names area %d twice", at, area);
        used[area] = 1;
        if (j > count && area != j)
            return fail(c, "page %lld offset entry %d (above the count %d) names area %d", at, j, count, area);
    }

    // Judged by item 0 alone; the loops below then require the other items to agree. In an empty
    // root item 0 is the count slot itself.
    const int leaf = item_child(page_item(page, 0)) == 0;
    const unsigned char* slot = page_item(page, count);
    if (leaf) {
        // Depth starts at 1 at the root, so 0 can mean that no leaf was met yet. The first leaf
        // sets the depth that the others must share.
        if (c->leaf_depth == 0) c->leaf_depth = depth;
        if (depth != c->leaf_depth)
            return fail(c, "leaf page %lld lies at depth %d, another leaf at depth %d", at, depth, c->leaf_depth);
        for (int k = 0; k < count; ++k)
            if (item_child(page_item(page, k)) != 0) return fail(c, "leaf page %lld item %d has a child", at, k);
        if (!all_zero(slot, s)) return fail(c, "leaf page %lld: the count slot (item %d) is not empty", at, count);
    } else {
        for (int k = 0; k <= count; ++k)
            if (item_child(page_item(page, k)) == 0) return fail(c, "inner page %lld item %d has no child", at, k);
        if (item_recno(slot) != 0 || !all_zero(item_key(slot), c->key_size))
            return fail(c, "inner page %lld: the count slot (item %d) holds a key", at, count);
    }

    for (int k = 0; k < count; ++k) {
        const unsigned char* item = page_item(page, k);
        if (!leaf && walk(c, item_child(item), depth + 1)) return 1;
        if (visit(c, at, k, item)) return 1;
    }
    if (!leaf && walk(c, item_child(slot), depth + 1)) return 1;
    return 0;
}

// Sets the sizes that walk, visit and make_key rely on, so it must succeed before any of them
// runs. The layout values are recomputed from the key size and compared with the header rather
// than taken from it.
int check_header(Check* c) {
    if (c->file_size < 2 * NTX_PAGE || c->file_size % NTX_PAGE != 0)
        return fail(c, "file size %lld is not a header page and whole node pages", c->file_size);
    if (!read_at(c->fd, c->hdr, NTX_HDR_SIZE, 0)) return fail(c, "header cannot be read");
    if (get_le16u(c->hdr + NTX_SIGNATURE) != 6) return fail(c, "header signature is %d, not 6", get_le16u(c->hdr + NTX_SIGNATURE));
    if (get_le16u(c->hdr + NTX_VERSION) != 1) return fail(c, "header version is %d, not 1", get_le16u(c->hdr + NTX_VERSION));
    c->key_size = hdr_key_size(c->hdr);
    // Keeps the division below sound and the item count positive: even at 194, 1022 / 204 is 5,
    // half is 2 and a page holds 4 items.
    if (c->key_size < 0 || c->key_size > 194) return fail(c, "key size %d is outside 0..194", c->key_size);
    c->item_size = c->key_size + 8;
    if (get_le16(c->hdr + NTX_ITEM_SIZE) != c->item_size)
        return fail(c, "item size is %d, not key size + 8 = %d", get_le16(c->hdr + NTX_ITEM_SIZE), c->item_size);
    // With key size 10: 1022 / 20 is 51, half is 25 and the maximum 50. The areas then start at
    // byte 104 and the 51 areas of 18 bytes end at byte 1022.
    int half = ((1022 / (c->key_size + 10)) - 1) / 2;
    c->max_items = hdr_max_items(c->hdr);
    if (c->max_items != 2 * half || get_le16(c->hdr + NTX_HALF_ITEMS) != half)
        return fail(c, "max/half items are %d/%d; key size %d gives %d/%d", c->max_items, get_le16(c->hdr + NTX_HALF_ITEMS),
                    c->key_size, 2 * half, half);
    c->areas = 2 * c->max_items + 4;
    if (parse_expression(c)) return 1;
    int length = 0;
    // Once this sum matches, the parts fill made exactly and make_key neither cuts a part short
    // nor pads the end.
    for (int p = 0; p < c->nparts; ++p) length += c->parts[p].length;
    if (length != c->key_size)
        return fail(c, "key expression '%s' makes keys of %d bytes; the header says %d", hdr_key_expr(c->hdr), length,
                    c->key_size);
    return 0;
}

// Loads all records into memory in one read, since walk meets them in key order and not in file
// order. Deletion marks are not looked at: a deleted record needs its entry like the others.
int read_table(Check* c) {
    c->reclen = get_le16(Cur_db->hdr + 10);
    int hdrlen = get_le16(Cur_db->hdr + 8);
    c->records = Reccount();
    if (c->reclen <= 0 || c->records < 0) return fail(c, "the table's header is unusable");
    size_t bytes = static_cast<size_t>(c->records) * c->reclen;
    // The extra byte keeps the request above zero for an empty table, so a null result can only
    // mean failure.
    c->table = static_cast<unsigned char*>(mem_alloc(bytes + 1));
    c->record_seen = static_cast<unsigned char*>(mem_calloc(static_cast<size_t>(c->records) + 1));
    if (c->table == nullptr || c->record_seen == nullptr) return fail(c, "no memory for the table's records");
    if (!read_at(Dbf_fd, c->table, bytes, hdrlen)) return fail(c, "the table's records cannot be read");
    return 0;
}

}  // namespace

// Returns 0 when the index agrees with the table open in Cur_db, else 1 with the first fault in
// the buffer, which may be null. The index is opened for reading only. After the open there is no
// early return, so every outcome passes the close and the frees at the end.
int Ntx_verify(const char* path, char* fault, int fault_size) {
    Check c;
    std::memset(&c, 0, sizeof c);
    c.fault = fault;
    c.fault_size = fault_size;
    if (fault != nullptr && fault_size > 0) fault[0] = '\0';
    if (Cur_db == nullptr) return fail(&c, "no table is open");
    c.fd = os_open(path, OS_READ);
    if (c.fd < 0) return fail(&c, "cannot open %s", path);
    off_t size = 0;
    // A size that cannot be had becomes 0, which check_header then refuses as too small.
    c.file_size = os_size(c.fd, &size) == 0 ? static_cast<long long>(size) : 0;

    if (!check_header(&c) && !read_table(&c)) {
        long long pages = c.file_size / NTX_PAGE;
        c.page_seen = static_cast<unsigned char*>(mem_calloc(static_cast<size_t>(pages) + 1));
        c.made = static_cast<unsigned char*>(mem_alloc(static_cast<size_t>(c.key_size) + 1));
        c.previous = static_cast<unsigned char*>(mem_alloc(static_cast<size_t>(c.key_size) + 4));
        if (c.page_seen == nullptr || c.made == nullptr || c.previous == nullptr)
            fail(&c, "no memory for the check");
        else if (!walk(&c, hdr_root(c.hdr), 1)) {
            // visit has already refused duplicates and numbers out of range, so a difference here
            // can only mean too few entries, and the loop finds the lowest record without one.
            if (c.entries != c.records) {
                int32_t missing = 0;
                for (int32_t r = 1; r <= c.records && missing == 0; ++r)
                    if (!c.record_seen[r - 1]) missing = r;
                fail(&c, "record %d has no entry (%lld entries for %d records)", missing, c.entries, c.records);
            }
            // Pages are only ever appended and every one is linked at once: none is left over.
            for (long long p = 1; p < pages && !c.failed; ++p)
                if (!c.page_seen[p]) fail(&c, "page %lld is not reached from the root", p * NTX_PAGE);
        }
    }
    os_close(c.fd);
    mem_free(c.page_seen);
    mem_free(c.made);
    mem_free(c.previous);
    mem_free(c.table);
    mem_free(c.record_seen);
    return c.failed;
}
