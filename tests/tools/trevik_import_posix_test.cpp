// trevik-import meeting what only Linux makes here: a file-size limit on the database's
// file, a run killed at random moments, and the process list read from /proc.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>

#include "db/make_database.h"
#include "import_program.h"
#include "support/child_process.h"
#include "support/file_size_limit.h"
#include "support/test_support.h"

namespace {

TEST_F(TrevikImport, AFileSizeLimitRollsTheRunBack) {
    write_big("big.dbf", 100000);
    make_database("db.db", "CREATE TABLE big(name VARCHAR2(20), sum NUMBER(11,2)); INSERT INTO big VALUES ('old', 1);");
    Outcome r;
    {
        FileSizeLimit limit(1 << 20);  // the rows need about 3 MB
        r = run("--base db.db --append big.dbf");
    }
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    EXPECT_NE(r.err.find("database error"), std::string::npos) << r.err;
    EXPECT_EQ(rows("db.db", "SELECT name, sum FROM big"), "old|1\n");
    EXPECT_EQ(rows("db.db", "PRAGMA integrity_check"), "ok\n");
}

TEST_F(TrevikImport, AKilledRunLeavesTheTableAsItWasOrWhole) {
    const int kRecords = 200000;
    write_big("big.dbf", kRecords);
    make_database("db.db", "CREATE TABLE big(name VARCHAR2(20), sum NUMBER(11,2)); INSERT INTO big VALUES ('old', 1);");
    auto start = [&]() {
        pid_t pid = fork();
        if (pid == 0) {
            int null = open("/dev/null", O_WRONLY);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
            execl(program().c_str(), program().c_str(), "--base", "db.db", "--append", "big.dbf", nullptr);
            _exit(127);
        }
        return pid;
    };
    // One whole run gives the time the kills are spread over; its rows are taken out again.
    auto t0 = std::chrono::steady_clock::now();
    int status = 0;
    waitpid(start(), &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    long whole_us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count();
    make_database("db.db", "DELETE FROM big WHERE name <> 'old'");
    std::mt19937 random(20261226);
    int kills_mid_run = 0;
    for (int attempt = 0; attempt < 12; ++attempt) {
        pid_t pid = start();
        std::this_thread::sleep_for(std::chrono::microseconds(random() % static_cast<unsigned>(whole_us * 11 / 10 + 1)));
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        kills_mid_run += WIFSIGNALED(status);
        std::string count = rows("db.db", "SELECT count(*) FROM big");
        ASSERT_TRUE(count == "1\n" || count == std::to_string(kRecords + 1) + "\n") << "kill " << attempt << ": " << count;
        ASSERT_EQ(rows("db.db", "PRAGMA integrity_check"), "ok\n");
        if (count != "1\n") make_database("db.db", "DELETE FROM big WHERE name <> 'old'");
    }
    EXPECT_GT(kills_mid_run, 0);
}

TEST_F(TrevikImport, ThePasswordOfUidLeavesTheProcessList) {
    const std::string password = "Sekr3t-pw";
    write_big("big.dbf", 200000);
    make_database("db.db", "CREATE TABLE big(name VARCHAR2(20), sum NUMBER(11,2))");
    pid_t pid = start_program({program(), "--base", "db.db", "--uid", "u/" + password, "--append", "big.dbf"});
    // From the moment the rows go in (the rollback journal is there) the arguments are long read.
    CommandLineSamples samples =
        sample_command_line(pid, password, [] { return access("db.db-journal", F_OK) == 0; });
    EXPECT_GT(samples.taken, 10);
    EXPECT_EQ(samples.holding, 0) << "of " << samples.taken;
    EXPECT_EQ(rows("db.db", "SELECT count(*) FROM big"), "200000\n");
}

}  // namespace
