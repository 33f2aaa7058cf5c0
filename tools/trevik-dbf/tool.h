// What every command of trevik-dbf shares: its entry in the command table, help and usage
// errors, opening the table named on the command line, and the exit status.
//
// Conventions every command keeps: every name given is handed to the engine as it stands,
// relative to the folder the command was started in (no command changes folder), and the
// engine applies its extension rule to the name's last component only; `--help` anywhere
// prints the command's usage to standard output and exits 0; a usage error is printed to
// standard error and exits 64; the engine's
// own reports already reach standard error as "System: <text>", and any report makes the
// command exit 1, as does every refusal, with a line that names the table, field, file or
// option refused; an index found damaged or out of step with its table exits 2. Texts on
// the terminal are UTF-8, character data in the file CP866.
#pragma once

#include <string>

struct Command {
    const char* name;
    int (*run)(int argc, char** argv);  // argv[0] is the command's name; returns the exit status
    const char* usage;                  // first line: synopsis; then what it does
};

// The command table (main.cpp). Add a command as its own file and one line there.
extern const Command commands[];

// The exit statuses, one meaning each: done; refused or failed (the reason on standard
// error); the index does not hold (verify, ntx); the command line could not be read.
enum { kDone = 0, kFailed = 1, kIndexFault = 2, kUsageError = 64 };

bool wants_help(int argc, char** argv);
int show_help(const char* usage);                          // prints usage, returns 0
int usage_error(const char* usage, const std::string& why); // prints why and the synopsis, returns kUsageError

// How a command holds its table: a reader shares it with other readers, a writer holds it
// alone (another process that wants it waits a few seconds, then is refused).
enum class Access { read, write };

// Opens the table at path into a work area (no indexes). False after a failure (reported).
bool open_table(const std::string& path, Access access);

// 0 when the engine reported nothing during the command, else 1.
int exit_status();

// Index options of list, append and seek: --ntx LIST --vi LIST (handed to Dbfuse as they
// stand), --order N (which open index is current, 1 for the first of the list, 0 for
// record order) and --scope LO[,HI] (the key scope: keys that start with LO, or keys
// from LO to HI).
struct Index_options {
    std::string ntx, vi;
    bool have_ntx = false, have_vi = false;
    bool build = false;  // --build: a command that reads may build a missing index
    long order = -1;  // -1: the index Dbfuse leaves current (the last one opened)
    bool have_scope = false, have_hi = false;
    std::string scope_lo, scope_hi;
};
extern const char index_options_usage[];

// Takes the index option at argv[*i] with its value (moving *i past it): 1 when taken,
// 0 when argv[*i] is not one, -1 after a usage error was printed (exit kUsageError).
int take_index_option(int argc, char** argv, int* i, Index_options* options, const char* usage);

// Opens the table at path with the options' indexes, order and scope, positioned on the
// first record in that order. A reader (Access::read) without --build refuses an index
// file that does not exist, naming it and the option, rather than write one.
bool open_table_indexed(const std::string& path, const Index_options& options, Access access);

// One record as list prints it: number, tab, deleted mark, then each field after a tab.
std::string record_line(void);
