// trevik-import into the throwaway PostgreSQL server, a case only Linux can make: the
// run is started with fork and watched with waitpid, so that the server can end its session
// at the moment it is inside its transaction.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/db/odbc_import_fixture.h"
#include "tests/tools/dbf_bytes.h"

namespace {

TEST_F(OdbcImportTest, AConnectionCutHalfWayLeavesTheDatabaseAsItWas) {
    std::vector<std::string> records;
    for (int i = 1; i <= 300000; ++i) {
        std::string name = "row " + std::to_string(i);
        name.resize(20, ' ');
        std::string sum = std::to_string(i % 100000) + ".25";
        records.push_back(" " + name + std::string(11 - sum.size(), ' ') + sum);
    }
    write_file("cut_run.dbf", dbf_bytes({{"NAME", 'C', 20}, {"SUM", 'N', 11, 2}}, records));
    rows("CREATE TABLE IF NOT EXISTS cut_kept (name varchar(20), sum numeric(11,2)); DELETE FROM cut_kept; "
         "INSERT INTO cut_kept VALUES ('old', 1); COMMIT");
    // Each run with the table its INSERT names, by which its session is told from the last.
    // The cut must land while the run is inside its transaction; a run that got to its
    // commit first (a quick machine, a slow look at the server) is no case: its table is put
    // back as it was and the cut is tried again, a few times at most.
    for (auto [mode, table] : {std::pair<const char*, const char*>{"", "cut\\_run"}, {"--append --table cut_kept", "cut\\_kept"}}) {
        bool cut = false;
        for (int attempt = 0; attempt < 6 && !cut; ++attempt) {
            SCOPED_TRACE(std::string(mode) + " attempt " + std::to_string(attempt));
            pid_t pid = fork();
            if (pid == 0) {
                int null = open("/dev/null", O_WRONLY);
                dup2(null, STDOUT_FILENO);
                dup2(null, STDERR_FILENO);
                std::string command = tool("trevik-import") + " --base " + kPgDsn + " " + mode + " cut_run.dbf";
                execl("/bin/sh", "sh", "-c", command.c_str(), nullptr);
                _exit(127);
            }
            // As soon as the run's session is inside its transaction, inserting, the server
            // ends it (that session alone: other tests may be using the server at the same time).
            std::string running;
            for (int wait = 0; wait < 500 && running.empty() && waitpid(pid, nullptr, WNOHANG) == 0; ++wait) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                running = rows("SELECT pid FROM pg_stat_activity WHERE usename = 'trevik' AND pid <> pg_backend_pid() "
                               "AND xact_start IS NOT NULL AND query LIKE 'INSERT INTO \"" + std::string(table) + "\"%'");
            }
            if (!running.empty()) {
                running.pop_back();  // the line feed after the session's number
                rows("SELECT pg_terminate_backend(" + running + ")");
            }
            int status = 0;
            waitpid(pid, &status, 0);
            ASSERT_TRUE(WIFEXITED(status)) << status;
            if (WEXITSTATUS(status) == 2) {
                cut = true;
                continue;
            }
            // Not cut in time: the run must have ended whole; undo it for the next try.
            ASSERT_EQ(WEXITSTATUS(status), 0) << "status " << status;
            rows("DROP TABLE IF EXISTS cut_run; DELETE FROM cut_kept; INSERT INTO cut_kept VALUES ('old', 1); COMMIT");
        }
        EXPECT_TRUE(cut) << mode << ": no cut landed inside the run's transaction";
    }
    EXPECT_EQ(rows("SELECT count(*) FROM information_schema.tables WHERE table_name = 'cut_run'"), "0\n");
    EXPECT_EQ(rows("SELECT count(*), min(name), min(sum) FROM cut_kept"), "1|old|1.00\n");
}

}  // namespace
