// trevik-dbf run as a user runs it, for the tool tests: the fixture of a fresh folder with
// the program at hand, shared by the cases every system runs and those only one system can
// make (the *_posix_test.cpp and *_windows_test.cpp files beside).
#pragma once

#include <filesystem>
#include <string>

#include "support/test_support.h"

// A UTF-8 text: the test sources are compiled to Windows-1251, u8 literals stay UTF-8.
#define U8(text) reinterpret_cast<const char*>(u8##text)

class DbfProgram : public InTempDir {
protected:
    // Runs trevik-dbf with the arguments of a shell command line, in folder (the test's
    // own when empty).
    Outcome run(const std::string& args, const std::string& folder = "") {
        return run_program(program_path("trevik-dbf") + " " + args, folder);
    }
    // The table t of NAME C,10 and SUM N,6,1 with records made of the record's number.
    void make_table(int records) {
        ASSERT_EQ(0, run("create t 'NAME,,C,10;SUM,,N,6,1'").status);
        for (int i = 0; i < records; ++i) {
            std::string args = "append t NAME=";
            args += static_cast<char>('A' + (i * 7) % 26);
            args += std::to_string(i);
            args += " SUM=";
            args += std::to_string(i % 9);
            args += ".5";
            ASSERT_EQ(0, run(args).status);
        }
    }
};

// Whether a sort file of a build (tmp<pid>-<number>.srt) is in the current folder.
inline bool sort_file_left() {
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
        const std::string name = entry.path().filename().string();
        if (name.size() > 7 && name.compare(0, 3, "tmp") == 0 && name.compare(name.size() - 4, 4, ".srt") == 0)
            return true;
    }
    return false;
}
