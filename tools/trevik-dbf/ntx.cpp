// trevik-dbf ntx: the header of an index file and, on request, every page.

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "commands.h"
#include "index_file.h"
#include "ntx/page.h"
#include "tool.h"
#include "trevik.h"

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
    for (int i = 0; i < n; ++i) {
        if (key[i] < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\x%02X", key[i]);
            out += esc;
        } else {
            out += utf8_from_cp866(std::string(1, static_cast<char>(key[i])));
        }
    }
    return out;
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
    FILE* f = std::fopen(index.file.c_str(), "rb");
    if (f == nullptr) {
        std::fprintf(stderr, "trevik-dbf: cannot open %s\n", index.file.c_str());
        return 1;
    }
    struct stat st;
    long size = fstat(fileno(f), &st) == 0 ? static_cast<long>(st.st_size) : 0;
    unsigned char page[NTX_PAGE] = {0};
    if (std::fread(page, 1, NTX_PAGE, f) < static_cast<size_t>(NTX_HDR_SIZE)) {
        std::fprintf(stderr, "trevik-dbf: %s: no header\n", index.file.c_str());
        std::fclose(f);
        return 1;
    }
    const bool ok = header_checks_out(page, index.file);
    const int key_size = hdr_key_size(page), max_items = hdr_max_items(page);
    const unsigned char* stamp = page + NTX_STAMP;
    std::printf("file:           %s, %ld bytes, %ld pages after the header\n", index.file.c_str(), size,
                size / NTX_PAGE - 1);
    std::printf("root:           %d\n", hdr_root(page));
    std::printf("key size:       %d\n", key_size);
    std::printf("item size:      %d\n", get_le16(page + NTX_ITEM_SIZE));
    std::printf("max items:      %d\n", max_items);
    std::printf("half items:     %d\n", get_le16(page + NTX_HALF_ITEMS));
    std::printf("key expression: %s\n", utf8_from_cp866(hdr_key_expr(page)).c_str());
    bool open = true;
    for (int i = 0; i < 6; ++i) open = open && stamp[i] == 0;
    if (open)
        std::printf("stamp:          zero (open, or left open: the next open rebuilds it)\n");
    else
        std::printf("stamp:          %02d-%02d-%02d, minute %02d, second %02d (%02d)\n", stamp[0], stamp[1], stamp[2],
                    stamp[3], stamp[4], stamp[5]);
    if (hdr_records_kept(page))
        std::printf("records:        %d when the stamp was written\n", hdr_records(page));
    else
        std::printf("records:        not kept\n");
    Dbf_identity table;
    if (ntx_get_identity(page + NTX_IDENTITY, &table))
        std::printf("table identity: modified %lld.%09d, %lld bytes, inode %llu\n", static_cast<long long>(table.sec),
                    static_cast<int>(table.nsec), static_cast<long long>(table.size),
                    static_cast<unsigned long long>(table.inode));
    else
        std::printf("table identity: not kept (the next open rebuilds it)\n");

    if (pages) {
        const bool sane = key_size > 0 && max_items > 0 && 2 * max_items + 4 + (max_items + 1) * (key_size + 8) <= NTX_PAGE;
        // Damaged pages are printed too, so every offset is checked before the item is read.
        const auto inside = [&](int slot) { return slot + key_size + 8 <= NTX_PAGE; };
        for (long at = NTX_PAGE; sane && at + NTX_PAGE <= size; at += NTX_PAGE) {
            if (std::fseek(f, at, SEEK_SET) != 0 || std::fread(page, 1, NTX_PAGE, f) != NTX_PAGE) break;
            int count = page_count(page);
            const char* kind = !inside(page_slot(page, 0)) ? "item 0 outside the page"
                               : item_child(page + page_slot(page, 0)) == 0 ? "leaf" : "inner";
            bool leaf = std::strcmp(kind, "inner") != 0;
            std::printf("page %ld: %d keys, %s\n", at, count, kind);
            for (int k = 0; k <= count && k <= max_items; ++k) {
                int slot = page_slot(page, k);
                if (!inside(slot)) {
                    std::printf("  %3d  offset %d lies outside the page\n", k, slot);
                    continue;
                }
                const unsigned char* item = page + slot;
                if (k == count) {
                    if (!leaf) std::printf("  %3s  child %d\n", ">", item_child(item));
                    continue;
                }
                std::printf("  %3d  child %d  record %d  '%s'\n", k, item_child(item), item_recno(item),
                            key_text(item_key(item), key_size).c_str());
            }
        }
    }
    std::fclose(f);
    return ok ? kDone : kIndexFault;
}
