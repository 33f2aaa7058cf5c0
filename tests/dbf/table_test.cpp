// Opening and closing tables, the refusal of damaged headers with a full unwind, the index
// list seams that need no index engine, and moving in record order.

#include <cerrno>
#include <cstring>

#include "dbf_fixture.h"
#include "toolkit/platform.h"
#include "trevik.h"

namespace {

using Table = DbfTest;

TEST_F(Table, OpenSetsUpTheArea) {
    make_table("T", "A,,C,5;B,,N,10,2;", {});
    char* alias = Dbfuse("T.DBF", nullptr, nullptr, 0);
    ASSERT_NE(alias, nullptr);
    EXPECT_STREQ(alias, "T");
    EXPECT_EQ(Cur_obl, &First_obl);
    EXPECT_EQ(Cur_db->nfields, 2);
    EXPECT_EQ(Cur_db->buf_recs, 129);  // 2048 / 16 + 1
    EXPECT_EQ(file_le32(std::string((char*)Cur_db->hdr, 32), 4), 0);
    EXPECT_EQ(Recno(), 0);
    EXPECT_TRUE(Eof() && Bof());
    // Byte 0 of a record is the deletion mark and A takes bytes 1 to 5, so B begins at 6.
    EXPECT_EQ(Cur_db->fields[1].offset, 6);
    EXPECT_EQ(Cur_db->fields[1].len, 10);
    EXPECT_EQ(Cur_db->fields[1].dec, 2);
    std::string f = read_file("T.dbf");
    // Dbf_stamp joins two separate places of the header, bytes 1 to 3 and 12 to 14, into six bytes
    // with a 0 after them.
    EXPECT_EQ(std::string((char*)Dbf_stamp, 3), f.substr(1, 3));
    EXPECT_EQ(std::string((char*)Dbf_stamp + 3, 3), f.substr(12, 3));
    EXPECT_EQ(Dbf_stamp[6], 0);
    EXPECT_TRUE(log_.empty()) << log_.summary();
}

TEST_F(Table, FieldCountComesFromTheHeaderLength) {
    make_table("T", "A;B;C;D;E", {{"1", "2", "3", "4", "5"}});
    std::string f = read_file("T.dbf");
    // 32 + 5 * 32 + 2 = 194. With 193 there is one byte less after the descriptors, and the field
    // count must come out as five for both.
    ASSERT_EQ(file_le16(f, 8), 194);
    f[8] = (char)193;  // the value other writers use
    write_file("U.dbf", f);
    ASSERT_NE(Dbfuse("U", nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(Cur_db->nfields, 5);
    EXPECT_EQ(Reccount(), 1);  // (size - 193 - 1) / 51
    ASSERT_NE(Dbfuse("T", nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(Cur_db->nfields, 5);
    EXPECT_STREQ(Getfld("E", 0), "5         ");
}

TEST_F(Table, CloseMovesTheCurrentAreaToThePredecessor) {
    for (const char* n : {"A", "B", "C"}) make_table(n, "X", {});
    for (const char* n : {"A", "B", "C"}) Dbfuse(n, nullptr, nullptr, 0);
    // The alias matches in either case. C was current, yet after the close it is the closed area's
    // predecessor that is.
    EXPECT_EQ(Dbf_close("b"), 0);
    EXPECT_STREQ(Alias(), "A");
    EXPECT_EQ(Cur_obl, &First_obl);
    // First_obl is a fixed node that cannot be freed, so it takes over its successor's contents. A
    // T_obl pointer kept to C from before this close no longer names its area.
    EXPECT_EQ(Dbf_close("A"), 0);  // the first node: C moves into it
    EXPECT_EQ(Cur_obl, &First_obl);
    EXPECT_STREQ(Alias(), "C");
    EXPECT_EQ(First_obl.next, nullptr);
    EXPECT_EQ(Dbf_fd, First_obl.fd);
    EXPECT_EQ(Dbf_close(nullptr), 0);
    EXPECT_EQ(Cur_obl, nullptr);
    EXPECT_EQ(Cur_db, nullptr);
    EXPECT_EQ(Dbf_close(nullptr), -1);
}

TEST_F(Table, CloseByFileNameAndUnknownNames) {
    make_table("orders", "X", {});
    make_table("other", "X", {});
    Dbfuse("orders", nullptr, nullptr, 0);
    Dbfuse("other", nullptr, nullptr, 0);
    EXPECT_EQ(Dbf_close("ORDERS.dbf"), 0);
    EXPECT_STREQ(Alias(), "other");
    testing::internal::CaptureStdout();
    // An unknown area gives a line on standard output and -1, not an entry in the log, and the
    // current area stays.
    EXPECT_EQ(Dbf_close("NOPE.dbf"), -1);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, utf8_from_cp1251("\nНе обнаружено области NOPE.dbf !\n"));
    EXPECT_STREQ(Alias(), "other");
    EXPECT_TRUE(log_.empty()) << log_.summary();
}

TEST_F(Table, CloseWithoutAppendLeavesTheFileAlone) {
    make_table("T", "A,,C,3;B,,N,4", {{"abc", "12"}, {"def", "-1"}});
    std::string before = read_file("T.dbf");
    Dbfuse("T", nullptr, nullptr, 0);
    // Moving about does not mark the table as changed, so the close has nothing to write, not even
    // a new stamp.
    Ntxskip(1);
    Dbf_close(nullptr);
    EXPECT_EQ(read_file("T.dbf"), before);
}

TEST_F(Table, CloseAfterAppendRewritesOnlyCountAndStamp) {
    Dbf_creat("T", "A,,C,3");
    // An old stamp, so that the rewrite shows.
    std::string f = read_file("T.dbf");
    f[1] = 1, f[2] = 2, f[3] = 3, f[12] = 59, f[13] = 59, f[14] = 59;
    write_file("T.dbf", f);
    Dbfuse("T", nullptr, nullptr, 0);
    for (const char* v : {"a", "b", "c"}) {
        Dbfblank();
        Putfld("A", 0, v);
        Dbfappend();
    }
    // Taken after the last append and before the close, so that the comparison at the end shows
    // the close's work alone.
    std::string mid = without_reserved_tail(read_file("T.dbf"));
    time_t now = time(nullptr);
    Dbf_close(nullptr);
    std::string after = read_file("T.dbf");
    ASSERT_EQ(after.size(), mid.size());
    EXPECT_EQ(file_le32(after, 4), 3);
    struct tm t;
    os_local_time(now, &t);
    EXPECT_EQ((int)after[1], t.tm_year % 100);
    EXPECT_EQ((int)after[2], t.tm_mon + 1);
    EXPECT_EQ((int)after[3], t.tm_mday);
    EXPECT_EQ(after[13], after[14]);
    EXPECT_EQ(std::string((char*)Dbf_stamp, 3), after.substr(1, 3));
    EXPECT_EQ(std::string((char*)Dbf_stamp + 3, 3), after.substr(12, 3));
    // Nothing else changed.
    for (int i : {1, 2, 3, 4, 5, 6, 7, 12, 13, 14}) after[i] = mid[i];
    // The bytes the close may change, the stamp and the count at 4 to 7, were put back from mid,
    // so a difference left here is one it must not make.
    EXPECT_EQ(after, mid);
}

TEST_F(Table, CloseDoesNotRewriteAHeaderItCouldNotRead) {
    Dbf_creat("T", "A,,C,3");
    Dbfuse("T", nullptr, nullptr, 0);
    // Without an append the close would not touch the header and the failure could not show.
    Dbfblank();
    Dbfappend();
    // A write-only handle: the header read fails, a write would not.
    int wo = os_open("T.dbf", OS_WRITE);
    ASSERT_EQ(os_duplicate_onto(wo, Dbf_fd), Dbf_fd);
    os_close(wo);
    std::string before = without_reserved_tail(read_file("T.dbf"));
    EXPECT_EQ(Dbf_close(nullptr), -1);  // the caller learns that the header is not written
    ASSERT_EQ(log_.reports().size(), 1u) << log_.summary();
    EXPECT_EQ(log_.reports()[0].text, "Dbf_close - Ошибка в заголовке...");
    EXPECT_EQ(log_.reports()[0].code, 3);
    EXPECT_EQ(log_.reports()[0].reason, std::strerror(EBADF));
    // Writing on after the failed read would put a header of unread bytes over the good one.
    EXPECT_EQ(read_file("T.dbf"), before);
    EXPECT_EQ(Cur_obl, nullptr);  // closed all the same
}

// Writes a copy of a good one-record table with bytes changed.
std::string damaged(std::initializer_list<std::pair<int, int>> edits, size_t cut = std::string::npos) {
    // The pairs are byte offset and new value, applied before the cut. GOOD.dbf is read afresh and
    // stays whole, so damage does not add up from case to case.
    std::string f = read_file("GOOD.dbf");
    for (auto [at, value] : edits) f[at] = (char)value;
    f = f.substr(0, std::min(cut, f.size()));
    write_file("BAD.dbf", f);
    return f;
}

TEST_F(Table, DamagedHeadersAreRefusedAndUnwound) {
    make_table("GOOD", "A,,C,5;B,,N,4", {{"abc", "12"}});  // header 98, record 10, size 109
    make_table("PREV", "X", {{"p"}});
    // As a signed 16-bit record length 0xFFF6 is -10; a header length of 0x00C2 is 194 against a
    // file of 109 bytes; a record length of 9 is one short of 1 + 5 + 4. Offset 80 is the length
    // byte of the second field's descriptor.
    struct Case {
        std::initializer_list<std::pair<int, int>> edits;
        size_t cut;
        const char* why;
    } cases[] = {
        {{{10, 0}, {11, 0}}, std::string::npos, "record length 0"},
        {{{10, 0xF6}, {11, 0xFF}}, std::string::npos, "record length negative"},
        {{{8, 32}, {9, 0}}, std::string::npos, "header length below 33"},
        {{{8, 0x00}, {9, 0x80}}, std::string::npos, "header length negative"},
        {{{8, 0xC2}, {9, 0x00}}, std::string::npos, "header length past the end of the file"},
        {{{10, 9}}, std::string::npos, "fields longer together than the record"},
        {{{32 + 32 + 16, 200}}, std::string::npos, "one field runs past the record"},
        {{}, 20, "file shorter than a header"},
        {{}, 60, "descriptors cut off"},
    };
    ASSERT_NE(Dbfuse("PREV", nullptr, nullptr, 0), nullptr);
    // PREV is left at its end so that it has a state worth finding again: a fresh open of it would
    // show Eof as false.
    Ntxskip(1);
    ASSERT_TRUE(Eof());
    T_obl* prev = Cur_obl;
    unsigned char stamp[7];
    memcpy(stamp, Dbf_stamp, 7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        log_.clear();
        damaged(c.edits, c.cut);
        EXPECT_EQ(Dbfuse("BAD", nullptr, nullptr, 0), nullptr);
        ASSERT_EQ(log_.reports().size(), 1u) << log_.summary();
        EXPECT_EQ(log_.reports()[0].text, "Dbfuse - Ошибка в заголовке...");
        EXPECT_EQ(log_.reports()[0].code, 3);
        EXPECT_EQ(Cur_obl, prev);
        EXPECT_EQ(First_obl.next, nullptr);
        EXPECT_STREQ(Alias(), "PREV");
        EXPECT_TRUE(Eof());  // the previous table's state is back
        EXPECT_EQ(memcmp(stamp, Dbf_stamp, 7), 0);
    }
    // A read buffer over the text limit is refused the same way.
    log_.clear();
    // 3300 records of 10 bytes are 33000 bytes. The last open of this test shows the bound from
    // the other side: 3276 records are 32760.
    EXPECT_EQ(Dbfuse("GOOD", nullptr, nullptr, 3300), nullptr);
    EXPECT_EQ(log_.reports().size(), 1u);
    EXPECT_EQ(Cur_obl, prev);
    // And with no table open before, nothing is left open.
    Dbf_close(nullptr);
    log_.clear();
    // With no area to return to, the unwind must leave both pointers null and not aim at the
    // unused First_obl.
    EXPECT_EQ(Dbfuse("BAD", nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(Cur_obl, nullptr);
    EXPECT_EQ(Cur_db, nullptr);
    EXPECT_NE(Dbfuse("GOOD", nullptr, nullptr, 3276), nullptr);  // the largest buffer that fits
}

TEST_F(Table, MissingFileIsReportedAndUnwound) {
    make_table("PREV", "X", {{"p"}});
    Dbfuse("PREV", nullptr, nullptr, 0);
    T_obl* prev = Cur_obl;
    EXPECT_EQ(Dbfuse("nope.dbf", nullptr, nullptr, 0), nullptr);
    ASSERT_EQ(log_.reports().size(), 1u);
    EXPECT_EQ(log_.reports()[0].text, "Dbfuse - Ошибка открытия файла nope.dbf");
    EXPECT_EQ(log_.reports()[0].code, 2);
    EXPECT_EQ(Cur_obl, prev);
    EXPECT_EQ(First_obl.next, nullptr);
}

TEST_F(Table, EveryAllocationFailureUnwinds) {
    make_table("T", "A,,C,5;B,,N,4", {{"abc", "12"}});
    make_table("PREV", "X", {{"p"}});
    Dbfuse("PREV", nullptr, nullptr, 0);
    T_obl* prev = Cur_obl;
    bool tags[3] = {false, false, false};
    // Round n refuses the n-th allocation of the open. The rounds end when the failure count does
    // not grow, which means that the open needed fewer than n allocations; 100 bounds a loop that
    // would not end.
    for (long n = 1; n < 100; ++n) {
        log_.clear();
        long refused = mem_failures();
        mem_fail_at(n);
        char* alias = Dbfuse("T", nullptr, nullptr, 0);
        mem_fail_at(0);
        if (mem_failures() == refused) {
            ASSERT_NE(alias, nullptr);
            break;
        }
        ASSERT_FALSE(log_.empty()) << "allocation " << n;
        if (alias == nullptr) {
            EXPECT_EQ(Cur_obl, prev) << "allocation " << n;
            EXPECT_EQ(First_obl.next, nullptr);
        } else {
            Dbf_close(nullptr);  // a failure the open survived (reported)
        }
        for (const Report& r : log_.reports()) {
            EXPECT_EQ(r.code, 8) << r.text;
            tags[0] = tags[0] || r.text == "Dbfuse-T_obl:";
            tags[1] = tags[1] || r.text == "Dbfuse-DB*:";
            tags[2] = tags[2] || r.text == "Dbfuse-Field:";
        }
    }
    // The loop would also pass if one of these blocks were not allocated at all, so this asks that
    // the three reports were each seen.
    EXPECT_TRUE(tags[0] && tags[1] && tags[2]);
}

TEST_F(Table, IndexListsThatNeedNoIndexEngine) {
    make_table("T", "A,,C,3", {{"abc"}});
    // Counts that differ: the line, and the table is open without indexes.
    testing::internal::CaptureStdout();
    // Two names against three expressions. The mismatch goes to standard output, not to the log,
    // and both lists stay split for the counts below.
    ASSERT_NE(Dbfuse("T", "I1*I2", "A*A*A", 0), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), utf8_from_cp1251("\nНесоответствие списков NTX и VI !"));
    EXPECT_EQ(Cur_obl->ntx_head, nullptr);
    EXPECT_EQ(Recno(), 1);
    EXPECT_EQ(M_COUNT(Ntx_list), 2);
    EXPECT_EQ(M_COUNT(Vi_list), 3);
    // No key list: each index keeps the expression its file holds; a missing file has
    // nothing to be built from, is reported, and its position becomes a placeholder.
    testing::internal::CaptureStdout();
    ASSERT_NE(Dbfuse("T", "I1", nullptr, 0), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_EQ(log_.reports().size(), 1u);
    EXPECT_EQ(log_.reports()[0].text, "Ntxuse - Ошибка открытия файла I1.ntx");
    ASSERT_NE(Cur_obl->ntx_head, nullptr);
    EXPECT_STREQ(Cur_obl->ntx_head->name, "Fikt_area");
    log_.clear();
    // Empty lists of equal count open nothing and say nothing.
    testing::internal::CaptureStdout();
    ASSERT_NE(Dbfuse("T", "", "", 0), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(Cur_obl->ntx_head, nullptr);
    EXPECT_TRUE(log_.empty()) << log_.summary();
}

TEST_F(Table, TopAndSkipInRecordOrder) {
    std::vector<std::vector<std::string>> rows;
    for (int i = 1; i <= 6; ++i) rows.push_back({std::to_string(i)});
    make_table("T", "A,,C,2", rows, {2, 3});
    Dbfuse("T", nullptr, nullptr, 0);
    EXPECT_EQ(Recno(), 1);
    // The records in view are 1, 4, 5 and 6, so three steps from 1 end at 6.
    Ntxskip(3);
    EXPECT_EQ(Recno(), 6);
    EXPECT_FALSE(Eof());
    Ntxskip(1);
    EXPECT_TRUE(Eof());
    EXPECT_EQ(Recno(), 6);
    EXPECT_STREQ(Getfld("A", 0), "6 ");
    Ntxskip(1);  // nothing changes at the end
    EXPECT_EQ(Recno(), 6);
    // At the end the position is still record 6, so the steps back count from there: 5, then 4.
    Ntxskip(-2);
    EXPECT_EQ(Recno(), 4);
    EXPECT_FALSE(Eof());
    Ntxskip(-1);  // 3 and 2 are deleted
    EXPECT_EQ(Recno(), 1);
    Ntxskip(-1);
    EXPECT_TRUE(Bof());
    EXPECT_EQ(Recno(), 1);
    Ntxskip(-1);
    EXPECT_EQ(Recno(), 1);
    // A skip of 0 stays on the record but clears the flag.
    Ntxskip(0);
    EXPECT_FALSE(Bof());
    EXPECT_EQ(Recno(), 1);
    Ntxskip(2);  // the 2nd visible record after 1
    EXPECT_EQ(Recno(), 5);
    // Record 6 is still ahead, yet the move does not stop there: a count that cannot be met leaves
    // the position at 5 and sets Eof.
    Ntxskip(5);  // fewer than 5 left: back where it started
    EXPECT_TRUE(Eof());
    EXPECT_EQ(Recno(), 5);
}

TEST_F(Table, TopOnEmptyAndAllDeletedTables) {
    Dbf_creat("E", "A,,C,2");
    Dbfuse("E", nullptr, nullptr, 0);
    // Old text in the buffer, which must be blank after Ntxtop as there is no record to fill it.
    Putfld("A", 0, "x");
    EXPECT_EQ(Ntxtop(), 0);
    EXPECT_TRUE(Eof() && Bof());
    EXPECT_STREQ(Getfld("A", 0), "  ");
    make_table("D", "A,,C,2", {{"1"}, {"2"}, {"3"}}, {1, 2, 3});
    Dbfuse("D", nullptr, nullptr, 0);
    // 1 although no record is in view: the result 0 above is for a table without records. Eof
    // without Bof tells the two apart as well.
    EXPECT_EQ(Ntxtop(), 1);
    EXPECT_TRUE(Eof());
    EXPECT_FALSE(Bof());
    EXPECT_EQ(walk(), std::vector<int>{});
    make_table("F", "A,,C,2", {{"1"}, {"2"}, {"3"}}, {1});
    Dbfuse("F", nullptr, nullptr, 0);
    // Opening the table is enough to get here; record 1 is deleted.
    EXPECT_EQ(Recno(), 2);  // the first visible record
}

}  // namespace
