// The POSIX side of the operating system layer where Linux has more to keep than Windows:
// an interrupt runs the handler and then ends the program by its own signal, and a
// replacement takes the permissions of the file it replaces.

#include "toolkit/platform.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "support/test_support.h"

namespace {

using PlatformPosix = InTempDir;

void remove_pending(void) { os_remove("pending.dbf"); }

mode_t umask_now() {
    mode_t mask = umask(0);
    umask(mask);
    return mask;
}

TEST_F(PlatformPosix, AnInterruptRunsTheHandlerThenEndsTheProgramByItsSignal) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        write_file("pending.dbf", "half");
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            os_on_interrupt(remove_pending);
            raise(sig);
            _exit(0);  // not reached: the signal ends the child
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << sig << " status " << status;
        EXPECT_FALSE(std::filesystem::exists("pending.dbf")) << sig;
    }
}

TEST_F(PlatformPosix, AReplacementTakesThePermissionsOfARegularFileOnly) {
    struct Case {
        const char* why;
        bool link;  // the old name is a link to a file of the old permissions
        mode_t old_mode;
        mode_t expected;
    } cases[] = {
        {"a regular file's permissions go over", false, 0640, 0640},
        {"and the special bits with them", false, 02750, 02750},
        {"a link is not looked through", true, 0600, 0666 & ~umask_now()},
    };
    for (const Case& c : cases) {
        std::filesystem::remove("old.dbf");
        std::filesystem::remove("target.dbf");
        std::filesystem::remove("new.dbf");
        write_file(c.link ? "target.dbf" : "old.dbf", "x");
        ASSERT_EQ(chmod(c.link ? "target.dbf" : "old.dbf", c.old_mode), 0);
        if (c.link) std::filesystem::create_symlink("target.dbf", "old.dbf");
        int fd = os_open("new.dbf", OS_READ | OS_WRITE | OS_CREATE | OS_EXCLUSIVE);
        ASSERT_GE(fd, 0);
        os_copy_permissions(fd, "old.dbf");
        struct stat st;
        ASSERT_EQ(fstat(fd, &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.expected) << c.why;
        os_close(fd);
    }
    int fd = os_open("fresh.dbf", OS_WRITE | OS_CREATE);
    os_copy_permissions(fd, "missing.dbf");  // nothing to copy: the new file keeps its own
    os_close(fd);
    EXPECT_TRUE(os_is_regular_file("fresh.dbf"));
}

void copy_plain(char* to, const char* bytes, size_t n) { std::memcpy(to, bytes, n); }

// Another program may cut the file under a window; the copy then meets pages with no file
// under them, which must not end this program.
TEST_F(PlatformPosix, ACopyIntoAWindowOfAFileCutUnderItFinishesAndSaysSo) {
    int fd = os_open("t.dbf", OS_READ | OS_WRITE | OS_CREATE);
    ASSERT_GE(fd, 0);
    off_t grain = os_map_granularity();
    ASSERT_EQ(os_reserve(fd, 0, 4 * grain), 1);
    ASSERT_EQ(os_catch_window_faults(), 1);
    char* window = static_cast<char*>(os_map(fd, 0, (size_t)(4 * grain), 0));
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(truncate("t.dbf", grain), 0);  // as another program would
    std::string record(2 * (size_t)grain, 'r');
    EXPECT_EQ(os_window_copy(window, (size_t)(4 * grain), copy_plain, window + grain / 2, record.data(),
                             record.size()),
              0);
    EXPECT_EQ(os_window_copy(window, (size_t)(4 * grain), copy_plain, window, "ok", 2), 1)
        << "a later copy over pages with a file under them is whole again";
    os_unmap(window, (size_t)(4 * grain));
    os_close(fd);
    EXPECT_EQ(read_file("t.dbf").substr(0, 2), "ok");
}

}  // namespace
