// The append cases only Linux can make: a disk full under a write (the file-size limit),
// and the order of the stores of a mapped copy, watched by a fault on a page closed with
// mprotect.

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "append_end.h"
#include "dbf/dbf_internal.h"
#include "support/file_size_limit.h"

namespace {

// The disk is full where the record would go: at the old end mark (nothing of the record
// fits, or only its first byte over the mark) or half way into it.
TEST_F(AppendEnd, AFailedWriteLeavesTheFileAsItWasAndIsReportedOnce) {
    const std::string made = two_records();
    struct Case {
        const char* what;
        std::string file;
        rlim_t limit;
    } cases[] = {
        {"with the mark, full after the mark's byte", made, made.size()},
        {"with the mark, full half way into the record", made, made.size() + kRecord / 2},
        {"without the mark, full at the last record", made.substr(0, made.size() - 1), made.size() - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file("T.dbf", c.file);
        log_.clear();
        ASSERT_NE(Dbfuse("T", nullptr, nullptr, 0), nullptr);
        {
            FileSizeLimit full(c.limit);
            EXPECT_EQ(append("Cy", "c3"), -1);
        }
        ASSERT_EQ(log_.reports().size(), 1u) << log_.summary();
        EXPECT_EQ(log_.reports()[0].text, "Dbfappend - Ошибка записи в файл...");
        EXPECT_EQ(log_.reports()[0].code, 3);
        EXPECT_EQ(log_.reports()[0].reason, std::strerror(EFBIG));
        EXPECT_EQ(read_file("T.dbf"), c.file);
        EXPECT_EQ(Reccount(), 2);
        // The record that was not written is not served from memory either.
        Dbfgoto(1);
        EXPECT_STREQ(Getfld("NAME", 0), "Ann");
        Dbfgoto(2);
        EXPECT_STREQ(Getfld("NAME", 0), "Bob");
        // With room again the same area appends where the data ends.
        EXPECT_EQ(append("Dan", "d4"), 0);
        Dbf_close(nullptr);
        EXPECT_EQ(read_file("T.dbf").substr(kHeader), std::string(" Anna1 Bobb2 Dand4\x1A"));
        EXPECT_EQ(log_.reports().size(), 1u) << log_.summary();
    }
}

// The order of a mapped copy, store by store: the record and its mark are copied over a page
// boundary whose far page is closed, so the first store into it stops the copy there and
// shows what was already in place. The record's first byte, over the old mark, must come
// after every other byte (else a kill leaves the old mark replaced by a record not yet
// whole), and the new mark after the record's other bytes (else a kill leaves a mark after
// a record not yet whole).
char* closed_page = nullptr;
size_t page_bytes = 0;
std::string seen_at_fault;  // the copy's bytes as they were at the first store into the page
const char* watched = nullptr;
size_t watched_len = 0;

void on_closed_page(int, siginfo_t* info, void*) {
    char* at = static_cast<char*>(info->si_addr);
    if (at < closed_page || at >= closed_page + page_bytes) abort();
    // Only the bytes outside the closed page can be read; the others show as '?'.
    seen_at_fault.clear();
    for (size_t i = 0; i < watched_len; ++i) {
        const char* p = watched + i;
        seen_at_fault += p >= closed_page && p < closed_page + page_bytes ? '?' : *p;
    }
    mprotect(closed_page, page_bytes, PROT_READ | PROT_WRITE);
}

TEST(CopyOrder, TheFirstByteGoesLastAndTheMarkBeforeIt) {
    page_bytes = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const std::string record = " Cy c3\x1A";  // deleted mark, NAME, CODE, the new end mark
    const size_t n = record.size();
    struct Case {
        const char* what;
        size_t before_boundary;  // bytes of the copy on the first page
        bool close_first;        // close the first page (else the second)
        std::string seen;        // the copy when the first store into the closed page came
    } cases[] = {
        {"the first byte alone on a closed page", 1, true, "?Cy c3\x1A"},
        {"the mark alone on a closed page", n - 1, false, "\x1A" "Cy c3?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        char* pages = static_cast<char*>(
            mmap(nullptr, 2 * page_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        ASSERT_NE(pages, MAP_FAILED);
        char* to = pages + page_bytes - c.before_boundary;
        std::memset(to, 0, n);
        to[0] = '\x1A';  // the old end mark the record goes over
        closed_page = c.close_first ? pages : pages + page_bytes;
        watched = to;
        watched_len = n;
        seen_at_fault = "no store into the closed page";
        struct sigaction ours = {}, before = {};
        ours.sa_sigaction = on_closed_page;
        ours.sa_flags = SA_SIGINFO;
        sigemptyset(&ours.sa_mask);
        ASSERT_EQ(sigaction(SIGSEGV, &ours, &before), 0);
        ASSERT_EQ(mprotect(closed_page, page_bytes, PROT_NONE), 0);
        dbf_copy_in_order(to, record.data(), n);
        sigaction(SIGSEGV, &before, nullptr);
        EXPECT_EQ(seen_at_fault, c.seen);
        EXPECT_EQ(std::string(to, n), record);
        munmap(pages, 2 * page_bytes);
    }
}

}  // namespace
