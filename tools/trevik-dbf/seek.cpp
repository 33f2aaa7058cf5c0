// trevik-dbf seek: find a key in an index of a table and show where the seek lands.

#include <cstdio>
#include <string>

#include "commands.h"
#include "tool.h"
#include "tools/console_text.h"
#include "trevik.h"

// Looks up one key in a table's current index and prints whether it was found and the record the
// engine then stands on. The arguments are sorted out first, the shared index options by
// take_index_option; open_table_indexed then opens the table, picks the index and sets any scope.
// Only after that can Ntxfind run, and record_line must follow it directly, because it prints the
// current record.
const char seek_usage[] =
    "seek TABLE --ntx LIST [--vi LIST] [--build] [--order N] [--scope LO[,HI]] KEY\n"
    "Seeks KEY in the current index of TABLE (the first entry whose key starts with KEY,\n"
    "hidden records stepped over) and prints the found flag (1 or 0), a tab, and the\n"
    "record the seek lands on as list prints it. An empty KEY finds the first key.\n";

int seek_command(int argc, char** argv) {
    if (wants_help(argc, argv)) {
        show_help(seek_usage);
        print_format(stdout, "%s\n", index_options_usage);
        return 0;
    }
    std::string table;
    std::string key;
    // An empty KEY is a valid request, so key.empty() cannot tell whether one was given.
    bool have_key = false;
    Index_options indexes;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // The shared options go first; what they do not claim is an unknown option, the table or
        // the key, in that order.
        int taken = take_index_option(argc, argv, &i, &indexes, seek_usage);
        if (taken < 0) return kUsageError;
        if (taken > 0) continue;
        if (a.size() > 1 && a[0] == '-') return usage_error(seek_usage, "unknown option " + a);
        if (table.empty()) {
            table = a;
        } else if (!have_key) {
            key = cp866_from_utf8(a);
            have_key = true;
        } else {
            return usage_error(seek_usage, "one key only");
        }
    }
    if (table.empty() || !have_key) return usage_error(seek_usage, "seek needs a table and a key");
    if (!indexes.have_ntx) return usage_error(seek_usage, "seek needs an index: --ntx");
    if (!open_table_indexed(table, indexes, Access::read)) return 1;
    // An entry can be current with no file open behind it, so the pointer and its fd are both
    // tested.
    if (Dbf_current_index() == nullptr || Dbf_current_index()->fd <= 0) {
        print_format(stderr, "trevik-dbf: seek %s: no index is current (--order picks one of --ntx)\n", table.c_str());
        Dbf_close(nullptr);
        return 1;
    }
    // A table without records is not searched: the flag is 0.
    int found = Reccount() > 0 ? Ntxfind(key.c_str(), 1) : 0;
    print_format(stdout, "%d\t%s\n", found, record_line().c_str());
    Dbf_close(nullptr);
    return exit_status();
}
