// The Windows side of the operating system layer where Windows names differ: backslashes
// and drive letters separate names as '/' does, in wildcards and in the file existence
// test alike.

#include "toolkit/platform.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "support/test_support.h"
#include "toolkit/toolkit.h"

namespace {

using PlatformWindows = InTempDir;

TEST(PlatformWindowsNames, BackslashesAndDrivesSeparateNames) {
    struct Case {
        const char* path;
        const char* name;
    } cases[] = {
        {"sub\\table.dbf", "table.dbf"},
        {"C:\\data\\sub/table.dbf", "table.dbf"},
        {"C:table.dbf", "table.dbf"},
        {"\\\\host\\share\\t.dbf", "t.dbf"},
        {"a:b", "b"},  // a one-letter name before ':' is a drive
        {"ab:c", "ab:c"},
    };
    for (const Case& c : cases) EXPECT_STREQ(os_last_name(c.path), c.name) << c.path;
}

int collect(const char* path, void* arg) {
    static_cast<std::set<std::string>*>(arg)->insert(path);
    return 0;
}

TEST_F(PlatformWindows, WildcardsAndTheExistenceTestTakeBackslashes) {
    std::filesystem::create_directory("sub");
    write_file("sub/inner.ntx", "x");
    write_file("sub/.hidden.ntx", "x");
    std::set<std::string> found;
    EXPECT_EQ(os_each_match("s?b\\*.ntx", collect, &found), 0);
    EXPECT_EQ(found, std::set<std::string>{"sub\\inner.ntx"}) << "the separator as written";
    struct Case {
        const char* path;
        int found;
    } cases[] = {
        {"sub\\inner.ntx", 1},
        {"sub\\.hidden.ntx", 0},
        {"sub\\.h*", 0},
        {"*\\inner.ntx", 1},
    };
    for (const Case& c : cases) EXPECT_EQ(FILEEXIST(c.path), c.found) << c.path;
    std::string full = dir_ + "\\sub\\inner.ntx";  // with the drive the temporary folder is on
    EXPECT_EQ(FILEEXIST(full.c_str()), 1) << full;
}

// The whole command line as the system keeps it for this process, read anew.
std::string command_line() {
    int argc = 0;
    char** argv = nullptr;
    os_utf8_arguments(&argc, &argv);
    std::string line;
    for (int i = 0; i < argc; ++i) line += std::string(argv[i]) + ' ';
    return line;
}

// A --uid password must leave the line Windows keeps for the process, which other programs
// read to list it: the UTF-8 arguments the program works with are only a copy of it.
TEST(PlatformWindowsArguments, AHiddenTextLeavesTheLineTheSystemKeeps) {
    const std::string text = "LeavesTheLineTheSystemKeeps";  // in this test's name, so on its line
    const std::string before = command_line();
    if (before.find(text) == std::string::npos) GTEST_SKIP() << "started without its name: " << before;
    os_hide_in_command_line(text.c_str());
    const std::string after = command_line();
    EXPECT_EQ(after.find(text), std::string::npos) << after;
    EXPECT_NE(after.find(std::string(text.size(), 'x')), std::string::npos) << after;
    EXPECT_EQ(after.size(), before.size());
}

}  // namespace
