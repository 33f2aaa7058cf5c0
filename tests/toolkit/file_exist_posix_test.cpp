// The file existence test over what only Linux's file systems have: pipes, links, and names
// that differ in case alone (Windows' file systems take those for one name).

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "support/test_support.h"
#include "toolkit/toolkit.h"

namespace {

class FileExistPosix : public InTempDir {};

TEST_F(FileExistPosix, PipesAndLinksCountAsWhatTheyAre) {
    write_file("TABLE.DBF", "x");
    std::filesystem::create_directory("folder.dbf");
    ASSERT_EQ(mkfifo("pipe.dbf", 0600), 0);
    std::filesystem::create_symlink("TABLE.DBF", "link.dbf");
    std::filesystem::create_symlink("folder.dbf", "dirlink.ntx");

    struct Case {
        const char* path;
        int found;
    } cases[] = {
        {"table.dbf", 0},  // names are taken as the file system has them
        {"pipe.dbf", 0},
        {"pipe*", 0},
        {"link.dbf", 1},  // a link counts as what it leads to
        {"dirlink.ntx", 0},
    };
    for (const Case& k : cases) EXPECT_EQ(FILEEXIST(k.path), k.found) << k.path;
}

TEST_F(FileExistPosix, AWildcardPassesOverAPipe) {
    ASSERT_EQ(mkfifo("a2", 0600), 0);
    EXPECT_EQ(FILEEXIST("a*"), 0);
    write_file("a4", "x");
    EXPECT_EQ(FILEEXIST("a*"), 1);
}

}  // namespace
