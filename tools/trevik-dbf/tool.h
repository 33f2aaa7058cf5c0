// What every command of trevik-dbf shares: its entry in the command table, help and usage
// errors, opening the table named on the command line, and the exit status.
//
// Conventions every command keeps: `--help` anywhere prints the command's usage to standard
// output and exits 0; a usage error is printed to standard error and exits 1; the engine's
// own reports already reach standard error as "System: <text>", and any report makes the
// command exit 1. Texts on the terminal are UTF-8, character data in the file CP866.
#pragma once

#include <string>

struct Command {
    const char* name;
    int (*run)(int argc, char** argv);  // argv[0] is the command's name; returns the exit status
    const char* usage;                  // first line: synopsis; then what it does
};

// The command table (main.cpp). Add a command as its own file and one line there.
extern const Command commands[];

bool wants_help(int argc, char** argv);
int show_help(const char* usage);                          // prints usage, returns 0
int usage_error(const char* usage, const std::string& why); // prints why and the synopsis, returns 1

// The engine works in the current folder and cuts a name at its first '.', so a path such
// as ../data/t.dbf is opened by moving into its folder first. Returns the name to give the
// engine, or an empty text after printing why the folder could not be entered.
std::string enter_table_folder(const std::string& path);

// Opens the table at path into a work area (no indexes). False after a failure (reported).
bool open_table(const std::string& path);

// 0 when the engine reported nothing during the command, else 1.
int exit_status();
