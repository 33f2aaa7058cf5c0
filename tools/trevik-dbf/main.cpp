// trevik-dbf: a console program over the table engine, so that people and scripts can look
// into table files and work with them.
//
// The command table below maps each command name to its function; each command lives in
// its own file. A command added later (indexes, checks) is one more file, its two
// declarations in commands.h and one line in the table.

#include <cstdio>
#include <cstring>

#include "commands.h"
#include "tool.h"
#include "toolkit/platform.h"
#include "tools/console_text.h"

const Command commands[] = {
    {"create", create_command, create_usage},
    {"info", info_command, info_usage},
    {"list", list_command, list_usage},
    {"append", append_command, append_usage},
    {"seek", seek_command, seek_usage},
    {"reindex", reindex_command, reindex_usage},
    {"ntx", ntx_command, ntx_usage},
    {"verify", verify_command, verify_usage},
    {nullptr, nullptr, nullptr},
};

static void program_help(FILE* out) {
    print_format(out, "Usage: trevik-dbf COMMAND [ARGUMENTS]\n"
                      "  or:  trevik-dbf COMMAND --help\n"
                      "  or:  trevik-dbf --help | --version\n\n"
                      "Looks into dBASE III table files (.dbf, CP866 text) and their .ntx indexes, and\n"
                      "works with them. Text on the terminal is UTF-8; a table's name is its file's name up\n"
                      "to the first '.', then .dbf, an index's the same with .ntx. trevik-dbf COMMAND\n"
                      "--help tells one command.\n\ncommands:\n");
    for (const Command* c = commands; c->name; ++c) {
        const char* end = std::strchr(c->usage, '\n');
        int len = end ? (int)(end - c->usage) : (int)std::strlen(c->usage);
        print_format(out, "  %.*s\n", len, c->usage);
    }
    print_format(out, "\n"
                      "Options:\n"
                      "  --help                show this text and end (COMMAND --help: that command's)\n"
                      "  --version             show the program's version and end\n"
                      "\n"
                      "Exit status:\n"
                      "  0   done (verify: the index holds)\n"
                      "  1   refused or failed: the reason, naming the table, field, file or option, is\n"
                      "      on standard error (an engine report as \"System: <text>\")\n"
                      "  2   the index is damaged or does not match its table (verify, ntx)\n"
                      "  64  the command line could not be read\n"
                      "\n"
                      "Environment:\n"
                      "  (none)                trevik-dbf reads no variable: text on the terminal is UTF-8\n"
                      "                        whatever the locale, and files go where their names say\n"
                      "\n"
                      "Files:\n"
                      "  TABLE.dbf             a table; locked while a command holds it (readers share it)\n"
                      "  INDEX.ntx             an index; list, seek and append open the ones --ntx names\n"
                      "  tmp<number>.srt       the sort file of a build too large for its sort memory,\n"
                      "                        beside the index, removed when the build ends\n"
                      "\n"
                      "Examples:\n"
                      "  $ trevik-dbf create t.dbf 'NAME,,C,40;SUM,,N,12,2;BORN,,D'\n"
                      "  $ trevik-dbf append t.dbf NAME=Пётр SUM=12.50 BORN=20240105\n"
                      "  $ trevik-dbf list t.dbf --filter 'SUM>10&NAME{ётр'\n"
                      "  $ trevik-dbf reindex t.dbf names NAME+@3SUM\n"
                      "  $ trevik-dbf seek t.dbf --ntx names Пё\n");
}

int main(int argc, char** argv) {
    // Arguments in UTF-8 on every system, and a file-size limit that fails a write (reported
    // like a full disk) rather than ending the program in the middle of a record.
    os_begin_program(&argc, &argv);
    if (argc < 2) {
        program_help(stderr);
        return kUsageError;
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        print_format(stdout, "trevik-dbf %s\n", TREVIK_VERSION);
        return 0;
    }
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "help") == 0) {
        program_help(stdout);
        return 0;
    }
    for (const Command* c = commands; c->name; ++c)
        if (std::strcmp(argv[1], c->name) == 0) return c->run(argc - 1, argv + 1);
    print_format(stderr, "trevik-dbf: unknown command '%s'\n", argv[1]);
    program_help(stderr);
    return kUsageError;
}
