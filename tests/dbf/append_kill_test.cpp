// What a program killed in the middle of its appends leaves: the records it appended, their
// end mark and the space it had reserved after it, which the next open for writing cuts.
// The program is this test program run again as a child (support/child_routine.h), which
// appends and then ends as a kill ends it (os_end_now), its table never closed.

#include <filesystem>
#include <string>

#include "append_end.h"
#include "support/child_routine.h"
#include "toolkit/platform.h"

namespace {

// The texts of record i (from 0) of the large table: 4 fields of 250 bytes.
std::string text_of(int i, int f) {
    std::string t = std::to_string(i) + "/" + std::to_string(f) + ":";
    while (t.size() < 250) t += static_cast<char>('A' + (i + f + static_cast<int>(t.size())) % 26);
    return t;
}

const int kSmallRecords = 500;
const int kLargeRecords = 12000;  // of 1,001 bytes: past several 4 MB reservations
const char* const kLargeFields[] = {"TXT", "MORE", "REST", "LAST"};

// Leaves child-appended beside the table once every append returned 0, then is killed.
// 1: the table did not open; 2: an append failed.
[[noreturn]] void appended_then_killed(void) {
    write_file("child-appended", "");
    os_end_now();
}

int append_small(void) {
    if (Dbfuse("T", nullptr, nullptr, 0) == nullptr) return 1;
    for (int i = 0; i < kSmallRecords; ++i)
        if (append("Kil", "ll") != 0) return 2;
    appended_then_killed();
}

int append_large(void) {
    if (Dbfuse("W", nullptr, nullptr, 0) == nullptr) return 1;
    for (int i = 0; i < kLargeRecords; ++i) {
        Dbfblank();
        for (int f = 0; f < 4; ++f) Putfld(kLargeFields[f], 0, text_of(i, f).c_str());
        if (Dbfappend() != 0) return 2;
    }
    appended_then_killed();
}

const int small_registered = child_routine("append-small", append_small);
const int large_registered = child_routine("append-large", append_large);

// Runs the child routine `name` in the current folder. True when it made all its appends
// and was then killed.
testing::AssertionResult killed_while_appending(const char* name) {
    std::filesystem::remove("child-appended");
    const Outcome r = run_child("dbf/dbf_tests", name);
    if (!std::filesystem::exists("child-appended"))
        return testing::AssertionFailure() << "the child ended with " << r.status << " before its appends were made: "
                                           << r.out << r.err;
    if (r.status == 0) return testing::AssertionFailure() << "the child exited instead of being killed";
    return testing::AssertionSuccess();
}

TEST_F(AppendEnd, RecordsAppendedBeforeAKillAreInTheFile) {
    two_records();
    ASSERT_TRUE(killed_while_appending("append-small"));
    const std::string left = read_file("T.dbf");
    const size_t exact = (size_t)kHeader + (2 + kSmallRecords) * kRecord + 1;
    ASSERT_GE(left.size(), exact);
    EXPECT_EQ(left.substr(exact - 1 - kRecord, kRecord + 1), std::string(" Killl\x1A"));
    EXPECT_EQ(left.find_first_not_of('\0', exact), std::string::npos);

    ASSERT_NE(Dbfuse("T", nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(Reccount(), 2 + kSmallRecords);
    EXPECT_EQ(read_file("T.dbf").size(), exact);
    Dbfgoto(2 + kSmallRecords);
    EXPECT_STREQ(Getfld("NAME", 0), "Kil");
    EXPECT_EQ(append("End", "e1"), 0);
    Dbf_close(nullptr);
    std::string closed = read_file("T.dbf");
    EXPECT_EQ(closed.size(), exact + kRecord);
    EXPECT_EQ(closed.substr(exact - 1), std::string(" Ende1\x1A"));
    EXPECT_TRUE(log_.empty()) << log_.summary();
}

// A table of many megabytes is written out and let go from the cache behind the appends:
// every record still reads back as it was made, both in the file a killed program leaves
// (whole records, end mark, zeros) and in the file closed after it.
TEST_F(AppendEnd, ALargeTableWrittenOutBehindTheAppendsKeepsEveryRecord) {
    make_table("W", "TXT,,C,250;MORE,,C,250;REST,,C,250;LAST,,C,250", {});
    ASSERT_TRUE(killed_while_appending("append-large"));

    const size_t header = 32 + 4 * 32 + 2, record = 1001;
    auto check = [&](const std::string& file) {
        ASSERT_GE(file.size(), header + kLargeRecords * record + 1);
        for (int i = 0; i < kLargeRecords; ++i) {
            std::string want = " ";
            for (int f = 0; f < 4; ++f) want += text_of(i, f);
            ASSERT_EQ(file.substr(header + i * record, record), want) << "record " << i + 1;
        }
        EXPECT_EQ(file[header + kLargeRecords * record], '\x1A');
    };
    const std::string left = read_file("W.dbf");
    check(left);
    EXPECT_EQ(left.find_first_not_of('\0', header + kLargeRecords * record + 1), std::string::npos);

    ASSERT_NE(Dbfuse("W", nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(Reccount(), kLargeRecords);
    Dbf_close(nullptr);
    const std::string closed = read_file("W.dbf");
    EXPECT_EQ(closed.size(), header + kLargeRecords * record + 1);
    check(closed);
    EXPECT_EQ(file_le32(closed, 4), kLargeRecords);
    EXPECT_TRUE(log_.empty()) << log_.summary();
}

}  // namespace
