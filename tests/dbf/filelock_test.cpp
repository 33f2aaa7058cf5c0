// Locks on open tables and their indexes, as another program sees them: which lock each
// way of opening takes, that it lasts until the last area holding the file closes, and that
// an open against another program's lock waits for it and is then refused.

#include <cerrno>
#include <chrono>
#include <memory>
#include <thread>

#include "dbf/filelock.h"
#include "dbf_fixture.h"
#include "toolkit/platform.h"
#include "trevik.h"

namespace {

// The locks another program can see or take.
enum Held { kNone, kShared, kExclusive };

// Another program, as far as the locks go: its own opened file, locking through the same
// layer as the engine does.
class OtherHolder {
public:
    explicit OtherHolder(const char* file) : fd_(os_open(file, OS_READ | OS_WRITE)) { EXPECT_GE(fd_, 0) << file; }
    ~OtherHolder() {
        if (fd_ < 0) return;
        os_unlock(fd_);
        os_close(fd_);
    }
    // The lock this process's engine holds on the file, as another program finds it: by
    // what it is let take, let go at once.
    Held seen(void) {
        for (Held h : {kExclusive, kShared}) {
            int err = os_try_lock(fd_, h == kExclusive);
            if (err == 0) {
                os_unlock(fd_);
                return h == kExclusive ? kNone : kShared;
            }
            EXPECT_EQ(err, EAGAIN);
        }
        return kExclusive;
    }
    bool take(Held type) { return os_try_lock(fd_, type == kExclusive) == 0; }

private:
    int fd_;
};

class FileLock : public DbfTest {
protected:
    void SetUp() override {
        DbfTest::SetUp();
        old_wait_ = file_lock_wait(200);
        make_table("T", "NAME,,C,5", {{"one"}, {"two"}});
    }
    void TearDown() override {
        file_lock_wait(old_wait_);
        DbfTest::TearDown();
    }
    long old_wait_ = 0;
};

TEST_F(FileLock, EachWayOfOpeningTakesItsLockUntilTheTableCloses) {
    struct Case {
        const char* what;
        bool for_writing;
        const char* ntx;
        Held table_lock;
    } cases[] = {
        {"for writing", true, nullptr, kExclusive},
        {"for reading", false, nullptr, kShared},
        {"for reading with an index, which the open writes", false, "T", kExclusive},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const char* vi = c.ntx ? "NAME" : nullptr;
        ASSERT_NE(c.for_writing ? Dbfuse("T", c.ntx, vi, 0) : Dbfuse_read("T", c.ntx, vi, 0), nullptr) << log_.summary();
        OtherHolder table("T.dbf");
        EXPECT_EQ(table.seen(), c.table_lock);
        if (c.ntx) {
            OtherHolder index("T.ntx");
            EXPECT_EQ(index.seen(), kExclusive);
        }
        Dbf_close(nullptr);
        EXPECT_EQ(table.seen(), kNone);
        if (c.ntx) {
            OtherHolder index("T.ntx");
            EXPECT_EQ(index.seen(), kNone);
        }
    }
    EXPECT_TRUE(log_.empty()) << log_.summary();
}

// The same table in two areas of one program: neither waits for the other, and the lock
// stays until the second one closes.
TEST_F(FileLock, TwoAreasOfOneProgramShareTheLock) {
    ASSERT_NE(Dbfuse_read("T", nullptr, nullptr, 0), nullptr);
    ASSERT_NE(Dbfuse("T", nullptr, nullptr, 0), nullptr);  // raises the hold to exclusive
    OtherHolder table("T.dbf");
    EXPECT_EQ(table.seen(), kExclusive);
    Dbf_close(nullptr);
    EXPECT_EQ(table.seen(), kExclusive);  // still held by the first area
    Dbf_close(nullptr);
    EXPECT_EQ(table.seen(), kNone);
    EXPECT_TRUE(log_.empty()) << log_.summary();
}

// Another program's lock: what waits and is refused, with its report and nothing left open
// or changed; and that a lock let go during the wait lets the open through.
TEST_F(FileLock, AnotherProgramsLockIsWaitedForThenRefused) {
    ASSERT_NE(Dbfuse("T", "T", "NAME", 0), nullptr);  // builds T.ntx
    Dbf_close(nullptr);
    const std::string table_bytes = read_file("T.dbf");
    struct Case {
        const char* what;
        const char* file;
        Held other;
        int (*try_open)(void);
        const char* report;  // null: the open succeeds
    } cases[] = {
        {"a writer against a reader", "T.dbf", kShared, [] { return Dbfuse("T", nullptr, nullptr, 0) ? 0 : -1; },
         "Dbfuse - Файл занят другой программой: T.dbf"},
        {"a reader against a reader", "T.dbf", kShared, [] { return Dbfuse_read("T", nullptr, nullptr, 0) ? 0 : -1; },
         nullptr},
        {"a reader against a writer", "T.dbf", kExclusive, [] { return Dbfuse_read("T", nullptr, nullptr, 0) ? 0 : -1; },
         "Dbfuse - Файл занят другой программой: T.dbf"},
        {"a new table over a held one", "T.dbf", kShared, [] { return Dbf_creat("T", "X,,C,1"); },
         "Dbf_creat - Файл занят другой программой: T.dbf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log_.clear();
        OtherHolder other(c.file);
        ASSERT_TRUE(other.take(c.other));
        auto start = std::chrono::steady_clock::now();
        int opened = c.try_open();
        auto waited = std::chrono::steady_clock::now() - start;
        if (c.report) {
            EXPECT_EQ(opened, -1);
            ASSERT_EQ(log_.reports().size(), 1u) << log_.summary();
            EXPECT_EQ(log_.reports()[0].text, c.report);
            EXPECT_GE(waited, std::chrono::milliseconds(200));  // the whole wait
            EXPECT_EQ(Cur_obl, nullptr);
        } else {
            EXPECT_EQ(opened, 0) << log_.summary();
        }
        while (Cur_obl) Dbf_close(nullptr);
        EXPECT_EQ(read_file("T.dbf"), table_bytes);
    }
    // The index position whose file another program holds is a placeholder; the table opens.
    OtherHolder index("T.ntx");
    ASSERT_TRUE(index.take(kShared));
    log_.clear();
    ASSERT_NE(Dbfuse("T", "T", "NAME", 0), nullptr);
    ASSERT_EQ(log_.reports().size(), 1u) << log_.summary();
    EXPECT_EQ(log_.reports()[0].text, "Ntxuse - Файл занят другой программой: T.ntx");
    EXPECT_TRUE(Cur_obl->ntx_head == nullptr || Cur_obl->ntx_head->fd < 0);
}

TEST_F(FileLock, AnOpenWaitsForALockLetGoDuringItsWait) {
    file_lock_wait(5000);
    auto other = std::make_unique<OtherHolder>("T.dbf");
    ASSERT_TRUE(other->take(kExclusive));
    std::thread let_go([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        other.reset();
    });
    EXPECT_NE(Dbfuse("T", nullptr, nullptr, 0), nullptr);
    let_go.join();
    EXPECT_TRUE(log_.empty()) << log_.summary();
}

TEST_F(FileLock, ATableOpenedForReadingTakesNoRecord) {
    const std::string before = read_file("T.dbf");
    ASSERT_NE(Dbfuse_read("T", nullptr, nullptr, 0), nullptr);
    Dbfblank();
    EXPECT_EQ(Dbfappend(), -1);
    ASSERT_EQ(log_.reports().size(), 1u) << log_.summary();
    EXPECT_EQ(log_.reports()[0].text, "Dbfappend - Таблица открыта только для чтения: T.dbf");
    Dbf_close(nullptr);
    EXPECT_EQ(read_file("T.dbf"), before);
}

}  // namespace
