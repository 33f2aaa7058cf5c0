// trevik-dbf create: a new, empty table from a field description.

#include <string>

#include "commands.h"
#include "tool.h"
#include "trevik.h"

// Checks the argument count, converts the field description to CP866 and hands it with the table
// path, unconverted, to Dbf_creat.
const char create_usage[] =
    "create TABLE DESCRIPTION\n"
    "Writes a new, empty table file TABLE (its last part up to its first '.', then .dbf),\n"
    "replacing any file of that name. DESCRIPTION lists the fields, ';' between them,\n"
    "each NAME,COMMENT,TYPE,LENGTH,DECIMALS with TYPE one of C N D G, for example\n"
    "  'NAME,,C,40;SUM,,N,12,2;BORN,,D'\n"
    "Names are cut to 10 characters; text is stored in CP866.";

int create_command(int argc, char** argv) {
    if (wants_help(argc, argv)) return show_help(create_usage);
    if (argc != 3) return usage_error(create_usage, "create needs a table and a description");
    std::string description = cp866_from_utf8(argv[2]);
    Dbf_creat(argv[1], description.c_str());
    // Dbf_creat's outcome is not taken from the call itself; the status comes from exit_status()
    // afterwards.
    return exit_status();
}
