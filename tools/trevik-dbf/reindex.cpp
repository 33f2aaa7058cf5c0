// trevik-dbf reindex: builds an index over a table.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "commands.h"
#include "index_file.h"
#include "ntx/ntx.h"
#include "tool.h"
#include "trevik.h"

const char reindex_usage[] =
    "reindex TABLE INDEX KEYEXPR\n"
    "Builds the index INDEX over every record of TABLE (deleted ones included) with the\n"
    "key expression KEYEXPR: field names joined by '+', '@N' before a name for its first N\n"
    "characters, e.g. NAME+@3CITY. The file is INDEX's name up to its first '.' followed\n"
    "by .ntx, in INDEX's folder. The index carries the stamp the table has once closed, so\n"
    "opening the table with it does not rebuild it.";

int reindex_command(int argc, char** argv) {
    if (wants_help(argc, argv)) return show_help(reindex_usage);
    if (argc != 4) return usage_error(reindex_usage, "reindex needs a table, an index and a key expression");
    const Index_file index = index_file(argv[2]);
    const std::string expr = cp866_from_utf8(argv[3]);
    if (!open_table(argv[1], Access::write)) return 1;
    if (!enter_index_folder(index)) {
        Dbf_close(nullptr);
        return 1;
    }
    int built = Reindex(expr.c_str(), index.name.c_str(), 100, -1);
    // Closing the table after a build stamps its header anew; the index takes that stamp,
    // as closing an open index would give it.
    Dbf_close(nullptr);
    if (built != 0) return 1;
    int fd = open(index.file.c_str(), O_WRONLY);
    if (fd < 0 || pwrite(fd, Dbf_stamp, 7, NTX_STAMP) != 7) {
        std::fprintf(stderr, "trevik-dbf: cannot stamp %s\n", index.file.c_str());
        if (fd >= 0) close(fd);
        return 1;
    }
    close(fd);
    return exit_status();
}
