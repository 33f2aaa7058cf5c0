// trevik-dbf verify: checks an index against its table.

#include <cstdio>
#include <string>

#include "commands.h"
#include "index_file.h"
#include "ntx/verify.h"
#include "tool.h"
#include "tools/console_text.h"
#include "trevik.h"

const char verify_usage[] =
    "verify TABLE INDEX\n"
    "Checks the index INDEX (found as reindex names it) against TABLE, reading both files\n"
    "itself: the header, every page reached from the root once and holding at most M keys,\n"
    "offset tables, leaves all at one depth, keys in (key, record number) order across the\n"
    "tree, exactly one entry per record, and each entry's key made from its record. Prints\n"
    "ok and exits 0, or prints the first fault found and exits 2.";

int verify_command(int argc, char** argv) {
    if (wants_help(argc, argv)) return show_help(verify_usage);
    // argc counts the command's own name in argv[0], so 3 means exactly TABLE and INDEX.
    if (argc != 3) return usage_error(verify_usage, "verify needs a table and an index");
    const Index_file index = index_file(argv[2]);
    if (!open_table(argv[1], Access::read)) return 1;
    char fault[512];
    int bad = Ntx_verify(index.file.c_str(), fault, sizeof fault);
    // Read while the table is still open: the ok line below prints the count after Dbf_close.
    long records = Reccount();
    Dbf_close(nullptr);
    if (bad) {
        // A fault returns 2 without asking exit_status, so it takes precedence over an engine
        // report's 1.
        print_format(stdout, "fault: %s\n", utf8_from_cp866(fault).c_str());
        return kIndexFault;
    }
    print_format(stdout, "ok: %s holds one entry for each of the %ld records\n", index.file.c_str(), records);
    // The ok line is out by now, yet a report the engine made during the command still turns the
    // status into 1.
    return exit_status();
}
