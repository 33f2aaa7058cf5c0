// Test helpers shared by every test binary.
//
// InTempDir: a fixture that runs each test in a fresh, empty working folder (the engines
// make their files in the current directory) and removes it afterwards.
// ReportLog: records fatal error reports instead of printing them, so tests can assert on
// the text and the code of every report.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

struct Report {
    std::string text;
    int code;
    std::string reason;  // the system's reason shown with the report, empty when none
};

// Installs itself as the SysError display for its lifetime.
class ReportLog {
public:
    ReportLog();
    ~ReportLog();
    ReportLog(const ReportLog&) = delete;
    ReportLog& operator=(const ReportLog&) = delete;

    const std::vector<Report>& reports() const;
    bool empty() const { return reports().empty(); }
    void clear();
    std::string summary() const;  // all reports, one per line, for failure messages
};

class InTempDir : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::string dir_;
    std::string old_dir_;
    ReportLog log_;
};

// What a program run by run_program left: its exit status (-1 when it did not exit) and
// what it printed on standard output and standard error.
struct Outcome {
    int status;
    std::string out;
    std::string err;
};

// Runs a command line in folder (the current one when empty), capturing both output
// streams; the output files are made in the current folder. The line is
// written for the POSIX shell, which runs it on Linux (run_program_posix.cpp). On Windows
// (run_program_windows.cpp) it must be one program and its arguments: the words are split
// as the shell splits them (blanks; '...', "..." and \ quote) and handed to the program
// quoted by Windows' rules, so that it gets the same arguments; a line that needs the shell
// itself (; & | < > ( ) $ ` unquoted) fails the test that runs it, as a Linux-only case.
Outcome run_program(const std::string& command, const std::string& folder = "");
// The path of the program NAME of tools/ in this build (NAME.exe in the Windows build).
std::string program_path(const std::string& name);
// The path of the test program NAME of tests/ in this build ("dbf/dbf_tests"; .exe added in
// the Windows build).
std::string test_program_path(const std::string& name);
// A program start_at_once started and wait_for has not yet waited for.
struct Started {
    intptr_t id;  // the process id on POSIX, the process handle on Windows; -1: none
};
// Starts the program args[0] (a path) with args as its arguments in the current folder,
// its output thrown away, and returns at once, so that several programs run together.
Started start_at_once(const std::vector<std::string>& args);
// Waits for a program start_at_once started: its exit status, -1 when it did not exit
// (killed) or never started.
int wait_for(Started program);

// Sets or removes a variable of the environment this process and the programs it starts
// see. Under Wine it is the Windows side's only: the host's libraries keep the environment
// Wine was started with.
void set_environment(const std::string& name, const std::string& value);
void unset_environment(const std::string& name);

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);
std::string source_dir();   // the repository root (TREVIK_SOURCE_DIR)
std::string binary_dir();   // the build folder (TREVIK_BINARY_DIR)
