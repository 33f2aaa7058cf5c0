// The read buffer's size for the index engine: a scan reads the table through a buffer of
// its own and puts the table's buffer back with the records it held.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "dbf_fixture.h"
#include "trevik.h"

namespace {

TEST_F(DbfTest, AScanReadsThroughItsOwnBufferAndPutsTheTablesBack) {
    std::vector<std::vector<std::string>> rows;
    for (int i = 1; i <= 500; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "N%d", i);
        rows.push_back({name});
    }
    make_table("T", "NAME,,C,10;", rows);
    use_table("T");
    Dbf_read_singly();
    Dbfgoto(7);
    const char* table_buf = Cur_db->buf;
    const int32_t first = Cur_db->buf_first, bytes = Cur_db->buf_bytes;
    ASSERT_EQ(1, Cur_db->buf_recs);

    Dbf_scan_saved saved;
    Dbf_scan_begin(&saved);
    ASSERT_NE(nullptr, saved.own);
    EXPECT_GT(Cur_db->buf_recs, 500);
    for (int n = 1; n <= 500; ++n) {
        Dbfgoto(n);
        ASSERT_EQ(rows[static_cast<size_t>(n - 1)][0], RTRIM(Getfld("NAME", 0))) << n;
    }
    Dbf_scan_end(&saved);
    Dbf_scan_end(&saved);  // nothing aside any more: no second restore

    EXPECT_EQ(table_buf, Cur_db->buf);
    EXPECT_EQ(1, Cur_db->buf_recs);
    EXPECT_EQ(first, Cur_db->buf_first);
    EXPECT_EQ(bytes, Cur_db->buf_bytes);
    Dbfgoto(7);
    EXPECT_STREQ("N7", RTRIM(Getfld("NAME", 0)));
    Dbfgoto(300);
    EXPECT_STREQ("N300", RTRIM(Getfld("NAME", 0)));
}

}  // namespace
