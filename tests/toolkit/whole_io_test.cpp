// Whole reads and writes: the end of the file ends a read, a positioned read or write moves
// every byte asked for, and a handle that takes no writes refuses one with its reason.

#include "toolkit/whole_io.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "support/test_support.h"
#include "toolkit/platform.h"

namespace {

using WholeIo = InTempDir;

TEST_F(WholeIo, PositionedReadsAndWritesMoveEveryByteAndStopAtTheEnd) {
    int fd = os_open("whole_io.bin", OS_READ | OS_WRITE | OS_CREATE);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write_whole(fd, "0123456789", 10, 0), 0);
    ASSERT_EQ(write_whole(fd, "XY", 2, 4), 0);
    char got[16] = {};
    EXPECT_EQ(read_whole(fd, got, 8, 2), 8u);
    EXPECT_STREQ(got, "23XY6789");
    std::memset(got, 0, sizeof got);
    EXPECT_EQ(read_whole(fd, got, 8, 7), 3u);  // the file ends first
    EXPECT_STREQ(got, "789");
    EXPECT_EQ(read_whole(fd, got, 8, 10), 0u);
    os_close(fd);
}

TEST_F(WholeIo, AHandleForReadingRefusesAWriteWithItsReason) {
    write_file("whole_io.bin", "old");
    int fd = os_open("whole_io.bin", OS_READ);
    ASSERT_GE(fd, 0);
    int err = write_whole(fd, "x", 1, 0);
    EXPECT_TRUE(err == EBADF || err == EACCES) << err;  // Linux's reason, or Windows'
    os_close(fd);
    EXPECT_EQ(read_file("whole_io.bin"), "old");
}

}  // namespace
