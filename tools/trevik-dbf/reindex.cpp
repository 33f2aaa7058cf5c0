// trevik-dbf reindex: builds an index over a table.

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "index_file.h"
#include "ntx/ntx.h"
#include "tool.h"
#include "trevik.h"

const char reindex_usage[] =
    "reindex TABLE INDEX KEYEXPR [--sort-memory SIZE]\n"
    "Builds the index INDEX over every record of TABLE (deleted ones included) with the\n"
    "key expression KEYEXPR: field names joined by '+', '@N' before a name for its first N\n"
    "characters, e.g. NAME+@3CITY. The file is INDEX's last part up to its first '.'\n"
    "followed by .ntx, in INDEX's folder (a point in a folder's name is not an extension).\n"
    "The index carries the stamp and the file identity the table has once closed, so\n"
    "opening the table with it does not rebuild it.\n"
    "--sort-memory SIZE: bytes the sort's buffer may take (a number, or with K, M or G for\n"
    "1024, 1024^2, 1024^3 of them; default 80M). Keys that do not fit in it are sorted\n"
    "through a temporary file tmp<pid>-<number>.srt beside the index, as runs of that size\n"
    "merged while read back, removed at the end (or by a later build if this one is killed).\n"
    "Names are taken from the folder the command is started in.";

// SIZE of --sort-memory in bytes: digits with an optional K, M or G; 0 when it is none or
// too large to count in bytes.
static long long memory_size(const std::string& text) {
    size_t end = 0;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    if (end == 0 || end > 12) return 0;
    long long n = std::stoll(text.substr(0, end));
    const std::string unit = text.substr(end);
    int shift = 0;
    if (unit == "K" || unit == "k") shift = 10;
    else if (unit == "M" || unit == "m") shift = 20;
    else if (unit == "G" || unit == "g") shift = 30;
    else if (!unit.empty()) return 0;
    if (n > (LLONG_MAX >> shift)) return 0;
    return n << shift;
}

int reindex_command(int argc, char** argv) {
    if (wants_help(argc, argv)) return show_help(reindex_usage);
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--sort-memory") {
            if (i + 1 >= argc) return usage_error(reindex_usage, "--sort-memory needs a size");
            const long long size = memory_size(argv[++i]);
            // Half of it per half of the buffer; the sort itself refuses a buffer too small.
            if (size <= 0 || size / 2 > LONG_MAX) return usage_error(reindex_usage, "bad size " + std::string(argv[i]));
            Sort_budget = static_cast<long>(size / 2);
        } else if (a.compare(0, 2, "--") == 0) {
            return usage_error(reindex_usage, "unknown option " + a);
        } else {
            args.push_back(a);
        }
    }
    if (args.size() != 3) return usage_error(reindex_usage, "reindex needs a table, an index and a key expression");
    const Index_file index = index_file(args[1]);
    const std::string expr = cp866_from_utf8(args[2]);
    if (!open_table(args[0], Access::write)) return 1;
    // Opened once built, the index is closed by the table's close, after the table's
    // header has its new stamp: it takes that stamp and the table's identity, as any index
    // closed with its table does, so that the next open does not build it again.
    int built = Reindex(expr.c_str(), index.name.c_str(), 100, -1);
    if (built == 0 && Ntxuse(index.name.c_str(), expr.c_str()) == nullptr) built = -1;
    if (Dbf_close(nullptr) != 0) built = -1;
    if (built != 0) return 1;
    return exit_status();
}
