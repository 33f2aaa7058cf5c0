// The POSIX side of the operating system layer where Linux has more to keep than Windows:
// an interrupt runs the handler and then ends the program by its own signal, and a
// replacement takes the permissions of the file it replaces.

#include "toolkit/platform.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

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

}  // namespace
