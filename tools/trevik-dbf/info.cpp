// trevik-dbf info: the header of a table and its fields, as text or as JSON.

#include <cstdio>
#include <string>

#include "commands.h"
#include "tool.h"
#include "toolkit/little_endian.h"
#include "toolkit/platform.h"
#include "tools/console_text.h"
#include "trevik.h"

// Prints what a table's 32-byte header and its field list hold, as aligned lines or as one JSON
// object. info_command settles the arguments, opens the table for reading and takes its facts from
// two places: the raw header bytes, read afresh from the file, and the engine's own record count
// and field list. The engine calls work on the table that is open, so they stand between
// open_table and Dbf_close. Names and types pass from CP866 to UTF-8 before json_text quotes them
// or padded aligns them.
const char info_usage[] =
    "info TABLE [--json]\n"
    "Shows the header of TABLE: version byte, last-update stamp, the record count the\n"
    "header holds and the one the file size gives, header length and record length; then\n"
    "every field's name, type, length, decimals and offset in the record. The stamp is what\n"
    "the header keeps: the year in two digits (26 for 2026: no century), month and day,\n"
    "then minute and second but no hour. Byte 14, zero in other writers' files, repeats\n"
    "the second: the six bytes are the stamp every index of the table carries, to tell at\n"
    "its open whether it still matches; a byte 14 that differs is shown on a line of its\n"
    "own. --json prints one JSON object instead.";

static std::string json_text(const std::string& s) {
    std::string out = "\"";
    // Unsigned, because the bytes of a Cyrillic letter are 0x80 and above: as negative chars they
    // would pass the test for control characters below.
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += (char)c;
        } else if (c < 0x20) {
            // An escape is six characters and the closing zero, so eight bytes hold it.
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += (char)c;
        }
    }
    return out + "\"";
}

// text padded with blanks to width characters (not bytes: names may be Cyrillic).
static std::string padded(const std::string& text, size_t width) {
    size_t chars = 0;
    // A UTF-8 continuation byte has the form 10xxxxxx and is not counted: "Пётр" is 8 bytes but 4
    // characters, and at width 10 gets 6 blanks.
    for (unsigned char c : text) chars += (c & 0xC0) != 0x80;
    // The comparison comes before the subtraction, which is unsigned and would wrap for a text
    // longer than width; such a text is returned whole.
    return chars >= width ? text : text + std::string(width - chars, ' ');
}

int info_command(int argc, char** argv) {
    if (wants_help(argc, argv)) return show_help(info_usage);
    std::string table;
    bool json = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--json") json = true;
        else if (a.size() > 1 && a[0] == '-') return usage_error(info_usage, "unknown option " + a);
        else if (table.empty()) table = a;
        else return usage_error(info_usage, "one table only");
    }
    if (table.empty()) return usage_error(info_usage, "info needs a table");
    if (!open_table(table, Access::read)) return 1;

    // The header as the file holds it now: the engine keeps its own count in memory.
    unsigned char h[32] = {0};
    // Reads at offset 0 through the engine's own handle. Fewer than 32 bytes count as a failure
    // too, so no zero left from the initializer is shown as header content.
    if (os_read(Dbf_handle(), h, sizeof h, 0) != (ssize_t)sizeof h) {
        print_format(stderr, "trevik-dbf: %s: cannot read the header\n", table.c_str());
        return 1;
    }
    // Both counts are shown side by side, so a header that disagrees with the file's size can be
    // seen.
    long in_header = get_le32(h + 4);
    long by_size = Reccount();
    int fields = Dbf_nfields();

    if (json) {
        print_format(stdout, "{\"version\":%d,\"stamp\":{\"year\":%d,\"month\":%d,\"day\":%d,\"minute\":%d,\"second\":%d,"
                    "\"second_again\":%d},\"records_in_header\":%ld,\"records_by_size\":%ld,"
                    "\"header_length\":%d,\"record_length\":%d,\"fields\":[",
                    h[0], h[1], h[2], h[3], h[12], h[13], h[14], in_header, by_size, get_le16(h + 8), get_le16(h + 10));
        for (int i = 0; i < fields; ++i) {
            // Dbf_field numbers fields from 1 while i starts at 0; the zero is what leaves out the
            // comma before the first object.
            const Field& f = *Dbf_field(i + 1);
            print_format(stdout, "%s{\"name\":%s,\"type\":%s,\"length\":%d,\"decimals\":%d,\"offset\":%d}", i ? "," : "",
                        json_text(utf8_from_cp866(f.name)).c_str(), json_text(utf8_from_cp866(std::string(1, f.type))).c_str(),
                        f.len, f.dec, f.offset);
        }
        print_format(stdout, "]}\n");
    } else {
        print_format(stdout, "version:        0x%02X\n", h[0]);
        // The header's own fields, said plainly: a reader takes "26-12-26 00:30:01" for a
        // date and a time of day, which the stamp is not.
        print_format(stdout, "last update:    yy-mm-dd %02d-%02d-%02d, minute %02d, second %02d (two-digit year, no hour kept)\n",
                    h[1], h[2], h[3], h[12], h[13]);
        if (h[14] != h[13])
            print_format(stdout, "                byte 14 holds %d, where this engine repeats the second\n", h[14]);
        print_format(stdout, "records:        %ld in the header, %ld by the file size\n", in_header, by_size);
        print_format(stdout, "header length:  %d\n", get_le16(h + 8));
        print_format(stdout, "record length:  %d\n", get_le16(h + 10));
        print_format(stdout, "fields:         %d\n", fields);
        if (fields > 0) print_format(stdout, "  %4s  %-10s  %-4s  %6s  %8s  %6s\n", "#", "name", "type", "length", "decimals", "offset");
        for (int i = 0; i < fields; ++i) {
            const Field& f = *Dbf_field(i + 1);
            // Padded here rather than by a width in the format, since printf counts bytes and
            // would misalign Cyrillic names.
            std::string name = padded(utf8_from_cp866(f.name), 10);
            std::string type = padded(utf8_from_cp866(std::string(1, f.type)), 4);
            print_format(stdout, "  %4d  %s  %s  %6d  %8d  %6d\n", i + 1, name.c_str(), type.c_str(), f.len, f.dec, f.offset);
        }
    }
    Dbf_close(nullptr);
    // Asked after the close, so an error the engine reports up to then still turns the status into
    // 1.
    return exit_status();
}
