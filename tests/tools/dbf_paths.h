// A name means one file wherever it stands: every trevik-dbf command takes its names from
// the folder it was started in, a point in a folder's name is never taken for the
// extension, and a command that only reads builds a missing index only when asked to, at
// the name given. Each shape runs every command and then checks which files exist; the
// shapes every system has are in trevik_dbf_paths_test.cpp, a link's in
// trevik_dbf_paths_posix_test.cpp (Wine makes no symbolic links).
#pragma once

#include <string>

#include "dbf_program.h"

class TrevikDbfPaths : public DbfProgram {
protected:
    struct Shape {
        const char* what;
        std::string in;      // where the commands run, from the test's folder
        std::string folder;  // how they name the folder of the files
        std::string real;    // where the files must be, from the test's folder
    };
    // Runs trevik-dbf in folder `in` (relative to the test's folder).
    Outcome run(const std::string& in, const std::string& args) { return DbfProgram::run(args, in); }
    // Runs every command on the files the shape names and checks that they, and no other
    // files, are made where the shape says; removes them afterwards.
    void every_command_uses_its_file(const Shape& s);
};
