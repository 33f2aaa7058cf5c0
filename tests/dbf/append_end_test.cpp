// Where an append goes and what a failed one leaves: records are appended after the last
// whole record whatever ends the file, a file whose size does not fit its header is read
// but takes no record, a write that fails leaves the file byte for byte as it was, and the
// space reserved after the end mark while appending never costs a record or shows in the
// closed file. (A kill in the middle of an append, a full disk and the order of the copy's
// stores are in append_end_posix_test.cpp: those cases need what only Linux has.)

#include "append_end.h"
#include "dbf/dbf_internal.h"

namespace {

// Both areas of one file have the same alias, so Dbf_select cannot tell them apart.
void make_current(T_obl* node) {
    dbf_save_current();
    dbf_load_current(node);
}

TEST_F(AppendEnd, AppendsFollowTheLastWholeRecord) {
    const std::string made = two_records();
    std::string stale_count = made;
    stale_count[4] = 0;  // the count of a file whose writer was killed before closing it
    struct Case {
        const char* what;
        std::string file;
    } cases[] = {
        {"with its end mark", made},
        {"written without an end mark", made.substr(0, made.size() - 1)},
        {"whose header still counts no record", stale_count},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file("T.dbf", c.file);
        ASSERT_NE(Dbfuse("T", nullptr, nullptr, 0), nullptr);
        EXPECT_EQ(Reccount(), 2);
        Dbfgoto(2);
        EXPECT_STREQ(Getfld("CODE", 0), "b2");
        EXPECT_EQ(append("Cy", "c3"), 0);
        EXPECT_EQ(Reccount(), 3);
        std::string f = without_reserved_tail(read_file("T.dbf"));
        EXPECT_EQ(f.substr(kHeader), std::string(" Anna1 Bobb2 Cy c3\x1A"));
        Dbf_close(nullptr);
        EXPECT_EQ(file_le32(read_file("T.dbf"), 4), 3);
        EXPECT_TRUE(log_.empty()) << log_.summary();
    }
}

TEST_F(AppendEnd, AReservedTailAfterTheEndMarkIsSpaceNotRecords) {
    const std::string made = two_records();
    const std::string zeros(5000, '\0');
    // A last record whose field ends in zero bytes and no end mark: records, not a tail.
    std::string nul_padded = made.substr(0, made.size() - 1);
    nul_padded[nul_padded.size() - 1] = '\0';
    nul_padded[nul_padded.size() - 2] = '\0';
    struct Case {
        const char* what;
        std::string file;
        int records;
        bool fits;
    } cases[] = {
        {"end mark, then zeros", made + zeros, 2, true},
        // Appends a kill cut off while they were copied: the old mark is still in place.
        {"end mark, part of a record, zeros", made + "Cy" + zeros, 2, true},
        {"end mark, a record without its first byte, its end mark, zeros", made + "Cy c3\x1A" + zeros, 2, true},
        // Not a tail: a file that does not fit, read by its header.
        {"end mark, zeros, then a stray byte", made + zeros + "x", 2, false},
        {"no end mark, last record padded with zero bytes", nul_padded, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file("T.dbf", c.file);
        log_.clear();
        // Read only: the records are read, the file is left as it is.
        ASSERT_NE(Dbfuse_read("T", nullptr, nullptr, 0), nullptr);
        EXPECT_EQ(Reccount(), c.records);
        Dbf_close(nullptr);
        EXPECT_EQ(read_file("T.dbf"), c.file);
        // For writing: a tail is cut, so the record goes right after the end mark.
        ASSERT_NE(Dbfuse("T", nullptr, nullptr, 0), nullptr);
        EXPECT_EQ(Reccount(), c.records);
        EXPECT_EQ(append("Cy", "c3"), c.fits ? 0 : -1);
        Dbf_close(nullptr);
        if (c.fits) {
            std::string want = c.file.substr(0, kHeader + 2 * kRecord) + " Cy c3\x1A";
            std::string got = read_file("T.dbf");
            EXPECT_EQ(got.substr(kHeader), want.substr(kHeader));
            EXPECT_EQ(file_le32(got, 4), 3);
        } else {
            EXPECT_EQ(read_file("T.dbf"), c.file);
        }
    }
}

// A second area opened on the file while the first appends to it finds the file ending at
// the first one's end mark, and their appends follow each other in the order they are made.
TEST_F(AppendEnd, ASecondAreaOpenedDuringAppendsTakesTurns) {
    two_records();
    ASSERT_NE(Dbfuse("T", nullptr, nullptr, 0), nullptr);
    T_obl* first = Cur_obl;
    for (int i = 0; i < 300; ++i) ASSERT_EQ(append("One", "o1"), 0);
    ASSERT_NE(Dbfuse("T", nullptr, nullptr, 0), nullptr);
    T_obl* second = Cur_obl;
    EXPECT_EQ(Reccount(), 302);
    std::string expected = read_file("T.dbf").substr(kHeader, 302 * kRecord);
    for (int i = 0; i < 200; ++i) {
        bool use_first = i % 2 == 0;
        make_current(use_first ? first : second);
        ASSERT_EQ(append(use_first ? "Fst" : "Snd", "xx"), 0);
        expected += use_first ? " Fstxx" : " Sndxx";
    }
    make_current(first);
    Dbf_close(nullptr);
    Dbf_close(nullptr);
    std::string closed = read_file("T.dbf");
    EXPECT_EQ(closed.substr(kHeader), expected + "\x1A");
    EXPECT_TRUE(log_.empty()) << log_.summary();
}

TEST_F(AppendEnd, AFileWhoseSizeDoesNotFitItsHeaderIsReadButTakesNoRecord) {
    const std::string made = two_records();
    std::string overcounted = made;
    overcounted[4] = 5;
    struct Case {
        const char* what;
        std::string file;
        int records;  // read by its header: the records it counts, or those it holds when fewer
    } cases[] = {
        {"cut inside its last record", made.substr(0, made.size() - 3), 1},
        {"with bytes after the end mark", made + "xx", 2},
        {"whose header counts more records than it holds", overcounted, 2},
        // The end mark ends the data where the count says: what follows is no record.
        {"with end marks after the end mark, a record's worth", made + std::string(kRecord, '\x1A'), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file("T.dbf", c.file);
        log_.clear();
        ASSERT_NE(Dbfuse("T", nullptr, nullptr, 0), nullptr);
        EXPECT_EQ(Reccount(), c.records);
        Dbfgoto(1);
        EXPECT_STREQ(Getfld("NAME", 0), "Ann");
        EXPECT_EQ(append("Cy", "c3"), -1);
        ASSERT_EQ(log_.reports().size(), 1u) << log_.summary();
        EXPECT_EQ(log_.reports()[0].text, "Dbfappend - Размер файла не соответствует заголовку: T.dbf");
        EXPECT_EQ(Reccount(), c.records);
        Dbf_close(nullptr);
        EXPECT_EQ(read_file("T.dbf"), c.file);
    }
}

}  // namespace
