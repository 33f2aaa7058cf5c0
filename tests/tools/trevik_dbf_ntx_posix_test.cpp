// trevik-dbf's index builds meeting what only Linux makes here: the file-size limit of the
// shell's ulimit, and sort files left by builds whose processes are gone, made with fork
// and a lock of another process.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "dbf_program.h"
#include "support/test_support.h"

namespace {

class TrevikDbfNtxPosix : public DbfProgram {};

// A build stopped by the file-size limit, in the sort's file and in the index's pages:
// exit 1 with the system's reason, no sort file, an index no open takes as current, and a
// build with room afterwards that verifies.
TEST_F(TrevikDbfNtxPosix, ABuildStoppedByTheFileSizeLimitFailsAndLeavesNoCurrentIndex) {
    make_table(60);
    std::string expr = "NAME";
    for (int i = 0; i < 14; ++i) expr += "+NAME";  // keys of 150 bytes: about 13 KB of index
    const struct {
        const char* what;
        const char* options;
    } cases[] = {
        {"the sort's file", " --sort-memory 4k"},  // 13 items a half: 9 KB of sort file
        {"the index's pages", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove("i.ntx");
        // 8 blocks: 4 KB (8 KB where the shell counts kilobytes), more than the table and
        // less than the sort file or the index.
        Outcome r = run_program("trap '' XFSZ; ulimit -f 8; " + program_path("trevik-dbf") + " reindex t i " +
                                expr + c.options);
        EXPECT_EQ(1, r.status) << r.out << r.err;
        EXPECT_NE(std::string::npos, (r.out + r.err).find(std::strerror(EFBIG))) << r.out << r.err;
        EXPECT_FALSE(sort_file_left());
        if (std::filesystem::exists("i.ntx")) {
            const std::string ntx = read_file("i.ntx");
            if (ntx.size() >= 1024) {
                EXPECT_EQ(std::string(7, '\0'), ntx.substr(279, 7)) << "never current";
            }
        }
        EXPECT_EQ(0, run("reindex t i " + expr + c.options).status);
        EXPECT_EQ(0, run("verify t i").status);
    }
}

// A build killed in file mode leaves its sort file behind. The next build in file mode in
// that folder removes every sort file whose process is gone and whose lock is free, and
// no other: not one a running build holds, not a user's file of another name.
TEST_F(TrevikDbfNtxPosix, AFileModeBuildRemovesTheSortFilesOfKilledBuilds) {
    make_table(30);
    // A process that is gone: a child, reaped.
    pid_t gone = fork();
    if (gone == 0) _exit(0);
    ASSERT_GT(gone, 0);
    waitpid(gone, nullptr, 0);
    const std::string orphan = "tmp" + std::to_string(gone) + "-0.srt";
    write_file(orphan, "left by a killed build");
    // A build still running, though its name says otherwise (a process of another pid
    // namespace, or a pid used again): a child holding the lock of the file.
    pid_t gone_too = fork();
    if (gone_too == 0) _exit(0);
    ASSERT_GT(gone_too, 0);
    waitpid(gone_too, nullptr, 0);
    const std::string held = "tmp" + std::to_string(gone_too) + "-77.srt";
    write_file(held, "in use");
    int ready[2];
    ASSERT_EQ(0, pipe(ready));
    pid_t holder = fork();
    if (holder == 0) {
        int fd = open(held.c_str(), O_RDWR);
        struct flock lock = {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        char ok = fd >= 0 && fcntl(fd, F_OFD_SETLK, &lock) == 0 ? '1' : '0';
        if (write(ready[1], &ok, 1) != 1) _exit(1);
        pause();
        _exit(0);
    }
    char ok = 0;
    ASSERT_EQ(1, read(ready[0], &ok, 1));
    ASSERT_EQ('1', ok);
    // An unlocked file of a process that is alive stays as well.
    const std::string alive = "tmp" + std::to_string(getppid()) + "-5.srt";
    write_file(alive, "a live process's");
    write_file("tmp.srt", "a user's file");

    Outcome r = run("reindex t i NAME --sort-memory 400");  // runs of 14 items: file mode
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_FALSE(std::filesystem::exists(orphan));
    EXPECT_TRUE(std::filesystem::exists(held));
    EXPECT_TRUE(std::filesystem::exists(alive));
    EXPECT_EQ("a user's file", read_file("tmp.srt"));
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    EXPECT_EQ(0, run("verify t i").status);
}

}  // namespace
