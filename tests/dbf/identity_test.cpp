// Every writing session leaves the table's modification time past the one it found, even
// when the clock has not moved on: a file whose time lies ahead of the clock (a copy
// from a machine whose clock runs fast, or a second write in the same clock tick) would
// otherwise go back to an earlier time, which an index may keep as its table's identity.

#include <chrono>
#include <filesystem>
#include <functional>

#include "dbf/identity.h"
#include "dbf_fixture.h"
#include "toolkit/platform.h"
#include "trevik.h"

namespace {

int64_t modified(const char* path) {
    int fd = os_open(path, OS_READ);
    int64_t ns = dbf_modified_ns(fd);
    os_close(fd);
    return ns;
}

// Sets path's modification time an hour past now and returns it, in nanoseconds.
int64_t time_ahead(const char* path) {
    using namespace std::chrono;
    const int64_t ns = duration_cast<nanoseconds>((system_clock::now() + hours(1)).time_since_epoch()).count();
    int fd = os_open(path, OS_READ | OS_WRITE);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(0, os_set_modified(fd, ns));
    os_close(fd);
    // What the file system keeps of it, at its own resolution.
    return modified(path);
}

TEST_F(DbfTest, AWritingSessionLeavesTheTimePastTheOneItFound) {
    const struct {
        const char* what;
        std::function<void()> write;
    } cases[] = {
        {"made anew", [] { Dbf_creat("T", "A,,C,5"); }},
        {"appended to and closed",
         [] {
             ASSERT_NE(nullptr, Dbfuse("T", nullptr, nullptr, 0));
             Putfld("A", 0, "x");
             Dbfappend();
             Dbf_close(nullptr);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (!std::filesystem::exists("T.dbf")) Dbf_creat("T", "A,,C,5");
        const int64_t ahead = time_ahead("T.dbf");
        c.write();
        EXPECT_GT(modified("T.dbf"), ahead);
        EXPECT_TRUE(log_.empty()) << log_.summary();
    }
    // A session that writes nothing leaves the time alone.
    const int64_t ahead = time_ahead("T.dbf");
    ASSERT_NE(nullptr, Dbfuse("T", nullptr, nullptr, 0));
    Dbf_close(nullptr);
    EXPECT_EQ(ahead, modified("T.dbf"));
}

}  // namespace
