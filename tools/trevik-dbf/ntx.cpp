// trevik-dbf ntx: the header of an index file and, on request, every page.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "commands.h"
#include "index_file.h"
#include "ntx/page.h"
#include "tool.h"
#include "toolkit/platform.h"
#include "tools/console_text.h"
#include "trevik.h"

// Dumps an index file straight from its bytes, without opening it or its table through the engine,
// so a damaged index can still be looked at. ntx_command reads the first page, has
// header_checks_out judge the fixed fields, prints the header, and with --pages walks the file
// page by page in file order, not in tree order. One buffer serves the header and then every page,
// so whatever is needed from the header must be taken out before the walk starts. A failed header
// check does not stop the printing; it only decides the exit status.
const char ntx_usage[] =
    "ntx INDEX [--pages]\n"
    "Shows the header of the index file INDEX (found as reindex names it): root page,\n"
    "key size, item size, keys per page and half of it, key expression, stamp, and the record\n"
    "count and table file identity kept with it. Checks the signature, version and item\n"
    "size, which the engine writes the same way every time, and exits 2 when one does not\n"
    "hold. --pages also prints every page in file order: its key count and its items in\n"
    "offset-table order (child page, record number, key).";

// A key as text: CP866 shown in UTF-8, bytes below 0x20 escaped.
static std::string key_text(const unsigned char* key, int n) {
    std::string out;
    // The length n bounds the key, not a zero byte: a zero inside it is shown as \x00.
    for (int i = 0; i < n; ++i) {
        if (key[i] < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\x%02X", key[i]);
            out += esc;
        } else {
            // CP866 has one byte per character, so each byte can be converted by itself.
            out += utf8_from_cp866(std::string(1, static_cast<char>(key[i])));
        }
    }
    return out;
}

// Reads up to one page at offset at into page: the bytes read (fewer at the end of the file;
// -1 after a failed read).
static long read_page(int fd, long at, unsigned char* page) {
    long got = 0;
    while (got < NTX_PAGE) {
        // A read may give less than was asked for, so each round asks for the rest, at the place
        // in the file and in the buffer where the last one stopped.
        const ssize_t n = os_read(fd, page + got, static_cast<size_t>(NTX_PAGE - got), at + got);
        // A signal that interrupts the read is no failure: the same read is tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        got += n;
    }
    return got;
}

int ntx_command(int argc, char** argv) {
    if (wants_help(argc, argv)) return show_help(ntx_usage);
    std::string path;
    bool pages = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--pages") pages = true;
        else if (a.size() > 1 && a[0] == '-') return usage_error(ntx_usage, "unknown option " + a);
        else if (path.empty()) path = a;
        else return usage_error(ntx_usage, "one index only");
    }
    if (path.empty()) return usage_error(ntx_usage, "ntx needs an index");
    const Index_file index = index_file(path);
    const int fd = os_open(index.file.c_str(), OS_READ);
    if (fd < 0) {
        print_format(stderr, "trevik-dbf: cannot open %s\n", index.file.c_str());
        return 1;
    }
    off_t file_size = 0;
    // A size that cannot be had counts as 0, and then the page loop below prints nothing.
    const long size = os_size(fd, &file_size) == 0 ? static_cast<long>(file_size) : 0;
    unsigned char page[NTX_PAGE] = {0};
    // One test covers a failed read (-1) and a file too short for a header. A file that ends
    // between the header and the page's end passes, with the remaining bytes zero.
    if (read_page(fd, 0, page) < NTX_HDR_SIZE) {
        print_format(stderr, "trevik-dbf: %s: no header\n", index.file.c_str());
        os_close(fd);
        return 1;
    }
    const bool ok = header_checks_out(page, index.file);
    // Copied out now, since the page walk overwrites the buffer; stamp below points into it and
    // holds only until then.
    const int key_size = hdr_key_size(page), max_items = hdr_max_items(page);
    const unsigned char* stamp = page + NTX_STAMP;
    print_format(stdout, "file:           %s, %ld bytes, %ld pages after the header\n", index.file.c_str(), size,
                size / NTX_PAGE - 1);
    print_format(stdout, "root:           %d\n", hdr_root(page));
    print_format(stdout, "key size:       %d\n", key_size);
    print_format(stdout, "item size:      %d\n", get_le16(page + NTX_ITEM_SIZE));
    print_format(stdout, "max items:      %d\n", max_items);
    print_format(stdout, "half items:     %d\n", get_le16(page + NTX_HALF_ITEMS));
    print_format(stdout, "key expression: %s\n", utf8_from_cp866(hdr_key_expr(page)).c_str());
    // The stamp counts as zero only when all six bytes are; one other value is enough to have it
    // printed as a date.
    bool open = true;
    for (int i = 0; i < 6; ++i) open = open && stamp[i] == 0;
    if (open)
        print_format(stdout, "stamp:          zero (open, or left open: the next open rebuilds it)\n");
    else
        print_format(stdout, "stamp:          %02d-%02d-%02d, minute %02d, second %02d (%02d)\n", stamp[0], stamp[1], stamp[2],
                    stamp[3], stamp[4], stamp[5]);
    if (hdr_records_kept(page))
        print_format(stdout, "records:        %d when the stamp was written\n", hdr_records(page));
    else
        print_format(stdout, "records:        not kept\n");
    Dbf_identity table;
    if (ntx_get_identity(page + NTX_IDENTITY, &table))
        print_format(stdout, "table identity: modified %lld.%09d, %lld bytes, inode %llu\n", static_cast<long long>(table.sec),
                    static_cast<int>(table.nsec), static_cast<long long>(table.size),
                    static_cast<unsigned long long>(table.inode));
    else
        print_format(stdout, "table identity: not kept (the next open rebuilds it)\n");

    if (pages) {
        // The header's sizes must describe a page that fits: the key count and max_items + 1
        // offsets of two bytes each, then as many items of key size + 8. Key size 10 with 50 items
        // takes 104 + 51 * 18 = 1022 bytes. When they do not fit, no page is printed.
        const bool sane = key_size > 0 && max_items > 0 && 2 * max_items + 4 + (max_items + 1) * (key_size + 8) <= NTX_PAGE;
        // Damaged pages are printed too, so every offset is checked before the item is read.
        const auto inside = [&](int slot) { return slot + key_size + 8 <= NTX_PAGE; };
        // The first page of the file is the header, so the walk starts at the second. An
        // incomplete page at the end of the file is left out.
        for (long at = NTX_PAGE; sane && at + NTX_PAGE <= size; at += NTX_PAGE) {
            if (read_page(fd, at, page) != NTX_PAGE) break;
            int count = page_count(page);
            // The first item tells the kind: child 0 means a leaf, since leaves have no pages
            // below them. When its offset is outside the page, the item is not read and the page
            // is treated as a leaf further down.
            const char* kind = !inside(page_slot(page, 0)) ? "item 0 outside the page"
                               : item_child(page + page_slot(page, 0)) == 0 ? "leaf" : "inner";
            bool leaf = std::strcmp(kind, "inner") != 0;
            print_format(stdout, "page %ld: %d keys, %s\n", at, count, kind);
            // A page of count keys has count + 1 slots, the last for the child right of all keys.
            // The count comes from the page and may be damaged, so max_items limits the loop as
            // well.
            for (int k = 0; k <= count && k <= max_items; ++k) {
                int slot = page_slot(page, k);
                if (!inside(slot)) {
                    print_format(stdout, "  %3d  offset %d lies outside the page\n", k, slot);
                    continue;
                }
                const unsigned char* item = page + slot;
                // The last slot has no key or record of its own. An inner page shows its child
                // under ">", a leaf shows nothing.
                if (k == count) {
                    if (!leaf) print_format(stdout, "  %3s  child %d\n", ">", item_child(item));
                    continue;
                }
                print_format(stdout, "  %3d  child %d  record %d  '%s'\n", k, item_child(item), item_recno(item),
                            key_text(item_key(item), key_size).c_str());
            }
        }
    }
    os_close(fd);
    return ok ? kDone : kIndexFault;
}
