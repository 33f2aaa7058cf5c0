// trevik-dbf: a console program over the table engine, so that people and scripts can look
// into table files and work with them.
//
// The command table below maps each command name to its function; each command lives in
// its own file. A command added later (indexes, checks) is one more file, its two
// declarations in commands.h and one line in the table.

#include <signal.h>

#include <cstdio>
#include <cstring>

#include "commands.h"
#include "tool.h"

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
    std::fprintf(out, "usage: trevik-dbf COMMAND [ARGUMENTS]   (trevik-dbf COMMAND --help for one command)\n"
                      "       trevik-dbf --version\n\n"
                      "Looks into dBASE III table files (.dbf, CP866 text) and their .ntx indexes, and\n"
                      "works with them. Text on the terminal is UTF-8. Exit status 0, or 1 with the\n"
                      "reason on standard error.\n\ncommands:\n");
    for (const Command* c = commands; c->name; ++c) {
        const char* end = std::strchr(c->usage, '\n');
        int len = end ? (int)(end - c->usage) : (int)std::strlen(c->usage);
        std::fprintf(out, "  %.*s\n", len, c->usage);
    }
}

int main(int argc, char** argv) {
    // A file-size limit makes a write fail, reported like a full disk, rather than end the
    // program in the middle of a record.
    signal(SIGXFSZ, SIG_IGN);
    if (argc < 2) {
        program_help(stderr);
        return 1;
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        std::printf("trevik-dbf %s\n", TREVIK_VERSION);
        return 0;
    }
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "help") == 0) {
        program_help(stdout);
        return 0;
    }
    for (const Command* c = commands; c->name; ++c)
        if (std::strcmp(argv[1], c->name) == 0) return c->run(argc - 1, argv + 1);
    std::fprintf(stderr, "trevik-dbf: unknown command '%s'\n", argv[1]);
    program_help(stderr);
    return 1;
}
