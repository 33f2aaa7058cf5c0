// trevik-export, run as a program, while something else touches its files: kills at any
// moment, a second run over the same table, another program writing into the file being
// built, leftovers of killed runs, and the process list. What each must leave is the old
// set (table and indexes) or the new one, whole, and nothing of the run's own.

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "db/make_database.h"
#include "ntx/page.h"
#include "support/child_process.h"
#include "support/test_support.h"
#include "support/without_presets.h"

namespace {

constexpr int kRows = 60000;

class ExportSet : public WithoutPresets {
protected:
    void SetUp() override {
        WithoutPresets::SetUp();
        make_database("source.db", "CREATE TABLE big(id NUMBER(8), naim VARCHAR2(20), summa NUMBER(10,2));"
                                   "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                                       std::to_string(kRows) +
                                       ") INSERT INTO big SELECT i, 'name ' || (i * 7919 % 10007), i * 1.25 FROM n;");
        ASSERT_EQ(mkdir("out", 0755), 0);
    }
    static std::string program() { return binary_dir() + "/tools/trevik-export/trevik-export"; }
    static std::string dbf() { return binary_dir() + "/tools/trevik-dbf/trevik-dbf"; }
    // The export of big, with two indexes, into out/.
    static std::vector<std::string> export_args(const std::string& where) {
        return {program(), "--base", "source.db", "--uid", "u//", "-o", "out", "--index", "BIGNAIM=NAIM",
                "--index", "BIGSUM=SUMMA", "--where", where, "big"};
    }
    static pid_t start(const std::vector<std::string>& args) { return start_program(args); }
    static int finish(pid_t pid) { return finish_program(pid); }
    static std::vector<std::string> names(const std::string& folder, const std::string& part) {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().filename().string().find(part) != std::string::npos)
                found.push_back(entry.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    }
    // Whether the identity an index keeps (its header's bytes from NTX_IDENTITY on) is that
    // of the table file as it is now, as the engine's open asks before trusting it.
    static bool keeps_identity_of(const std::string& ntx, const char* table) {
        Dbf_identity kept, now;
        struct stat st;
        if (ntx.size() < NTX_IDENTITY + NTX_IDENTITY_SIZE || stat(table, &st) != 0) return false;
        if (!ntx_get_identity(reinterpret_cast<const unsigned char*>(ntx.data()) + NTX_IDENTITY, &kept)) return false;
        now = {static_cast<int64_t>(st.st_mtim.tv_sec), static_cast<int32_t>(st.st_mtim.tv_nsec),
               static_cast<int64_t>(st.st_size), static_cast<uint64_t>(st.st_ino)};
        return kept.sec == now.sec && kept.nsec == now.nsec && kept.size == now.size && kept.inode == now.inode;
    }
    // The set in out/ as a reader finds it: the table's record count when every index the
    // engine would trust for it (stamped with the table's stamp and keeping the table file's
    // identity) is verify-clean, -1 when one is not. Any other index is stale: the engine
    // rebuilds it at its next open; *stale counts those, and without `stale` one makes the
    // set not whole. (A kill between the moves can leave the old table beside new indexes
    // whose stamp matches it when both runs fell in one second: the identity tells them apart.)
    static long whole_set(int* stale = nullptr) {
        std::string table = read_file("out/big.dbf");
        if (table.size() < 32) return -1;
        std::string stamp = table.substr(1, 3) + table.substr(12, 3);
        if (stale) *stale = 0;
        for (const char* index : {"BIGNAIM", "BIGSUM"}) {
            std::string ntx = read_file(std::string("out/") + index + ".ntx");
            if (ntx.size() < 285) return -1;
            if (ntx.substr(279, 6) != stamp || !keeps_identity_of(ntx, "out/big.dbf")) {
                if (!stale) return -1;  // asked for a whole set: every index current
                ++*stale;
                continue;
            }
            if (run_program(dbf() + " verify out/big out/" + index).status != 0) return -1;
        }
        return static_cast<long>(static_cast<unsigned char>(table[4]) | static_cast<unsigned char>(table[5]) << 8 |
                                 static_cast<unsigned char>(table[6]) << 16);
    }
};

// kill -9 at moments spread over a run with two indexes: afterwards the old set (1000
// records) or the new one (all), whole; never a table with another run's indexes that the
// engine would trust. A kill between the moves, the table moved last, may leave the old
// table with new indexes, which are stale for it. Half the kills wait for the index phase,
// where the run's temporary indexes exist.
TEST_F(ExportSet, AKillAtAnyMomentLeavesTheOldSetOrTheNewOne) {
    auto begun = std::chrono::steady_clock::now();
    ASSERT_EQ(finish(start(export_args(""))), 0);
    long span = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - begun).count();
    ASSERT_EQ(whole_set(), kRows);
    ASSERT_EQ(finish(start(export_args("id <= 1000"))), 0);
    ASSERT_EQ(whole_set(), 1000);
    std::vector<std::string> old_set;
    for (const char* file : {"out/big.dbf", "out/BIGNAIM.ntx", "out/BIGSUM.ntx"}) old_set.push_back(read_file(file));

    // Every other kill waits for the index phase to show (a temporary index in the folder);
    // the others come at random moments of the whole run's time.
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<long> moment(0, span);
    int in_index_phase = 0, replaced = 0;
    for (int attempt = 0; attempt < 12; ++attempt) {
        SCOPED_TRACE("kill " + std::to_string(attempt));
        pid_t pid = start(export_args(""));
        if (attempt % 2 == 0) {
            std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        } else {
            while (names("out", "BIGNAIM~").empty() && waitpid(pid, nullptr, WNOHANG) == 0) {
            }
        }
        kill(pid, SIGKILL);
        finish(pid);
        int stale = 0;
        long records = whole_set(&stale);
        EXPECT_TRUE(records == 1000 || records == kRows) << records;
        EXPECT_TRUE(stale == 0 || records == 1000) << "the new table with an old index";
        in_index_phase += !names("out", "BIGNAIM~").empty() || !names("out", "BIGSUM~").empty();
        replaced += records == kRows;
        if (records != 1000 || stale > 0) {
            int i = 0;
            for (const char* file : {"out/big.dbf", "out/BIGNAIM.ntx", "out/BIGSUM.ntx"}) write_file(file, old_set[i++]);
        }
    }
    EXPECT_GT(in_index_phase, 0) << "no kill landed in the index phase (" << replaced << " too late)";

    // The next run removes what the killed ones left, and only that.
    ASSERT_EQ(finish(start(export_args(""))), 0);
    EXPECT_EQ(names("out", "~"), std::vector<std::string>{});
    EXPECT_EQ(whole_set(), kRows);
}

// A disk that fills up while the indexes are built: the run fails with the system's
// reason, and the folder holds the old set as it was and nothing else. The file system is
// a small tmpfs mounted for the test, which needs the right to mount; without it the test
// is skipped.
TEST_F(ExportSet, AFullDiskInTheIndexBuildLeavesTheOldSet) {
    const std::string disk = dir_ + "/disk";
    ASSERT_EQ(mkdir(disk.c_str(), 0755), 0);
    if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=4m") != 0) GTEST_SKIP() << "cannot mount a tmpfs here";
    std::vector<std::string> args = export_args("id <= 1000");
    std::replace(args.begin(), args.end(), std::string("out"), disk);
    EXPECT_EQ(finish(start(args)), 0);
    std::vector<std::string> before;
    for (const auto& entry : std::filesystem::directory_iterator(disk))
        before.push_back(entry.path().filename().string() + "=" + read_file(entry.path().string()));
    std::sort(before.begin(), before.end());
    std::string command(program());
    command += " --base source.db --uid u// -o " + disk + " --index BIGNAIM=NAIM --index BIGSUM=SUMMA+NAIM big";
    Outcome r = run_program(command);
    std::vector<std::string> after;
    for (const auto& entry : std::filesystem::directory_iterator(disk))
        after.push_back(entry.path().filename().string() + "=" + read_file(entry.path().string()));
    std::sort(after.begin(), after.end());
    umount2(disk.c_str(), MNT_DETACH);
    EXPECT_EQ(r.status, 3) << r.out << r.err;
    EXPECT_NE(r.err.find("(No space left on device)"), std::string::npos) << r.err;
    EXPECT_TRUE(after == before) << after.size() << " files after, " << before.size() << " before";
}

// An interrupt (SIGTERM) in the index phase ends the program as the signal does, but first
// removes every temporary member, the indexes' too; the old set stays.
TEST_F(ExportSet, AnInterruptInTheIndexPhaseLeavesNoTemporaryFile) {
    ASSERT_EQ(finish(start(export_args("id <= 1000"))), 0);
    std::vector<std::string> old_set;
    for (const char* file : {"out/big.dbf", "out/BIGNAIM.ntx", "out/BIGSUM.ntx"}) old_set.push_back(read_file(file));
    int interrupted = 0;
    for (int attempt = 0; attempt < 10 && interrupted < 2; ++attempt) {
        pid_t pid = start(export_args(""));
        bool in_index_phase = false;
        while (!in_index_phase && waitpid(pid, nullptr, WNOHANG) == 0)
            in_index_phase = !names("out", "BIGNAIM~").empty();
        if (!in_index_phase) continue;  // ended before it could be seen
        kill(pid, SIGTERM);
        int status = finish(pid);
        if (status != 128 + SIGTERM) continue;  // the signal came after the last move
        ++interrupted;
        EXPECT_EQ(names("out", "~"), std::vector<std::string>{});
        int i = 0;
        for (const char* file : {"out/big.dbf", "out/BIGNAIM.ntx", "out/BIGSUM.ntx"}) EXPECT_EQ(read_file(file), old_set[i++]) << file;
    }
    if (interrupted == 0) GTEST_SKIP() << "no interrupt landed in the index phase";
}

// What a killed run leaves, the next run over the same table removes: temporary files of
// the table's and its indexes' names that no process holds locked. A temporary file
// someone holds, and a name of another shape, stay.
TEST_F(ExportSet, TheNextRunRemovesUnlockedLeftoversOnly) {
    const struct {
        const char* file;
        bool locked;  // held by this process, as a run in progress holds its files
        bool stays;
    } cases[] = {
        {"big~AAAAAA.dbf", false, false},
        {"BIGNAIM~AAAAAA.ntx", false, false},
        {"big~BBBBBB.cpg", false, false},
        {"big~CCCCCC.dbf", true, true},     // a run still at work
        {"big~DD.dbf", false, true},        // not a temporary name
        {"other~AAAAAA.dbf", false, true},  // another table's
    };
    std::vector<int> held;
    for (const auto& c : cases) {
        write_file(std::string("out/") + c.file, "left");
        if (!c.locked) continue;
        int fd = open((std::string("out/") + c.file).c_str(), O_RDWR);
        struct flock fl = {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        ASSERT_EQ(fcntl(fd, F_OFD_SETLK, &fl), 0);
        held.push_back(fd);
    }
    // A run at work holds its temporary table locked; killed, it leaves it behind.
    std::vector<std::string> slow = export_args("length(hex(randomblob(2000))) > 0");
    pid_t pid = start(slow);
    auto of_the_run = [&] {
        std::vector<std::string> found;
        for (const std::string& file : names("out", "big~"))
            if (std::none_of(std::begin(cases), std::end(cases), [&](const auto& c) { return file == c.file; }))
                found.push_back(file);
        return found;
    };
    while (of_the_run().empty() && waitpid(pid, nullptr, WNOHANG) == 0) usleep(5000);
    const std::vector<std::string> at_work = of_the_run();
    // The run makes its file and then locks it (no call does both at once); the gap is
    // harmless, since a sweep runs only under the set's lock, which the run holds. So the
    // lock is looked for until it shows, for a second at most.
    auto locked = [](const std::string& file) {
        int fd = open(("out/" + file).c_str(), O_RDONLY);
        struct flock probe = {};
        probe.l_type = F_WRLCK;
        probe.l_whence = SEEK_SET;
        bool is_held = fd >= 0 && fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
        if (fd >= 0) close(fd);
        return is_held;
    };
    for (const std::string& file : at_work) {
        bool now_held = locked(file);
        for (int wait = 0; !now_held && wait < 200 && waitpid(pid, nullptr, WNOHANG) == 0; ++wait) {
            usleep(5000);
            now_held = locked(file);
        }
        EXPECT_TRUE(now_held) << file << " is not locked while its run is at work";
    }
    EXPECT_EQ(at_work.size(), 1u);
    kill(pid, SIGKILL);
    finish(pid);

    ASSERT_EQ(finish(start(export_args(""))), 0);
    for (const std::string& file : at_work) EXPECT_FALSE(std::filesystem::exists("out/" + file)) << file;
    for (const auto& c : cases) {
        struct stat st;
        EXPECT_EQ(stat((std::string("out/") + c.file).c_str(), &st) == 0, c.stays) << c.file;
    }
    for (int fd : held) close(fd);
}

// Two runs over one table started together, each copying other rows: the second waits for
// the first, and the set is one run's whole, never the table of one with the indexes of
// the other.
TEST_F(ExportSet, TwoRunsOverOneSetWaitForEachOther) {
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        pid_t a = start(export_args("id <= 20000"));
        pid_t b = start(export_args(""));
        EXPECT_EQ(finish(a), 0);
        EXPECT_EQ(finish(b), 0);
        long records = whole_set();
        EXPECT_TRUE(records == 20000 || records == kRows) << records;
        EXPECT_EQ(names("out", "~"), std::vector<std::string>{});
        EXPECT_EQ(names("out", ".lck"), std::vector<std::string>{});
    }
    // A set held longer than the wait is refused, with the table named; the old set stays.
    int fd = open("out/big.lck", O_RDWR | O_CREAT, 0666);
    struct flock fl = {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    ASSERT_EQ(fcntl(fd, F_OFD_SETLK, &fl), 0);
    const std::string before = read_file("out/big.dbf");
    Outcome r = run_program(program() + " --base source.db --uid u// -o out --index BIGNAIM=NAIM big");
    close(fd);
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find(utf8(u8"Таблицу out/big.dbf уже выгружает другая программа")), std::string::npos) << r.err;
    EXPECT_EQ(read_file("out/big.dbf"), before);
}

// Another program writing into the table while the run builds it: the finished file is not
// what the run wrote, and the run fails instead of putting it in place.
TEST_F(ExportSet, AFileChangedUnderTheRunIsNotPutInPlace) {
    ASSERT_EQ(finish(start(export_args("id <= 1000"))), 0);
    const std::string before = read_file("out/big.dbf");
    // A field's name in the descriptors, overwritten once the temporary file is there.
    std::string command("(");
    command += program();
    command += " --base source.db --uid u// -o out --where 'length(hex(randomblob(3000))) > 0' big"
               // once the appends have begun: the header is written and read back by then
               " & while kill -0 $! 2>/dev/null && [ \"$(stat -c %s out/big~*.dbf 2>/dev/null || echo 0)\" -le 4096 ];"
               " do sleep 0.005; done;"
               " printf Q | dd of=$(ls out/big~*.dbf) bs=1 seek=32 conv=notrunc 2>/dev/null; wait $!)";
    Outcome r = run_program(command);
    EXPECT_EQ(r.status, 3) << r.out << r.err;
    EXPECT_NE(r.err.find(utf8(u8"изменён другой программой")), std::string::npos) << r.err;
    EXPECT_EQ(read_file("out/big.dbf"), before);
    EXPECT_EQ(names("out", "~"), std::vector<std::string>{});
}

// The password of --uid leaves the process list once the program has read it: samples of
// /proc/PID/cmdline taken while the run copies never hold it.
TEST_F(ExportSet, ThePasswordOfUidLeavesTheProcessList) {
    const std::string password = "Sekr3t-pw";
    // Slowed by the condition, so that the copy lasts long enough to be sampled.
    pid_t pid = start({program(), "--base", "source.db", "--uid", "u/" + password, "-o", "out", "--where",
                       "length(hex(randomblob(2000))) > 0", "big"});
    // From the moment the run's temporary file exists the arguments are long read.
    CommandLineSamples samples =
        sample_command_line(pid, password, [] { return !names("out", "big~").empty(); });
    EXPECT_GT(samples.taken, 10);
    EXPECT_EQ(samples.holding, 0) << "of " << samples.taken;
}

// A table file that cannot be made is reported with the file asked for and its folder,
// never with the name of a temporary or lock file.
TEST_F(ExportSet, AFileThatCannotBeMadeIsNamedWithItsFolder) {
    ASSERT_EQ(chmod(".", 0755), 0);
    ASSERT_EQ(chmod("out", 0555), 0);
    ASSERT_EQ(chmod("source.db", 0644), 0);
    // The superuser writes anywhere: the run is made as nobody when the test runs as root.
    std::string as = geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    Outcome r = run_program(as + program() + " --base source.db --uid u// -o out big");
    EXPECT_EQ(r.status, 3) << r.err;
    std::string folder = std::filesystem::canonical("out").string();
    EXPECT_NE(r.err.find(utf8(u8"Ошибка создания файла big.dbf в папке ") + folder + " (Permission denied)"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find('~'), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(".lck"), std::string::npos) << r.err;
    chmod("out", 0755);
}

}  // namespace
