// trevik-dbf list: the visible records of a table in record order.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "commands.h"
#include "tool.h"
#include "tools/console_text.h"
#include "trevik.h"

const char list_usage[] =
    "list TABLE [--filter ENTRY]... [--show-deleted] [--limit N] [--backward]\n"
    "          [--ntx LIST --vi LIST] [--build] [--order N] [--scope LO[,HI]]\n"
    "Prints the visible records of TABLE in the current order (record order, or key order\n"
    "with an index), one line each: the record\n"
    "number, a tab, the deleted mark (a blank or *), then every field as stored, a tab\n"
    "before each. Records marked deleted are hidden unless --show-deleted is given.\n"
    "Each --filter ENTRY is one alternative: parts joined by &, each NAME OP VALUE with OP\n"
    "one of = != > >= < <= { (contains), NAME a field or RECNO; for example\n"
    "  --filter 'CITY=KIEV&SUM>100' --filter 'RECNO<=10'\n"
    "Ordering operators, RECNO and = != on a numeric field compare numbers (digits, an\n"
    "optional sign and point). An entry that names no field, has an operator the list\n"
    "lacks (such as <>) or compares a number with a text is refused: exit 1, nothing listed.\n"
    "--limit N stops after N records; --backward starts from the last record.\n"
    "Indexes: see trevik-dbf seek --help.";

// Why the table would not evaluate a --filter entry as written, for the user: empty when
// it would.
static std::string filter_refusal(const std::string& entry) {
    int part = 0;
    int fault = Dbf_filter_fault(entry.c_str(), &part);
    if (fault == 0) return "";
    std::string where = "--filter '" + utf8_from_cp866(entry) + "'";
    if (entry.find('&') != std::string::npos) where += ", condition " + std::to_string(part);
    const char* operators = "= != > >= < <= {";
    switch (fault) {
        case FILTER_NO_OPERATOR:
            return where + ": no operator (one of " + operators + ")";
        case FILTER_UNKNOWN_OPERATOR:
            return where + ": unknown operator (the operators are " + operators + ")";
        case FILTER_NOT_A_NUMBER:
            return where + ": this comparison is made on numbers, and its value is not one";
        case FILTER_RECNO_CONTAINS:
            return where + ": RECNO takes = != > >= < <=, not {";
        default: {
            std::string fields;
            for (int i = 1; i <= Dbf_nfields(); ++i) fields += utf8_from_cp866(Dbf_field(i)->name) + ", ";
            return where + ": the table has no field of that name (it has " + fields + "and RECNO)";
        }
    }
}

int list_command(int argc, char** argv) {
    if (wants_help(argc, argv)) return show_help(list_usage);
    std::string table;
    std::vector<std::string> filters;
    bool show_deleted = false;
    bool backward = false;
    long limit = -1;
    Index_options indexes;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        int taken = take_index_option(argc, argv, &i, &indexes, list_usage);
        if (taken < 0) return kUsageError;
        if (taken > 0) continue;
        if (a == "--filter" || a == "--limit") {
            if (i + 1 >= argc) return usage_error(list_usage, a + " needs a value");
            std::string value = argv[++i];
            if (a == "--filter") {
                filters.push_back(cp866_from_utf8(value));
            } else {
                char* end = nullptr;
                limit = std::strtol(value.c_str(), &end, 10);
                if (value.empty() || *end != '\0' || limit < 0) return usage_error(list_usage, "--limit needs a number of 0 or more");
            }
        } else if (a == "--show-deleted") {
            show_deleted = true;
        } else if (a == "--backward") {
            backward = true;
        } else if (a.size() > 1 && a[0] == '-') {
            return usage_error(list_usage, "unknown option " + a);
        } else if (table.empty()) {
            table = a;
        } else {
            return usage_error(list_usage, "one table only");
        }
    }
    if (table.empty()) return usage_error(list_usage, "list needs a table");
    if (!open_table_indexed(table, indexes, Access::read)) return 1;

    // A first entry that begins with '*' hands the record to the condition hook, and then
    // no entry is read at all.
    bool hooked = !filters.empty() && !filters[0].empty() && filters[0][0] == '*';
    for (size_t i = 0; i < filters.size() && !hooked; ++i) {
        std::string why = filter_refusal(filters[i]);
        if (!why.empty()) {
            print_format(stderr, "trevik-dbf: %s\n", why.c_str());
            Dbf_close(nullptr);
            return 1;
        }
    }
    char** list = nullptr;
    for (const std::string& f : filters) M_ADD(&list, f.c_str());
    Dbf_set_filter(list);
    M_FREE(&list);
    Dbf_show_deleted(show_deleted);

    // Dbfuse stood on the first record before the filter was in place: start again.
    // Backward starts from the last record: walked to, then gone to, so that in key order
    // the index stands on that record's own entry rather than past the end.
    Ntxtop();
    bool none = Eof();  // Ntxtop stops on the first visible record, or at the end when there is none
    if (backward && !none) {
        while (!Eof() && !SysError_end_requested()) Ntxskip(1);
        Ntxgoto(Recno());
    }
    long printed = 0;
    while (!none && !(backward ? Bof() : Eof()) && (limit < 0 || printed < limit)) {
        std::string line = record_line() + '\n';
        print_text(stdout, line);
        ++printed;
        if (SysError_end_requested()) break;
        Ntxskip(backward ? -1 : 1);
    }
    Dbf_close(nullptr);
    return exit_status();
}
