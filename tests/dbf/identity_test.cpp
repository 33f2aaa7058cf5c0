// Every writing session leaves the table's modification time past the one it found, even
// when the clock has not moved on: a file whose time lies ahead of the clock (a copy
// from a machine whose clock runs fast, or a second write in the same clock tick) would
// otherwise go back to an earlier time, which an index may keep as its table's identity.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "dbf/identity.h"
#include "dbf_fixture.h"
#include "trevik.h"

namespace {

// Sets path's modification time an hour past now and returns it, in nanoseconds.
int64_t time_ahead(const char* path) {
    struct timespec times[2];
    clock_gettime(CLOCK_REALTIME, &times[1]);
    times[1].tv_sec += 3600;
    times[0] = times[1];
    EXPECT_EQ(0, utimensat(AT_FDCWD, path, times, 0));
    return static_cast<int64_t>(times[1].tv_sec) * 1000000000 + times[1].tv_nsec;
}

int64_t modified(const char* path) {
    int fd = open(path, O_RDONLY);
    int64_t ns = dbf_modified_ns(fd);
    close(fd);
    return ns;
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
        if (access("T.dbf", F_OK) != 0) Dbf_creat("T", "A,,C,5");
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
