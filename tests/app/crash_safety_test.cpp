// Crash safety: trevik-export killed with SIGKILL at random moments of a 200,000-row
// export leaves the old table file exactly as it was (or, after the rename, the whole new
// one), and the temporary file it was building is a table the engine opens, whose every
// counted record is complete and equal to its source row, and which another reader
// (python3-dbfread) opens without error.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "db/make_database.h"
#include "dbf/dbf.h"
#include "support/test_support.h"
#include "toolkit/codepage.h"

namespace {

constexpr int kRows = 200000;

std::string padded_left(const std::string& s, size_t width) { return std::string(width - s.size(), ' ') + s; }
std::string padded_right(const std::string& s, size_t width) { return s + std::string(width - s.size(), ' '); }

// Source row i as its record holds it: ID as NUMBER(20,0) (21 wide, with its sign), NAME
// (VARCHAR2(20)) in CP866, SUMMA NUMBER(10,2) (12 wide) holding i * 1.25, whose two
// decimals are exact.
std::string expected_record(int i) {
    char summa[32];
    std::snprintf(summa, sizeof summa, "%d.%02d", i * 125 / 100, i * 125 % 100);
    std::string record(1, ' ');
    record.append(padded_left(std::to_string(i), 21));
    record.append(padded_right(cp866_from_utf8(utf8(u8"Строка ") + std::to_string(i)), 20));
    record.append(padded_left(summa, 12));
    return record;
}

pid_t start_export(const std::string& program, const char* where = "") {
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execl(program.c_str(), program.c_str(), "--base", "source.db", "--uid", "demo//", "--where", where, "big",
              nullptr);
        _exit(127);
    }
    return pid;
}

// The temporary files exports left in the folder (big~XXXXXX.dbf).
std::vector<std::string> temporary_files() {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator("."))
        if (entry.path().filename().string().rfind("big~", 0) == 0) found.push_back(entry.path().filename().string());
    return found;
}

class CrashSafety : public InTempDir {
protected:
    // Checks a table file as a killed export left it; returns the records it counts, or
    // -1 when there is no such file.
    long check_file(const std::string& file) {
        struct stat st;
        if (stat(file.c_str(), &st) != 0) return -1;
        std::string name = file.substr(0, file.size() - 4);
        if (!Dbfuse_read(name.c_str(), nullptr, nullptr, 0)) {
            ADD_FAILURE() << "the engine cannot open the file: " << log_.summary();
            return -1;
        }
        long count = Reccount();
        int header = *reinterpret_cast<int16_t*>(Cur_db->hdr + 8);
        int length = *reinterpret_cast<int16_t*>(Cur_db->hdr + 10);
        // No partial record is counted: what follows the counted records is less than one
        // record and the end mark, or the end mark, at most one record that a kill cut off
        // while it was copied, and the zero bytes of space the export had reserved.
        EXPECT_LE(header + count * length, st.st_size);
        std::string bytes = read_file(file);
        std::string rest = bytes.substr(std::min(bytes.size(), static_cast<size_t>(header + count * length)));
        bool reserved = rest.size() > 1 && rest[0] == '\x1A' && rest.find_first_not_of('\0', static_cast<size_t>(length) + 1) == std::string::npos;
        EXPECT_TRUE(rest.size() < static_cast<size_t>(length) + 1 || reserved) << rest.size() << " bytes follow";
        for (int32_t r = 1; r <= count; ++r) {
            Dbfgoto(r);
            if (std::string(Cur_db->rec, static_cast<size_t>(length)) != expected_record(r)) {
                ADD_FAILURE() << "record " << r << " of " << count << " differs from its row";
                break;
            }
        }
        Dbf_close(nullptr);
        EXPECT_TRUE(log_.empty()) << log_.summary();
        return count;
    }
};

TEST_F(CrashSafety, AKilledExportLeavesTheOldFileWholeAndOnlyCompleteRecords) {
    const std::string program = TREVIK_EXPORT_PROGRAM;
    make_database("source.db", "CREATE TABLE big(id NUMBER(20), name VARCHAR2(20), summa NUMBER(10,2));"
                               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                                   std::to_string(kRows) + ") INSERT INTO big SELECT i, '" +
                                   utf8(u8"Строка ") + "' || i, i * 1.25 FROM n;");

    // One whole export gives the time the kills are spread over, and the full file.
    auto start = std::chrono::steady_clock::now();
    pid_t pid = start_export(program);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    auto whole = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(check_file("big.dbf"), kRows);
    EXPECT_TRUE(temporary_files().empty());

    // The old file every killed export must leave as it is: the first thousand rows.
    pid = start_export(program, "id <= 1000");
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_EQ(check_file("big.dbf"), 1000);
    const std::string old = read_file("big.dbf");

    // Kills at random moments over the whole export's time; when the machine's load makes a
    // kill land before the copy started or after it ended, the moments move the other way,
    // so that a few kills land while rows are copied.
    std::mt19937 random(std::random_device{}());
    long span = std::chrono::duration_cast<std::chrono::microseconds>(whole).count();
    double scale = 1.0;
    int mid_copy = 0;
    for (int attempt = 0; attempt < 12 && mid_copy < 3; ++attempt) {
        write_file("big.dbf", old);
        for (const std::string& file : temporary_files()) unlink(file.c_str());
        std::uniform_int_distribution<long> moment(static_cast<long>(span * scale / 10), static_cast<long>(span * scale * 9 / 10));
        pid = start_export(program);
        std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        kill(pid, SIGKILL);
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // The old file whole, or the new one whole once the rename was done.
        bool replaced = read_file("big.dbf") != old;
        if (replaced) {
            EXPECT_EQ(check_file("big.dbf"), kRows) << "kill " << attempt << " left a broken big.dbf";
        }
        std::vector<std::string> left = temporary_files();
        ASSERT_LE(left.size(), 1u);
        long count = left.empty() ? -1 : check_file(left[0]);
        if (count > 0 && count < kRows) ++mid_copy;
        else if (replaced || count >= kRows) scale *= 0.6;  // too late
        else scale *= 1.5;                                   // too early
        if (count >= 0) {
            std::string command = "/usr/bin/python3 " + source_dir() + "/tests/app/dbf_dump.py " + left[0] + " >/dev/null 2>&1";
            EXPECT_EQ(std::system(command.c_str()), 0) << "dbfread cannot open the file left by kill " << attempt;
        }
    }
    EXPECT_GT(mid_copy, 0) << "no kill landed while the rows were copied";
}

}  // namespace
