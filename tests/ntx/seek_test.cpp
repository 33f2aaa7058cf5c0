// Seeking: by key, on one exact entry, and going to a record of an indexed table.

#include <string>

#include "ntx/page.h"
#include "index_fixture.h"
#include "trevik.h"

namespace {

// Ten records with a 194-byte key (4 keys per page). The build puts records 4 and 8 in
// the root and 1-3, 5-7, 9-10 in three leaves, so one of the X keys stands in the root.
class Seek : public IndexTest {
protected:
    void open(const std::vector<int>& deleted = {}) {
        std::vector<std::vector<std::string>> rows;
        for (const char* k : {"A", "B", "C", "X", "X", "X", "Y", "Y", "Z", "Z"}) rows.push_back({k});
        make_table("T", "LONG,,C,194;", rows, deleted);
        ASSERT_NE(Dbfuse("T", "K", "LONG", 0), nullptr);
        ASSERT_EQ(file_le32(read_file("K.ntx"), 4), 4096);  // the planned shape
    }
};

TEST_F(Seek, FindLandsWhereTheKeySays) {
    open();
    struct Case {
        std::string key;
        int found;
        int32_t recno;
        bool inner;
        const char* why;
    } cases[] = {
        {"X", 1, 4, true, "first of equal keys, stored in the root"},
        {"Y", 1, 7, false, "first of equal keys, in a leaf before the root's"},
        {"", 1, 1, false, "empty key: the first key, found"},
        {"ZZ", 0, 10, false, "above every key: the last key"},
        {std::string(194, ' ').replace(0, 1, "B") + "QQQ", 1, 2, false, "only key-size bytes compare"},
        {"D", 0, 3, false, "absent, every key of its leaf smaller: the leaf's last"},
        {"Xa", 0, 7, false, "absent: the next key in its leaf"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Ntxfind(c.key.c_str(), 0), c.found) << c.why;
        EXPECT_EQ(position_recno(), c.recno) << c.why;
        EXPECT_EQ(Cur_obl->ntx_cur->node->child != nullptr, c.inner) << c.why;
        EXPECT_FALSE(Eof()) << c.why;
    }
    EXPECT_TRUE(log_.empty()) << log_.summary();
}

TEST_F(Seek, FindWithTheFlagStepsOverHiddenRecords) {
    open({4, 7, 8});
    EXPECT_EQ(Ntxfind("X", 1), 1);  // 4 is deleted; 5 still starts with X
    EXPECT_EQ(Recno(), 5);
    EXPECT_EQ(Ntxfind("Y", 1), 0);  // both Y deleted: on to Z, which does not match
    EXPECT_EQ(Recno(), 9);
    EXPECT_EQ(Ntx_found, 0);
    EXPECT_EQ(Ntxfind("A", 1), 1);
    EXPECT_EQ(Recno(), 1);
}

TEST_F(Seek, GotoClampsToTheTableAndPositionsTheIndex) {
    open();
    Ntxgoto(0);
    EXPECT_EQ(Recno(), 1);
    EXPECT_TRUE(Bof());
    EXPECT_FALSE(Eof());
    EXPECT_EQ(position_recno(), 1);
    Ntxgoto(99);
    EXPECT_EQ(Recno(), 10);
    EXPECT_TRUE(Eof());
    EXPECT_EQ(position_recno(), 10);
    Ntxgoto(6);
    EXPECT_EQ(position_recno(), 6);
    Ntxskip(1);  // and the index moves on from there
    EXPECT_EQ(Recno(), 7);
}

TEST_F(Seek, GorecForAnEntryNotInTheIndexStopsAtALeaf) {
    open();
    Ntxgoto(5);
    std::string key = std::string(194, ' ').replace(0, 1, "X");
    Ntxgorec(key.c_str(), 99);
    EXPECT_EQ(Recno(), 5);  // no record read
    EXPECT_EQ(Cur_obl->ntx_cur->node->child, nullptr);
    EXPECT_EQ(position_recno(), 7);  // the key after where (X, 99) would stand, in that leaf
    Ntxgorec(key.c_str(), 6);
    EXPECT_EQ(position_recno(), 6);
    EXPECT_TRUE(log_.empty()) << log_.summary();
}

}  // namespace
