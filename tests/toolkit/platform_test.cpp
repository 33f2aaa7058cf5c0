// The operating system layer as its callers rely on it, on whichever system the test runs
// (Linux, and Windows under Wine): positioned transfers that leave the position alone,
// sizes, replacement of a file that is still open, whole-file locks between two opens of
// one file, the appending writer's reserved and mapped space, wildcards, UTF-8 names.

#include "toolkit/platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

using Platform = InTempDir;

int open_rw(const char* path) { return os_open(path, OS_READ | OS_WRITE | OS_CREATE); }

std::string read_at(int fd, off_t at, size_t n) {
    std::string s(n, '\0');
    ssize_t got = os_read(fd, s.data(), n, at);
    s.resize(got < 0 ? 0 : (size_t)got);
    return s;
}

TEST_F(Platform, PositionedTransfersLeaveThePositionThatPlainOnesMove) {
    int fd = open_rw("f.bin");
    ASSERT_GE(fd, 0);
    ASSERT_EQ(os_write(fd, "abcdef", 6, -1), 6);
    // Written at offsets: the file grows, and the position stays after "abcdef".
    ASSERT_EQ(os_write(fd, "XY", 2, 1), 2);
    ASSERT_EQ(os_write(fd, "tail", 4, 10), 4);
    ASSERT_EQ(os_write(fd, "gh", 2, -1), 2);  // at the position, which is 6
    off_t size = 0;
    ASSERT_EQ(os_size(fd, &size), 0);
    EXPECT_EQ(size, 14);
    EXPECT_EQ(read_at(fd, 0, 14), std::string("aXYdefgh\0\0tail", 14));
    EXPECT_EQ(read_at(fd, 12, 10), "il");  // a read across the end gets what there is
    char end[4];
    EXPECT_EQ(os_read(fd, end, 4, 14), 0);  // at the end: 0, no failure
    char rest[8] = {};
    ASSERT_EQ(os_read(fd, rest, 2, -1), 2);  // the position, 8, was moved by neither read
    EXPECT_EQ(std::string(rest, 2), std::string("\0\0", 2));
    EXPECT_EQ(os_position(fd), 10);
    ASSERT_EQ(os_set_position(fd, 1), 1);
    ASSERT_EQ(os_read(fd, rest, 2, -1), 2);  // from the position set
    EXPECT_EQ(std::string(rest, 2), "XY");
    EXPECT_EQ(os_position(fd), 3);
    EXPECT_EQ(os_close(fd), 0);
}

TEST_F(Platform, TruncateCutsAndGrowsWithZerosWithoutMovingThePosition) {
    int fd = open_rw("f.bin");
    ASSERT_GE(fd, 0);
    ASSERT_EQ(os_write(fd, "0123456789", 10, -1), 10);
    ASSERT_EQ(os_truncate(fd, 4), 0);
    off_t size = 0;
    ASSERT_EQ(os_size(fd, &size), 0);
    EXPECT_EQ(size, 4);
    ASSERT_EQ(os_truncate(fd, 8), 0);
    EXPECT_EQ(read_at(fd, 0, 16), std::string("0123\0\0\0\0", 8));
    ASSERT_EQ(os_write(fd, "Z", 1, -1), 1);  // still at 10, past the new end
    ASSERT_EQ(os_size(fd, &size), 0);
    EXPECT_EQ(size, 11);
    EXPECT_EQ(os_flush(fd), 0);
    os_close(fd);
}

TEST_F(Platform, OpenModesAndTheirFailures) {
    struct Case {
        const char* why;
        int how;
        bool exists;
        int expected_errno;  // 0: opens
    } cases[] = {
        {"a missing file is not made unasked", OS_READ, false, ENOENT},
        {"creating makes it", OS_READ | OS_WRITE | OS_CREATE, false, 0},
        {"creating opens one that exists", OS_READ | OS_WRITE | OS_CREATE, true, 0},
        {"the exclusive create refuses one that exists", OS_READ | OS_WRITE | OS_CREATE | OS_EXCLUSIVE, true, EEXIST},
        {"the exclusive create makes a missing one", OS_READ | OS_WRITE | OS_CREATE | OS_EXCLUSIVE, false, 0},
        {"reading only opens one that exists", OS_READ, true, 0},
    };
    for (const Case& c : cases) {
        std::filesystem::remove("f.bin");
        if (c.exists) write_file("f.bin", "old");
        errno = 0;
        int fd = os_open("f.bin", c.how);
        if (c.expected_errno == 0) {
            EXPECT_GE(fd, 0) << c.why;
            if (fd >= 0) os_close(fd);
        } else {
            EXPECT_EQ(fd, -1) << c.why;
            EXPECT_EQ(errno, c.expected_errno) << c.why;
        }
    }
    write_file("f.bin", "old text");
    int fd = os_open("f.bin", OS_READ | OS_WRITE | OS_TRUNCATE);
    ASSERT_GE(fd, 0);
    os_close(fd);
    EXPECT_EQ(read_file("f.bin"), "") << "truncating empties the file";
    fd = os_open("f.bin", OS_READ);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(os_write(fd, "x", 1, 0), -1) << "a handle opened for reading does not write";
    os_close(fd);
}

TEST_F(Platform, AFileStillOpenReplacesAnotherAndCanBeRemoved) {
    write_file("final.dbf", "old");
    int fd = os_open("final~tmp.dbf", OS_READ | OS_WRITE | OS_CREATE | OS_EXCLUSIVE);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(os_write(fd, "new", 3, 0), 3);
    ASSERT_EQ(os_flush(fd), 0);
    ASSERT_EQ(os_replace("final~tmp.dbf", "final.dbf"), 0);
    EXPECT_EQ(os_flush_folder("."), 0);
    EXPECT_FALSE(std::filesystem::exists("final~tmp.dbf"));
    EXPECT_EQ(read_file("final.dbf"), "new");
    ASSERT_EQ(os_write(fd, "er", 2, 3), 2) << "the handle follows the file to its new name";
    os_close(fd);
    EXPECT_EQ(read_file("final.dbf"), "newer");

    EXPECT_EQ(os_replace("missing.dbf", "final.dbf"), ENOENT);
    EXPECT_EQ(read_file("final.dbf"), "newer") << "a failed replacement leaves the target";

    fd = os_open("final.dbf", OS_READ);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(os_remove("final.dbf"), 0) << "an open file can be removed";
    EXPECT_EQ(read_at(fd, 0, 5), "newer") << "and stays readable until closed";
    os_close(fd);
    EXPECT_EQ(os_remove("final.dbf"), ENOENT);
}

TEST_F(Platform, TwoOpensOfOneFileShutEachOtherOutButNotADuplicate) {
    write_file("t.dbf", "records");
    int a = open_rw("t.dbf");
    int b = open_rw("t.dbf");
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    os_file_identity ia{}, ib{};
    ASSERT_EQ(os_identity(a, &ia), 0);
    ASSERT_EQ(os_identity(b, &ib), 0);
    EXPECT_TRUE(ia.device == ib.device && ia.file == ib.file) << "one file, however often opened";
    write_file("other.dbf", "x");
    int c = os_open("other.dbf", OS_READ);
    os_file_identity ic{};
    ASSERT_EQ(os_identity(c, &ic), 0);
    EXPECT_FALSE(ia.device == ic.device && ia.file == ic.file);
    os_close(c);

    // Shared locks go together; an exclusive one waits for every other opened file.
    ASSERT_EQ(os_try_lock(a, 0), 0);
    ASSERT_EQ(os_try_lock(b, 0), 0);
    EXPECT_EQ(os_try_lock(b, 1), EAGAIN) << "a's shared lock is in the way";
    EXPECT_EQ(os_try_lock(a, 1), EAGAIN) << "and b kept its shared lock after the failed change";
    os_unlock(b);
    EXPECT_EQ(os_try_lock(a, 1), 0) << "a alone: its shared lock becomes exclusive";
    EXPECT_EQ(os_try_lock(b, 0), EAGAIN);
    EXPECT_EQ(os_try_lock(a, 1), 0) << "asking again for what a handle holds is no conflict";

    // The lock shuts out lockers only: b still reads and writes the file.
    EXPECT_EQ(read_at(b, 0, 7), "records");
    EXPECT_EQ(os_write(b, "R", 1, 0), 1);

    // A duplicate is the same opened file: it shares a's lock and releases it.
    int dup = os_duplicate(a);
    ASSERT_GE(dup, 0);
    EXPECT_EQ(os_try_lock(dup, 1), 0);
    os_unlock(dup);
    EXPECT_EQ(os_try_lock(b, 1), 0) << "the duplicate's unlock released a's lock";
    os_close(dup);
    os_close(a);
    os_close(b);

    // Closing the handles drops their locks.
    int d = open_rw("t.dbf");
    EXPECT_EQ(os_try_lock(d, 1), 0);
    os_close(d);
}

// What a second process that opens the file gets when it asks for a lock: the whole-file
// lock as the table engine uses it between two programs. The child is a death test's own
// process (forked on Linux, the test program started again on Windows, which runs the
// test from its start: so nothing before the child's statement may fail in it).
[[noreturn]] void exit_with_lock_answer(const std::string& path, int exclusive) {
    int fd = os_open(path.c_str(), OS_READ | OS_WRITE);
    int answer = fd < 0 ? -1 : os_try_lock(fd, exclusive);
    std::exit(answer == 0 ? 0 : answer == EAGAIN ? 3 : 1);
}

TEST(PlatformLocks, AnotherProcessIsShutOutByAnExclusiveLockAndJoinsASharedOne) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A path both processes know; the child's own working folder would be another.
    const std::string path = binary_dir() + "/platform-lock-test.dbf";
    struct Case {
        int held_exclusive;  // this process's lock
        int asked_exclusive;  // the other process's try
        int expected_exit;   // 0: got it; 3: EAGAIN
    } cases[] = {
        {0, 0, 0},
        {0, 1, 3},
        {1, 0, 3},
        {1, 1, 3},
    };
    for (const Case& c : cases) {
        write_file(path, "records");
        int fd = os_open(path.c_str(), OS_READ | OS_WRITE);
        EXPECT_GE(fd, 0);
        int held = os_try_lock(fd, c.held_exclusive);
        // The child, started again on Windows, finds this process's lock in the way of its
        // own replay of these lines; only its answer below counts.
        EXPECT_EXIT(exit_with_lock_answer(path, c.asked_exclusive), ::testing::ExitedWithCode(c.expected_exit), "")
            << "held " << (c.held_exclusive ? "exclusive" : "shared") << ", asked "
            << (c.asked_exclusive ? "exclusive" : "shared") << ", own lock " << held;
        os_close(fd);
    }
    std::remove(path.c_str());
}

TEST_F(Platform, ReservedSpaceIsZerosAndAWindowWritesIntoTheFile) {
    int fd = open_rw("t.dbf");
    ASSERT_GE(fd, 0);
    ASSERT_EQ(os_write(fd, "head", 4, 0), 4);
    off_t grain = os_map_granularity();
    ASSERT_GT(grain, 0);
    EXPECT_EQ(grain & (grain - 1), 0) << "a power of two";
    off_t to = 3 * grain;
    ASSERT_EQ(os_reserve(fd, 4, to), 1);
    off_t size = 0;
    ASSERT_EQ(os_size(fd, &size), 0);
    EXPECT_EQ(size, to);
    EXPECT_EQ(read_at(fd, to - 4, 4), std::string(4, '\0'));

    char* window = static_cast<char*>(os_map(fd, grain, (size_t)(2 * grain), 1));
    ASSERT_NE(window, nullptr) << std::strerror(errno);
    EXPECT_EQ(window[0], '\0');
    std::memcpy(window + 10, "mapped", 6);
    EXPECT_EQ(read_at(fd, grain + 10, 6), "mapped") << "a copy is in the file for every reader";
    EXPECT_EQ(os_writeout_start(fd, 0, grain), 0);
    EXPECT_EQ(os_writeout_wait(fd, 0, grain), 0);
    os_drop_cache(fd, 0, grain);
    os_unmap(window, (size_t)(2 * grain));
    // The reserved tail is cut once the window is gone, as the appending writer does.
    ASSERT_EQ(os_truncate(fd, grain + 16), 0);
    os_close(fd);
    std::string bytes = read_file("t.dbf");
    ASSERT_EQ(bytes.size(), (size_t)(grain + 16));
    EXPECT_EQ(bytes.substr(0, 4), "head");
    EXPECT_EQ(bytes.substr((size_t)grain + 10), "mapped");
}

// Test sources are compiled to Windows-1251; names are given to the layer in UTF-8.
std::string utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

int collect(const char* path, void* arg) {
    static_cast<std::set<std::string>*>(arg)->insert(path);
    return 0;
}

int stop_at_first(const char* path, void* arg) {
    *static_cast<std::string*>(arg) = path;
    return 7;
}

TEST_F(Platform, WildcardsMatchLongNamesAsPosixDoes) {
    const std::string cyrillic = utf8(u8"таблица.dbf");
    for (std::string name : {"a.dbf", "b.dbf", "c.ntx", "longername.dbfx"}) write_file(name, "x");
    int fd = os_open(cyrillic.c_str(), OS_WRITE | OS_CREATE);
    ASSERT_GE(fd, 0);
    os_close(fd);
    std::filesystem::create_directory("sub");
    write_file("sub/d.dbf", "x");
    struct Case {
        const char* pattern;
        std::set<std::string> expected;
    } cases[] = {
        {"*.dbf", {"a.dbf", "b.dbf", cyrillic}},  // not longername.dbfx, whatever its short name
        {"?.ntx", {"c.ntx"}},
        {"sub/*.dbf", {"sub/d.dbf"}},
        {"c.ntx", {"c.ntx"}},
        {"*.cdx", {}},
        {"missing/*.dbf", {}},
    };
    for (const Case& c : cases) {
        std::set<std::string> found;
        EXPECT_EQ(os_each_match(c.pattern, collect, &found), 0);
        EXPECT_EQ(found, c.expected) << c.pattern;
    }
    std::string first;
    EXPECT_EQ(os_each_match("*.dbf", stop_at_first, &first), 7) << "the callback's answer ends the walk";
    EXPECT_TRUE(first == "a.dbf" || first == "b.dbf" || first == cyrillic) << first;

    EXPECT_EQ(os_is_regular_file(cyrillic.c_str()), 1);
    EXPECT_EQ(os_is_regular_file("sub"), 0);
    EXPECT_EQ(os_is_regular_file("missing.dbf"), 0);
}

TEST(PlatformNames, TheLastNameIsWhatFollowsTheLastSeparator) {
    struct Case {
        const char* path;
        const char* name;
    } cases[] = {
        {"table.dbf", "table.dbf"},
        {"sub/table.dbf", "table.dbf"},
        {"/abs/sub/.hidden", ".hidden"},
        {"sub/", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_STREQ(os_last_name(c.path), c.name) << c.path;
}

TEST_F(Platform, UTF8NamesReachTheFileSystemAsTheyAre) {
    const std::string name = utf8(u8"Отчёт за март.dbf"), renamed = utf8(u8"Итог.dbf");
    int fd = os_open(name.c_str(), OS_READ | OS_WRITE | OS_CREATE | OS_EXCLUSIVE);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(os_write(fd, "ok", 2, 0), 2);
    os_close(fd);
    // What the standard library lists, in UTF-8, is the name given.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator("."))
        names.push_back(reinterpret_cast<const char*>(entry.path().filename().u8string().c_str()));
    EXPECT_EQ(names, std::vector<std::string>{name});
    EXPECT_EQ(os_replace(name.c_str(), renamed.c_str()), 0);
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(u8"Итог.dbf")));
    EXPECT_EQ(os_remove(renamed.c_str()), 0);
}

TEST(PlatformNames, RandomNamesAreSixLettersOrDigitsAndDiffer) {
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        char name[7];
        std::memset(name, '#', sizeof name);
        os_random_name(name);
        ASSERT_EQ(std::strlen(name), 6u);
        EXPECT_TRUE(std::all_of(name, name + 6, [](char ch) { return std::isalnum((unsigned char)ch); })) << name;
        seen.insert(name);
    }
    EXPECT_GT(seen.size(), 45u);
    EXPECT_GT(os_process_id(), 0);
}

TEST(PlatformTime, ASleepLastsAtLeastItsMillisecondsOnTheMonotonicClock) {
    for (long ms : {0L, 1L, 15L, 40L}) {
        long long before = os_monotonic_nanoseconds();
        os_sleep_milliseconds(ms);
        long long slept = os_monotonic_nanoseconds() - before;
        EXPECT_GE(slept, ms * 1000000LL) << ms;
    }
    struct tm t;
    ASSERT_EQ(os_local_time((time_t)86400 * 365 * 40, &t), 0);  // late in 2009 or early 2010
    EXPECT_TRUE(t.tm_year == 109 || t.tm_year == 110) << t.tm_year;
}

TEST_F(Platform, OneLookAtAFileTellsWhichItIsItsSizeAndATimeThatCanBeSet) {
    write_file("a.dbf", "12345");
    write_file("b.dbf", "");
    int a = os_open("a.dbf", OS_READ | OS_WRITE);
    int b = os_open("b.dbf", OS_READ);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    os_file_state st = {}, other = {};
    ASSERT_EQ(os_state(a, &st), 0);
    ASSERT_EQ(os_state(b, &other), 0);
    EXPECT_EQ(st.size, 5);
    os_file_identity by_handle = {}, by_path = {}, folder = {};
    ASSERT_EQ(os_identity(a, &by_handle), 0);
    ASSERT_EQ(os_path_identity("a.dbf", &by_path), 0);
    ASSERT_EQ(os_path_identity(".", &folder), 0) << "a folder has an identity too";
    EXPECT_TRUE(st.id.device == by_path.device && st.id.file == by_path.file);
    EXPECT_TRUE(st.id.device == by_handle.device && st.id.file == by_handle.file);
    EXPECT_NE(st.id.file, other.id.file);
    EXPECT_NE(st.id.file, folder.file);
    EXPECT_EQ(os_path_identity("missing.dbf", &by_path), ENOENT);
    // A time in whole 100 ns, which both systems keep exactly; and the next nanosecond,
    // which must not read as the same or an earlier time.
    const int64_t set = 1700000000123456700LL;
    ASSERT_EQ(os_set_modified(a, set), 0);
    ASSERT_EQ(os_state(a, &st), 0);
    EXPECT_EQ(st.modified_ns, set);
    ASSERT_EQ(os_set_modified(a, set + 1), 0);
    ASSERT_EQ(os_state(a, &st), 0);
    EXPECT_GT(st.modified_ns, set);
    EXPECT_EQ(st.size, 5) << "the time alone changes";
    os_close(a);
    os_close(b);
}

void copy_plain(char* to, const char* bytes, size_t n) { std::memcpy(to, bytes, n); }

TEST_F(Platform, ACopyIntoAWindowOfAWholeFileLandsAndSaysSo) {
    int fd = open_rw("t.dbf");
    ASSERT_GE(fd, 0);
    off_t grain = os_map_granularity();
    ASSERT_EQ(os_reserve(fd, 0, grain), 1);
    ASSERT_EQ(os_catch_window_faults(), 1);
    char* window = static_cast<char*>(os_map(fd, 0, (size_t)grain, 0));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(os_window_copy(window, (size_t)grain, copy_plain, window + 3, "rec", 3), 1);
    EXPECT_EQ(read_at(fd, 3, 3), "rec");
    os_unmap(window, (size_t)grain);
    os_close(fd);
}

int collect_name(const char* name, void* arg) {
    static_cast<std::set<std::string>*>(arg)->insert(name);
    return 0;
}

TEST_F(Platform, AFolderListsItsOwnNamesAndAProcessThatRunsIsNotGone) {
    std::filesystem::create_directory("sub");
    write_file("sub/tmp1-0.srt", "");
    write_file("sub/other", "");
    std::filesystem::create_directory("sub/inner");
    std::set<std::string> names;
    EXPECT_EQ(os_each_name("sub", collect_name, &names), 0);
    EXPECT_EQ(names, (std::set<std::string>{"tmp1-0.srt", "other", "inner"}));
    EXPECT_EQ(os_each_name("missing", collect_name, &names), -1);
    EXPECT_EQ(os_process_gone(os_process_id()), 0);
}

}  // namespace

namespace {

// What the export run asks of a path, a lock and a folder: the kinds a path names, a lock
// seen from another open without taking it, and the full name of a folder.
TEST_F(Platform, PathKindsLocksAskedWithoutTakingAndAFolderFullName) {
    write_file("file.dbf", "x");
    std::filesystem::create_directory("folder");
    EXPECT_EQ(os_path_kind("file.dbf", 0), OS_REGULAR);
    EXPECT_EQ(os_path_kind("folder", 0), OS_FOLDER);
    EXPECT_EQ(os_path_kind("folder", OS_NO_LINK), OS_FOLDER);
    EXPECT_EQ(os_path_kind("missing", 0), OS_NOTHING);
    EXPECT_EQ(os_path_kind("missing/file.dbf", 0), OS_NOTHING);

    int holder = os_open("file.dbf", OS_READ | OS_WRITE);
    int asker = os_open("file.dbf", OS_READ);  // reading is enough to ask
    ASSERT_GE(holder, 0);
    ASSERT_GE(asker, 0);
    EXPECT_EQ(os_lock_free(asker), 1);
    for (int exclusive : {0, 1}) {
        ASSERT_EQ(os_try_lock(holder, exclusive), 0);
        EXPECT_EQ(os_lock_free(asker), 0) << "a lock shared or exclusive is someone's use: " << exclusive;
        os_unlock(holder);
    }
    EXPECT_EQ(os_lock_free(asker), 1);
    ASSERT_EQ(os_try_lock(holder, 1), 0) << "asking took no lock";
    os_unlock(holder);
    os_close(asker);
    os_close(holder);

    char* here = os_real_path(".");
    char* inside = os_real_path("folder");
    ASSERT_NE(here, nullptr);
    ASSERT_NE(inside, nullptr);
    std::string full = inside;
    EXPECT_EQ(full.substr(0, std::strlen(here)), here);
    EXPECT_EQ(os_last_name(inside), std::string("folder"));
    EXPECT_NE(full[0], '.') << full;
    std::free(here);
    std::free(inside);
    EXPECT_EQ(os_real_path("missing"), nullptr);
}

// The code pages the run reads foreign tables in, as both systems agree on them: ASCII as
// itself, the Cyrillic letters where each page keeps them, and a page no system knows.
TEST(PlatformCodePages, EachByteIsOneCharacterOfThePage) {
    struct Case {
        const char* page;
        unsigned char byte;
        const char* character;  // UTF-8
    } cases[] = {
        {"CP866", 'A', "A"},
        {"CP866", 0x80, "\xD0\x90"},      // А
        {"CP866", 0xF1, "\xD1\x91"},      // ё
        {"CP1251", 0xC0, "\xD0\x90"},     // А
        {"CP1251", 0xB9, "\xE2\x84\x96"}, // №
        {"CP437", 0x9B, "\xC2\xA2"},      // ¢
        {"KOI8-R", 0xE1, "\xD0\x90"},     // А
    };
    for (const Case& c : cases) {
        unsigned char length[256];
        char bytes[256][4];
        ASSERT_EQ(os_code_page_table(c.page, length, bytes), 1) << c.page;
        EXPECT_EQ(std::string(bytes[c.byte], length[c.byte]), c.character) << c.page << " " << (int)c.byte;
    }
    unsigned char length[256];
    char bytes[256][4];
    EXPECT_EQ(os_code_page_table("NO-SUCH-PAGE", length, bytes), 0);
}

TEST(PlatformEnvironment, AValueIsReadAsItWasSet) {
    set_environment("TREVIK_PLATFORM_TEST", "a=b c");
    char* value = os_environment("TREVIK_PLATFORM_TEST");
    ASSERT_NE(value, nullptr);
    EXPECT_STREQ(value, "a=b c");
    std::free(value);
    unset_environment("TREVIK_PLATFORM_TEST");
    EXPECT_EQ(os_environment("TREVIK_PLATFORM_TEST"), nullptr);
}

}  // namespace
