// Where an append goes and what a failed one leaves: records are appended after the last
// whole record whatever ends the file, a file whose size does not fit its header is read
// but takes no record, and a write that fails leaves the file byte for byte as it was.

#include <cerrno>
#include <cstring>

#include "dbf_fixture.h"
#include "trevik.h"

namespace {

using AppendEnd = DbfTest;

// Two records of 6 bytes (mark, NAME 3, CODE 2) after a 98-byte header; the file ends in
// the end mark at byte 110.
const int kHeader = 32 + 2 * 32 + 2;
const int kRecord = 6;

std::string two_records(void) {
    make_table("T", "NAME,,C,3;CODE,,C,2", {{"Ann", "a1"}, {"Bob", "b2"}});
    return read_file("T.dbf");
}

int append(const char* name, const char* code) {
    Dbfblank();
    Putfld("NAME", 0, name);
    Putfld("CODE", 0, code);
    return Dbfappend();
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
        std::string f = read_file("T.dbf");
        EXPECT_EQ(f.substr(kHeader), std::string(" Anna1 Bobb2 Cy c3\x1A"));
        Dbf_close(nullptr);
        EXPECT_EQ(file_le32(read_file("T.dbf"), 4), 3);
        EXPECT_TRUE(log_.empty()) << log_.summary();
    }
}

TEST_F(AppendEnd, AFileWhoseSizeDoesNotFitItsHeaderIsReadButTakesNoRecord) {
    const std::string made = two_records();
    std::string overcounted = made;
    overcounted[4] = 5;
    struct Case {
        const char* what;
        std::string file;
        int records;  // counted as the engine always counted: (size - header - 1) / length
    } cases[] = {
        {"cut inside its last record", made.substr(0, made.size() - 3), 1},
        {"with bytes after the end mark", made + "xx", 2},
        {"whose header counts more records than it holds", overcounted, 2},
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

}  // namespace
