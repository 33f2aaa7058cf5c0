// trevik-export against the disk under it: a file system that fills up during the copy,
// and another program that cuts the table file while it is being written, both on a file
// system that reserves space (the table's file is then appended through a mapping) and on
// one that cannot (appended by writes). Each run fails with exit 3 and one message that
// says why, never a crash and never success, and the old table is left as it was.
//
// The file systems are mounted for the test (tmpfs of a few megabytes, ramfs), which needs
// the right to mount; without it the tests are skipped.

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "db/make_database.h"
#include "support/test_support.h"
#include "support/without_presets.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRows = 300000;  // of 51 bytes: a table of 15 MB

// Every file of a folder and what it holds.
std::map<std::string, std::string> folder(const std::string& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(dir)) {
        std::string name = entry.path().filename().string();
        files[name] = read_file(entry.path().string());
    }
    return files;
}

class ExportDisk : public WithoutPresets {
protected:
    void SetUp() override {
        WithoutPresets::SetUp();
        make_database("source.db", "CREATE TABLE big(id NUMBER(20), name VARCHAR2(20), summa NUMBER(10,2));"
                                   "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                                       std::to_string(kRows) + ") INSERT INTO big SELECT i, 'name ' || i, i * 1.25 FROM n;");
    }
    void TearDown() override {
        if (mounted_) umount2(mount_.c_str(), MNT_DETACH);
        WithoutPresets::TearDown();
    }
    // Mounts a file system of that type (options as mount(8) takes them) on a new folder;
    // false when this process may not mount.
    bool mount_here(const char* type, const char* options) {
        mount_ = dir_ + "/" + type;
        fs::create_directory(mount_);
        mounted_ = mount(type, mount_.c_str(), type, 0, options) == 0;
        return mounted_;
    }
    // An export of the table big run in folder `in`, optionally only the rows of `where`.
    Outcome export_in(const std::string& in, const std::string& where = "") {
        std::string command = "(cd '" + in + "' && " + binary_dir() + "/tools/trevik-export/trevik-export --base '" + dir_ +
                              "/source.db' --uid demo//";
        if (!where.empty()) command += " --where '" + where + "'";
        return run_program(command + " big)");
    }
    // The old table: an export of the first hundred rows, in place before the run.
    std::map<std::string, std::string> old_table(const std::string& in) {
        Outcome old = export_in(in, "id <= 100");
        EXPECT_EQ(old.status, 0) << old.err;
        return folder(in);
    }
    std::string mount_;
    bool mounted_ = false;
};

// The disk fills up under the reserved, mapped appends: the reservation that does not fit
// sends the appends back to writes, and the write that meets the full disk reports it with
// the system's reason; the old table stays and the temporary file goes.
TEST_F(ExportDisk, AFullDiskFailsTheRunWithItsReasonAndKeepsTheOldTable) {
    if (!mount_here("tmpfs", "size=3m")) GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    auto before = old_table(mount_);
    Outcome r = export_in(mount_);
    EXPECT_EQ(r.status, 3) << r.out << r.err;
    std::string said = r.out + r.err;
    EXPECT_NE(said.find(utf8(u8"Ошибка записи в файл")), std::string::npos) << said;
    EXPECT_NE(said.find(std::strerror(ENOSPC)), std::string::npos) << said;
    EXPECT_EQ(folder(mount_), before);
}

// Another program cuts the table file to its first 100,000 bytes while the export writes
// it, once the file has grown to `when` bytes: on a file system that reserves space (the
// mapped appends) and on ramfs, which reserves nothing (the written appends).
TEST_F(ExportDisk, AFileCutByAnotherProgramFailsTheRunAndKeepsTheOldTable) {
    struct Case {
        const char* what;
        const char* type;  // file system to mount, or null for the test's own folder
        off_t when;
    } cases[] = {
        {"reserved and mapped, cut early", nullptr, 1 << 20},
        {"reserved and mapped, cut late", nullptr, 9 << 20},
        {"written, cut early", "ramfs", 1 << 20},
        {"written, cut late", "ramfs", 9 << 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string in = dir_ + "/here";
        if (c.type != nullptr) {
            if (!mounted_ && !mount_here(c.type, "")) GTEST_SKIP() << "cannot mount " << c.type;
            in = mount_;
        }
        fs::create_directories(in);
        for (const auto& entry : fs::directory_iterator(in)) fs::remove(entry.path());
        auto before = old_table(in);

        // The other program: waits for the temporary table to reach the size, then cuts it.
        std::atomic<bool> done{false}, cut{false};
        std::thread cutter([&] {
            while (!done && !cut) {
                for (const auto& entry : fs::directory_iterator(in)) {
                    std::string name = entry.path().filename().string();
                    struct stat st;
                    if (name.rfind("big~", 0) == 0 && stat(entry.path().c_str(), &st) == 0 && st.st_size >= c.when) {
                        cut = truncate(entry.path().c_str(), 100000) == 0;
                        break;
                    }
                }
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
        Outcome r = export_in(in);
        done = true;
        cutter.join();
        ASSERT_TRUE(cut) << "the export ended before the file could be cut";
        EXPECT_EQ(r.status, 3) << r.out << r.err;
        std::string said = r.out + r.err;
        EXPECT_NE(said.find(utf8(u8"Файл изменён другой программой")), std::string::npos) << said;
        EXPECT_EQ(folder(in), before);
    }
}

}  // namespace
