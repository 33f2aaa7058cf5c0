// trevik-dbf append: one new record from FIELD=VALUE arguments.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "commands.h"
#include "tool.h"
#include "trevik.h"

const char append_usage[] =
    "append TABLE FIELD=VALUE... [--ntx LIST --vi LIST] [--order N] [--scope LO[,HI]]\n"
    "Appends one record to TABLE: each named field takes its value (CP866 in the file),\n"
    "the fields not named stay blank. A value of a numeric (N) field is right-aligned in\n"
    "the field, as other readers expect; a value longer than its field is cut, with a\n"
    "warning. Prints the new record's number. Every index opened with --ntx takes the new\n"
    "record's key (see trevik-dbf seek --help).";

int append_command(int argc, char** argv) {
    if (wants_help(argc, argv)) return show_help(append_usage);
    if (argc < 3) return usage_error(append_usage, "append needs a table and at least one FIELD=VALUE");
    std::vector<std::pair<std::string, std::string>> values;
    Index_options indexes;
    for (int i = 2; i < argc; ++i) {
        int taken = take_index_option(argc, argv, &i, &indexes, append_usage);
        if (taken < 0) return 1;
        if (taken > 0) continue;
        const char* eq = std::strchr(argv[i], '=');
        if (eq == nullptr || eq == argv[i]) return usage_error(append_usage, std::string("not FIELD=VALUE: ") + argv[i]);
        values.emplace_back(cp866_from_utf8(std::string(argv[i], (size_t)(eq - argv[i]))), cp866_from_utf8(eq + 1));
    }
    if (!open_table_indexed(argv[1], indexes, Access::write)) return 1;

    // Every value is checked against its field before anything is written.
    Dbfblank();
    bool ok = true;
    for (auto& [name, value] : values) {
        Getfld(name.c_str(), 0);  // reports an unknown field; sets Fld_type and Fld_len
        if (SysError_end_requested()) {
            ok = false;
            break;
        }
        if (Fld_type == 'N') {
            size_t first = value.find_first_not_of(' '), last = value.find_last_not_of(' ');
            value = first == std::string::npos ? "" : value.substr(first, last - first + 1);
            if ((int)value.size() < Fld_len) value.insert(0, Fld_len - value.size(), ' ');
        }
        if ((int)value.size() > Fld_len)
            std::fprintf(stderr, "trevik-dbf: warning: %s: value cut to %d characters\n", utf8_from_cp866(name).c_str(), Fld_len);
        Putfld(name.c_str(), 0, value.c_str());
    }
    if (ok) {
        Dbfappend();
        if (!SysError_end_requested()) std::printf("%d\n", (int)Recno());
    }
    Dbf_close(nullptr);
    return exit_status();
}
