// Whole reads and writes over what only POSIX has: a signal that interrupts a read is not
// the end of the file, and a pipe's read end refuses a write with its reason.

#include "toolkit/whole_io.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

void on_signal(int) {}

// Installs a handler without SA_RESTART, so that a blocked read returns EINTR.
struct Interruptible {
    struct sigaction old {};
    Interruptible() {
        struct sigaction sa {};
        sa.sa_handler = on_signal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = 0;
        sigaction(SIGUSR1, &sa, &old);
    }
    ~Interruptible() { sigaction(SIGUSR1, &old, nullptr); }
};

TEST(WholeIoPosix, ASignalDuringAReadIsNotTheEndOfTheFile) {
    Interruptible handler;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pthread_t reader = pthread_self();
    std::thread writer([&] {
        // The reader is blocked in read by now; the signal interrupts it before any byte
        // arrives, then the bytes come, in two pieces, and the pipe ends.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        pthread_kill(reader, SIGUSR1);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_EQ(write(fds[1], "abcd", 4), 4);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        pthread_kill(reader, SIGUSR1);
        ASSERT_EQ(write(fds[1], "ef", 2), 2);
        close(fds[1]);
    });
    char got[16] = {};
    size_t n = read_whole(fds[0], got, sizeof got, at_position);
    writer.join();
    close(fds[0]);
    EXPECT_EQ(n, 6u);  // every byte written, then the end of the pipe
    EXPECT_STREQ(got, "abcdef");
}

TEST(WholeIoPosix, AFailedWriteGivesItsReason) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[1]);
    EXPECT_EQ(write_whole(fds[0], "x", 1, at_position), EBADF);  // the read end takes no bytes
    close(fds[0]);
}

}  // namespace
