// The record buffer: field access, append, read, record-order positioning, and the reports
// of each.

#include <cstring>

#include "dbf_fixture.h"
#include "toolkit/platform.h"
#include "trevik.h"

namespace {

using Record = DbfTest;

// The bytes of record n of the table file as they are now.
std::string record_bytes(const std::string& file, int n) {
    // The header holds its own length at byte 8 and the record length at byte 10. Records count
    // from 1, and a record's first byte is its deletion mark, so the expected strings begin with a
    // space.
    std::string f = read_file(file);
    int hdrlen = file_le16(f, 8), reclen = file_le16(f, 10);
    return f.substr(hdrlen + (size_t)(n - 1) * reclen, reclen);
}

TEST_F(Record, PutfldCutsAndAppendPads) {
    Dbf_creat("T", "A,,C,10;B,,C,5;N,,N,6,2");
    ASSERT_NE(Dbfuse("T", nullptr, nullptr, 0), nullptr);
    Dbfblank();
    // Two characters too many are dropped and the result is still 0. With a name given, the 0
    // beside it is no error.
    EXPECT_EQ(Putfld("A", 0, "ABCDEFGHIJKL"), 0);
    EXPECT_STREQ(Getfld("A", 0), "ABCDEFGHIJ");
    EXPECT_EQ(Putfld("", 2, "AB"), 0);
    EXPECT_STREQ(Getfld("", 2), "AB");  // stored as given, not padded
    EXPECT_EQ(Putfld("n", 0, "  1.50"), 0);
    Dbfappend();
    // 1 mark byte, 10 for A, 5 for B and 6 for N make 22. The blanks after AB come from the
    // append, not from Putfld.
    EXPECT_EQ(record_bytes("T.dbf", 1), " ABCDEFGHIJAB     1.50");
    EXPECT_TRUE(log_.empty()) << log_.summary();
}

// A field's text written into its buffer by the caller goes into the record as Putfld_len's
// would, and the buffer stays the field's from one append to the next.
TEST_F(Record, AFieldsBufferTakesItsTextDirectly) {
    Dbf_creat("T", "A,,C,4;N,,N,5,1");
    ASSERT_NE(Dbfuse("T", nullptr, nullptr, 0), nullptr);
    Dbfblank();
    size_t a_len = 0, n_len = 0;
    char* a = Putfld_buffer(1, &a_len);
    char* n = Putfld_buffer(2, &n_len);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(a_len, 4u);
    EXPECT_EQ(n_len, 5u);
    // Three bytes bring the NUL along: the append takes the text up to it and pads to 4. The five
    // bytes copied later need room for the field's length and a NUL.
    std::memcpy(a, "xy", 3);
    std::memcpy(n, "  2.5", 6);
    Dbfappend();
    std::memcpy(a, "wxyz", 5);
    Dbfappend();
    EXPECT_EQ(record_bytes("T.dbf", 1), " xy    2.5");
    EXPECT_EQ(record_bytes("T.dbf", 2), " wxyz  2.5");
    // Both sides are pointers, so this compares addresses: Getfld hands out the very buffer that
    // Putfld_buffer gave.
    EXPECT_EQ(Getfld("", 1), a);
    // Fields 1 and 2 exist, so these numbers lie just outside. len starts at 9 so that a 0 must
    // come from the call.
    for (int bad : {0, 3}) {
        log_.clear();
        size_t len = 9;
        EXPECT_EQ(Putfld_buffer(bad, &len), nullptr);
        EXPECT_EQ(len, 0u);
        ASSERT_EQ(log_.reports().size(), 1u);
        EXPECT_EQ(log_.reports()[0].text, "Putfld - Нет поля с указанным номером...");
    }
}

TEST_F(Record, AppendWithoutBlankRepeatsTheBuffers) {
    Dbf_creat("T", "A,,C,4");
    Dbfuse("T", nullptr, nullptr, 0);
    Dbfblank();
    Putfld("A", 0, "xy");
    Dbfappend();
    Dbfappend();
    EXPECT_EQ(record_bytes("T.dbf", 2), " xy  ");
}

TEST_F(Record, AppendMakesTheNewRecordCurrentAndCommitsIt) {
    make_table("T", "A,,C,3", {{"one"}, {"two"}});
    Dbfuse("T", nullptr, nullptr, 0);
    // The first skip reaches record 2 and the second runs off the end, so the append has an Eof
    // flag to clear.
    Ntxskip(1);
    Ntxskip(1);
    ASSERT_TRUE(Eof());
    Dbfblank();
    Putfld("A", 0, "new");
    Dbfappend();
    EXPECT_EQ(Reccount(), 3);
    EXPECT_EQ(Recno(), 3);
    EXPECT_FALSE(Eof());
    EXPECT_FALSE(Bof());
    EXPECT_EQ(Cur_db->deleted, 0);
    EXPECT_EQ(Cur_db->changed, 1);
    // In the file already, before any close: the record and one end mark after it.
    std::string f = without_reserved_tail(read_file("T.dbf"));
    // A header of 32 + 32 + 2 = 66 bytes, three records of 1 + 3 bytes and the end mark make 79.
    EXPECT_EQ(f.size(), 32u + 32u + 2u + 3u * 4u + 1u);
    EXPECT_EQ(f.substr(f.size() - 5), std::string(" new\x1A"));
    EXPECT_EQ(file_le32(std::string((char*)Cur_db->hdr, 32), 4), 3);
    Dbfread();
    EXPECT_STREQ(Getfld("A", 0), "new");
}

TEST_F(Record, TwoAreasOnOneFileAppendAfterEachOther) {
    Dbf_creat("T", "A,,C,3");
    Dbfuse("T", nullptr, nullptr, 0);
    T_obl* first = Cur_obl;
    Dbfuse("T", nullptr, nullptr, 0);
    Dbf_select("T");  // the first area
    ASSERT_EQ(Cur_obl, first);
    Putfld("A", 0, "one");
    Dbfappend();
    Dbf_close(nullptr);  // now the second area, which has not seen the first append
    Putfld("A", 0, "two");
    // If this append went by the end its area saw when the table was opened empty, it would write
    // over "one". It has to find the file's present end, which gives record 2.
    Dbfappend();
    EXPECT_EQ(Recno(), 2);
    EXPECT_EQ(record_bytes("T.dbf", 1), " one");
    EXPECT_EQ(record_bytes("T.dbf", 2), " two");
    // 75 bytes: the second record took the place of the first one's end mark, so a single mark
    // remains.
    EXPECT_EQ(read_file("T.dbf").size(), 32u + 32u + 2u + 2u * 4u + 1u);
}

TEST_F(Record, GotoClampsAndSetsTheFlags) {
    make_table("T", "A,,C,2", {{"r1"}, {"r2"}, {"r3"}});
    Dbfuse("T", nullptr, nullptr, 0);
    Dbfgoto(0);
    EXPECT_TRUE(Bof());
    EXPECT_FALSE(Eof());
    EXPECT_EQ(Recno(), 1);
    EXPECT_STREQ(Getfld("A", 0), "r1");
    // The target is 8; the position is held at record 3 and Eof tells that the target lay beyond
    // it. The record is still read, so its fields can be used.
    Dbfgoto(Reccount() + 5);
    EXPECT_TRUE(Eof());
    EXPECT_FALSE(Bof());
    EXPECT_EQ(Recno(), 3);
    EXPECT_STREQ(Getfld("A", 0), "r3");
    Dbfgoto(2);
    EXPECT_FALSE(Eof() || Bof());
    EXPECT_STREQ(Getfld("A", 0), "r2");
}

TEST_F(Record, GotoOnAnEmptyTable) {
    Dbf_creat("T", "A,,C,3");
    Dbfuse("T", nullptr, nullptr, 0);
    // Text left in the buffer must not pass for a record's: with nothing to read, the move has to
    // blank it.
    Putfld("A", 0, "zz");
    Dbfgoto(1);
    EXPECT_TRUE(Eof() && Bof());
    EXPECT_EQ(Recno(), 0);
    EXPECT_STREQ(Getfld("A", 0), "   ");
}

TEST_F(Record, BufferWindowMovesBackwardsByWholeBlocks) {
    std::vector<std::vector<std::string>> rows;
    for (int i = 1; i <= 400; ++i) rows.push_back({std::to_string(i)});
    make_table("T", "A,,C,15", rows);  // record length 16: 129 records a block
    Dbfuse("T", nullptr, nullptr, 0);
    ASSERT_EQ(Cur_db->buf_recs, 129);
    Dbfgoto(300);
    EXPECT_EQ(Cur_db->buf_first, 300);
    // A target before the window becomes its last record, not its first: 299 - 129 + 1 = 171.
    // Walking backwards then finds the next 128 records already in memory.
    Dbfgoto(299);
    EXPECT_EQ(Cur_db->buf_first, 171);
    EXPECT_EQ(Cur_db->buf_bytes, 129 * 16);
    EXPECT_EQ(std::string(Getfld("A", 0)), "299            ");
    Dbfgoto(171);  // inside the window: no read
    EXPECT_EQ(Cur_db->buf_first, 171);
    EXPECT_EQ(std::string(Getfld("A", 0)), "171            ");
    Dbfgoto(400);  // the last block is short
    EXPECT_EQ(Cur_db->buf_first, 400);
    EXPECT_EQ(Cur_db->buf_bytes, 16 + 1);
    EXPECT_EQ(std::string(Getfld("A", 0)), "400            ");
}

TEST_F(Record, GetfldByNumberAndTheFieldGlobals) {
    make_table("T", "NAME,,C,7;SUM,,N,9,3", {{"x", "1.5"}});
    Dbfuse("T", nullptr, nullptr, 0);
    // Number 0 reads the first field, as 1 does. Putfld is stricter and reports 0 as no field.
    EXPECT_STREQ(Getfld("", 0), "x      ");
    EXPECT_EQ(Fld_type, 'C');
    EXPECT_EQ(Fld_len, 7);
    EXPECT_EQ(Fld_dec, 0);
    EXPECT_STREQ(Getfld("sum ", 0), "1.5      ");  // stored as given, padded by the append
    EXPECT_EQ(Fld_type, 'N');
    EXPECT_EQ(Fld_len, 9);
    EXPECT_EQ(Fld_dec, 3);
}

TEST_F(Record, DeletedRecordsReadLikeAnyOther) {
    make_table("T", "A,,C,2", {{"r1"}, {"r2"}}, {2});
    Dbfuse("T", nullptr, nullptr, 0);
    Dbfgoto(2);
    // Going to a record by number does not pass over deleted ones as Ntxskip does; this flag tells
    // them apart.
    EXPECT_EQ(Cur_db->deleted, 1);
    EXPECT_STREQ(Getfld("A", 0), "r2");
    Dbfgoto(1);
    EXPECT_EQ(Cur_db->deleted, 0);
}

TEST_F(Record, FieldLookupReports) {
    make_table("T", "A,,C,2;B,,C,2", {{"r1", "s1"}});
    Dbfuse("T", nullptr, nullptr, 0);
    struct Case {
        int which;  // 0 Getfld, 1 Putfld
        const char* name;
        int n;
        const char* text;
    } cases[] = {
        {0, "ZZ", 0, "Getfld - Нет поля с указанным именем: ZZ"},
        {0, "", 3, "Getfld - Нет поля с указанным номером.."},
        {0, "", -1, "Getfld - Нет поля с указанным номером.."},
        {1, "ZZ", 0, "Putfld - Нет поля с указанным именем ZZ"},
        {1, "", 0, "Putfld - Нет поля с указанным номером..."},
        {1, "", 3, "Putfld - Нет поля с указанным номером..."},
    };
    for (const Case& c : cases) {
        log_.clear();
        if (c.which == 0) {
            EXPECT_STREQ(Getfld(c.name, c.n), "");
        } else {
            EXPECT_EQ(Putfld(c.name, c.n, "zz"), -1);
        }
        ASSERT_EQ(log_.reports().size(), 1u) << c.text;
        EXPECT_EQ(log_.reports()[0].text, c.text);
        // 8 is the code that failed allocations carry, and a wrong name or number must not look
        // like one.
        EXPECT_NE(log_.reports()[0].code, 8);
    }
    EXPECT_STREQ(Getfld("A", 0), "r1");  // nothing was stored
    EXPECT_STREQ(Getfld("B", 0), "s1");
}

TEST_F(Record, ReadAndWriteFailuresAreReported) {
    std::vector<std::vector<std::string>> rows;
    for (int i = 0; i < 300; ++i) rows.push_back({"r"});
    make_table("T", "A,,C,1", rows);
    Dbfuse("T", nullptr, nullptr, 10);  // ten records a block, so a far record needs a read
    // A handle that can neither read nor write stands in for a failing disk.
    int bad = os_open("T.dbf", OS_WRITE);
    ASSERT_GE(bad, 0);
    // The library keeps its descriptor number while the open file behind it is exchanged, so the
    // read below fails in the system and not at a check of the handle.
    ASSERT_EQ(os_duplicate_onto(bad, Dbf_fd), Dbf_fd);
    os_close(bad);
    Dbfgoto(290);  // outside the window: the read fails
    ASSERT_EQ(log_.reports().size(), 1u) << log_.summary();
    EXPECT_EQ(log_.reports()[0].text, "Dbfread - Ошибка чтения файла...");
    EXPECT_EQ(log_.reports()[0].code, 3);

    int ro = os_open("T.dbf", OS_READ);
    ASSERT_EQ(os_duplicate_onto(ro, Dbf_fd), Dbf_fd);
    os_close(ro);
    log_.clear();
    // A failed append must leave the count, the end and the changed mark as they were; otherwise a
    // record that is not in the file would be counted.
    int32_t end = Dbf_end;
    Dbfappend();
    ASSERT_EQ(log_.reports().size(), 1u) << log_.summary();
    EXPECT_EQ(log_.reports()[0].text, "Dbfappend - Ошибка записи в файл...");
    EXPECT_EQ(Reccount(), 300);  // not counted
    EXPECT_EQ(Dbf_end, end);
    EXPECT_EQ(Cur_db->changed, 0);
}

TEST_F(Record, NoTableOpenIsSafe) {
    EXPECT_STREQ(Getfld("A", 1), "");
    EXPECT_EQ(Putfld("A", 1, "x"), -1);
    EXPECT_EQ(Reccount(), 0);
    EXPECT_EQ(Recno(), 0);
    EXPECT_EQ(Dbfgoto(1), -1);
    Dbfblank();
    Dbfappend();
    Dbfread();
    EXPECT_EQ(Dbf_visible(), 0);
    EXPECT_EQ(Dbf_close(nullptr), -1);
    EXPECT_EQ(Ntxtop(), 0);
    Ntxskip(1);
    // With no table open the calls return their empty results and report nothing, unlike a wrong
    // field name in an open table.
    EXPECT_TRUE(log_.empty()) << log_.summary();
}

}  // namespace
