// An index a killed process left open, as only Linux makes the case here: the process is a
// fork of the test, which appends and ends without closing.

#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "index_fixture.h"
#include "trevik.h"

namespace {

using Open = IndexTest;

std::vector<std::vector<std::string>> some_rows(int n) {
    std::vector<std::vector<std::string>> rows;
    for (int i = 0; i < n; ++i) rows.push_back({std::string(1, static_cast<char>('A' + (i * 7) % 26)), "X"});
    return rows;
}

TEST_F(Open, IndexLeftOpenByAKilledProcessIsRebuilt) {
    make_table("T", "NAME,,C,8;CITY,,C,8;", some_rows(20));
    ASSERT_NE(Dbfuse("T", "K", "NAME", 0), nullptr);
    Dbf_close(nullptr);
    pid_t child = fork();
    if (child == 0) {
        Dbfuse("T", "K", "NAME", 0);
        for (int i = 0; i < 30; ++i) append_row({std::string(1, static_cast<char>('a' + i % 26)), "Z"});
        _exit(0);  // no close: the index keeps its zero stamp
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_EQ(read_file("K.ntx").substr(279, 6), std::string(6, '\0'));
    ASSERT_NE(Dbfuse("T", "K", "NAME", 0), nullptr);
    EXPECT_EQ(Reccount(), 50);
    EXPECT_EQ(walk_forward().size(), 50u);
    EXPECT_EQ(verify_fault("K.ntx"), "");
}

}  // namespace
