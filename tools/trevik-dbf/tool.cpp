// Shared parts of the trevik-dbf commands.

#include "tool.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "toolkit/platform.h"
#include "tools/console_text.h"
#include "trevik.h"

// Gives the commands their common ground: help and usage messages, opening a table with or without
// indexes, the index options, the exit status and the text of a record. A command passes its
// arguments through take_index_option, which fills an Index_options, and hands that to
// open_table_indexed, which leaves the table open on its first record in the chosen order and
// scope. From then on the open table is the engine's shared state: record_line and exit_status
// take no argument and read it from there, and the command itself must close the table.
bool wants_help(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return true;
    return false;
}

// Requested help is a success: standard output and status 0, where usage_error writes to standard
// error.
int show_help(const char* usage) {
    print_format(stdout, "Usage: trevik-dbf %s\n", usage);
    return 0;
}

// Shows only the first line of usage; a text without a line break is shown whole. It returns
// kUsageError so that a caller can report and return in one statement.
int usage_error(const char* usage, const std::string& why) {
    std::string synopsis(usage);
    synopsis = synopsis.substr(0, synopsis.find('\n'));
    print_format(stderr, "trevik-dbf: %s\nUsage: trevik-dbf %s\n", why.c_str(), synopsis.c_str());
    return kUsageError;
}

// Dbfuse for a writer, Dbfuse_read for a reader.
static char* open_for(Access access, const char* name, const char* ntx, const char* vi) {
    return access == Access::write ? Dbfuse(name, ntx, vi, 0) : Dbfuse_read(name, ntx, vi, 0);
}

bool open_table(const std::string& path, Access access) {
    return open_for(access, path.c_str(), nullptr, nullptr) != nullptr;
}

// Engine errors reach the exit status only through this flag, so commands ask for it after
// Dbf_close, when errors of the close are in it too.
int exit_status() { return SysError_end_requested() ? 1 : 0; }

const char index_options_usage[] =
    "--ntx LIST --vi LIST: the index files and their key expressions, '*' between entries\n"
    "(an empty entry keeps a place for record order; &X names the first file's name + X;\n"
    "without --vi each file keeps its own expression). --order N: the Nth index of the list\n"
    "is current (0: record order; default: the last one). --scope LO[,HI]: only keys that\n"
    "start with LO, or keys from LO to HI. Files are named as given, from the folder the\n"
    "command is started in; only the name's last part loses its extension for .ntx.\n"
    "An index whose table changed since it was last closed with it is rebuilt at open. list\n"
    "and seek only read: an index file that does not exist is refused unless --build is\n"
    "given, which builds it (from --vi) at the name given.";

// Returns 1 when the argument was an index option and is stored, 0 when it is not one and the
// caller should look at it, -1 when it was bad and the message is already printed. For an option
// with a value, *i moves onto the value, so the caller's own ++i steps past it: "--order 2" at 3
// leaves *i at 4.
int take_index_option(int argc, char** argv, int* i, Index_options* o, const char* usage) {
    std::string a = argv[*i];
    if (a == "--build") {
        o->build = true;
        return 1;
    }
    if (a != "--ntx" && a != "--vi" && a != "--order" && a != "--scope") return 0;
    if (*i + 1 >= argc) {
        usage_error(usage, a + " needs a value");
        return -1;
    }
    std::string value = argv[++*i];
    if (a == "--ntx") {
        o->ntx = value;
        o->have_ntx = true;
    } else if (a == "--vi") {
        o->vi = cp866_from_utf8(value);
        o->have_vi = true;
    } else if (a == "--order") {
        char* end = nullptr;
        o->order = std::strtol(value.c_str(), &end, 10);
        // The whole value must be a number: "2x" leaves end at the x and is refused. The upper
        // limit is checked later, in open_table_indexed.
        if (value.empty() || *end != '\0' || o->order < 0) {
            usage_error(usage, "--order needs a number of 0 or more");
            return -1;
        }
    } else {
        value = cp866_from_utf8(value);
        // Only the first comma divides: "A,B" is A to B, "A" has no upper end, and "A," has one
        // that is empty, which is why have_hi is kept apart from the text.
        size_t comma = value.find(',');
        o->have_scope = true;
        o->scope_lo = value.substr(0, comma);
        o->have_hi = comma != std::string::npos;
        if (o->have_hi) o->scope_hi = value.substr(comma + 1);
    }
    return 1;
}

// For a reader without --build: false, after saying which, when an index file of the list
// does not exist. The files are the engine's own reading of the list.
static bool indexes_exist(const Index_options& o) {
    char** files = Dbf_index_files(o.ntx.c_str());
    bool all = true;
    for (int j = 1; j <= M_COUNT(files); ++j) {
        os_file_identity there;
        // The list counts from 1. An empty entry holds a place for record order and names no file,
        // so there is nothing to look for.
        if (files[j] == nullptr || files[j][0] == '\0' || os_path_identity(files[j], &there) == 0) continue;
        print_format(stderr, "trevik-dbf: %s: no such index file; this command only reads (--build builds it)\n",
                     files[j]);
        // The loop goes on, so one run names every missing file of the list.
        all = false;
    }
    M_FREE(&files);
    return all;
}

bool open_table_indexed(const std::string& path, const Index_options& o, Access access) {
    // Checked before the open, because with --build it is the open that makes a missing index.
    // After any false from this function no table is left for the caller to close.
    if (access == Access::read && o.have_ntx && !o.build && !indexes_exist(o)) return false;
    // An option not given goes on as a null pointer, which keeps it apart from one given as an
    // empty text.
    if (open_for(access, path.c_str(), o.have_ntx ? o.ntx.c_str() : nullptr, o.have_vi ? o.vi.c_str() : nullptr) ==
        nullptr)
        return false;
    if (o.order > 0) {
        // The limit is tested before the cast, so a number too large for an int cannot turn into
        // some other index's number.
        if (o.order > INT_MAX || Dbf_set_order(static_cast<int>(o.order)) != 0) {
            print_format(stderr, "trevik-dbf: --order %ld: the table has no index %ld open\n", o.order, o.order);
            Dbf_close(nullptr);
            return false;
        }
    } else if (o.order == 0 && Dbf_indexes() != nullptr) {
        // Record order with indexes open is a placeholder entry: the indexes stay open,
        // take the keys of appended records, and are closed with the table.
        Ntxfikt();
    }
    // Scope and order both decide which record is first, so going to the top comes last.
    if (o.have_scope) Dbf_set_scope(o.scope_lo.c_str(), o.have_hi ? o.scope_hi.c_str() : nullptr);
    Ntxtop();
    return true;
}

// The current record as one line without its line break, for example 7, tab, blank, tab, KIEV,
// tab, 100 for an unmarked record 7 of two fields. The mark has its own column even when blank, so
// the fields stay in place for scripts that split at tabs.
std::string record_line(void) {
    std::string line = std::to_string(Recno());
    line += '\t';
    line += Dbf_deleted() ? '*' : ' ';
    for (int i = 1; i <= Dbf_nfields(); ++i) {
        line += '\t';
        line += utf8_from_cp866(Getfld("", i));
    }
    return line;
}
