// Navigation in index order: top and skip, at the ends, with hidden records and a scope.

#include <cstdio>
#include <string>
#include <vector>

#include "index_fixture.h"
#include "trevik.h"

namespace {

using Navigate = IndexTest;

// Records with the given one-letter keys in a 194-byte key index (4 keys per page; more
// than 4 records make a tree of several levels).
void open_keys(const std::vector<const char*>& keys, const std::vector<int>& deleted = {}) {
    std::vector<std::vector<std::string>> rows;
    for (const char* k : keys) rows.push_back({k});
    make_table("T", "LONG,,C,194;", rows, deleted);
    ASSERT_NE(Dbfuse("T", "K", "LONG", 0), nullptr);
}

std::vector<int32_t> recnos(const std::vector<Visit>& v) {
    std::vector<int32_t> r;
    for (const Visit& x : v) r.push_back(x.recno);
    return r;
}

TEST_F(Navigate, AllRecordsHiddenSetsBothFlags) {
    open_keys({"B", "A", "C", "E", "D", "F"}, {1, 2, 3, 4, 5, 6});
    Ntxtop();
    EXPECT_TRUE(Eof());
    EXPECT_TRUE(Bof());
}

TEST_F(Navigate, SkipAtTheLastVisibleRecordSetsEofAndStays) {
    open_keys({"B", "A", "C", "E", "D", "F", "G"}, {7});  // G, the last key, is hidden
    EXPECT_EQ(recnos(walk_forward()), (std::vector<int32_t>{2, 1, 3, 5, 4, 6}));
    EXPECT_TRUE(Eof());
    EXPECT_EQ(Recno(), 6);
    Ntxskip(1);
    EXPECT_TRUE(Eof());
    EXPECT_EQ(Recno(), 6);
}

TEST_F(Navigate, BackwardAfterTheEndDependsOnTheTreeHeight) {
    // One page: the position stays on the last key, so backward goes to the one before.
    open_keys({"A", "B", "C"});
    Ntxtop();
    Ntxskip(1);
    Ntxskip(1);
    Ntxskip(1);
    EXPECT_TRUE(Eof());
    Ntxskip(-1);
    EXPECT_EQ(Recno(), 2);
    Dbf_close(nullptr);
    std::remove("K.ntx");  // the stamp has a one-second grain: a new table could match it
    // Several levels: the position rests on the root's count slot, and backward comes
    // back to that same last key.
    open_keys({"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"});
    Ntxtop();
    for (int i = 0; i < 10; ++i) Ntxskip(1);
    EXPECT_TRUE(Eof());
    EXPECT_EQ(Recno(), 10);
    Ntxskip(-1);
    EXPECT_FALSE(Eof());
    EXPECT_EQ(Recno(), 10);
    Ntxskip(-1);
    EXPECT_EQ(Recno(), 9);
}

TEST_F(Navigate, BackwardFromTheFirstVisibleKeySetsBofAndStays) {
    open_keys({"C", "A", "B", "E", "D", "F", "G", "H", "I"}, {2});  // A hidden: B is first
    EXPECT_EQ(Ntxtop(), 3);
    Ntxskip(-1);
    EXPECT_TRUE(Bof());
    EXPECT_EQ(Recno(), 3);
    Ntxskip(1);
    EXPECT_FALSE(Bof());
    EXPECT_EQ(Recno(), 1);
}

TEST_F(Navigate, WalksVisitEveryVisibleRecordOnceInKeyOrder) {
    // Equal keys stand in inner pages too; within them record-number order holds.
    std::vector<const char*> keys;
    for (int i = 0; i < 40; ++i) keys.push_back(i % 3 == 0 ? "M" : (i % 3 == 1 ? "A" : "Z"));
    open_keys(keys, {5, 6, 22});
    std::vector<int32_t> expected;
    for (const char* k : {"A", "M", "Z"})
        for (int i = 0; i < 40; ++i)
            if (std::string(keys[i]) == k && i + 1 != 5 && i + 1 != 6 && i + 1 != 22) expected.push_back(i + 1);
    EXPECT_EQ(recnos(walk_forward()), expected);
    std::vector<int32_t> back = recnos(walk_backward());
    EXPECT_EQ(std::vector<int32_t>(back.rbegin(), back.rend()), expected);
}

TEST_F(Navigate, ScopeLimitsTheWalk) {
    open_keys({"AB", "C", "AC", "B", "AB", "D", "BA", "AD", "E"}, {5});
    Dbf_set_scope("A", nullptr);  // keys that start with A
    EXPECT_EQ(recnos(walk_forward()), (std::vector<int32_t>{1, 3, 8}));
    Dbf_set_scope("B", "C");  // keys from B to C
    EXPECT_EQ(recnos(walk_forward()), (std::vector<int32_t>{4, 7, 2}));
    Dbf_set_scope("0", "1");  // below every key
    Ntxtop();
    EXPECT_TRUE(Eof());
    EXPECT_TRUE(Bof());
    Dbf_set_scope("Q", nullptr);  // no key starts with it
    Ntxtop();
    EXPECT_TRUE(Eof());
    Dbf_set_scope(nullptr, nullptr);  // cleared: every visible record again
    EXPECT_EQ(recnos(walk_forward()).size(), 8u);
    EXPECT_TRUE(log_.empty()) << log_.summary();
}

TEST_F(Navigate, AScopeWithABoundLostToMemoryIsNotInstalled) {
    open_keys({"B", "A", "C"});
    Dbf_set_scope("A", nullptr);
    mem_fail_at(2);  // the copy of the upper bound
    Dbf_set_scope("B", "B");
    mem_fail_at(0);
    ASSERT_EQ(log_.reports().size(), 1u);
    EXPECT_EQ(log_.reports()[0].code, 8);
    // Neither the new scope nor a widened one nor the old one: no scope.
    EXPECT_EQ(recnos(walk_forward()), (std::vector<int32_t>{2, 1, 3}));
}

TEST_F(Navigate, TheOrderIsChosenByPositionInTheIndexList) {
    make_table("T", "A,,C,1;B,,C,1;", {{"2", "x"}, {"1", "z"}, {"3", "y"}});
    ASSERT_NE(Dbfuse("T", "KA*KB", "A*B", 0), nullptr);
    struct Case { int n; int result; std::vector<int32_t> walk; } cases[] = {
        {1, 0, {2, 1, 3}},   // by A
        {2, 0, {1, 3, 2}},   // by B
        {3, -1, {1, 3, 2}},  // no third index: B stays current
        {0, -1, {1, 3, 2}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Dbf_set_order(c.n), c.result) << c.n;
        EXPECT_EQ(recnos(walk_forward()), c.walk) << c.n;
    }
    Dbf_close(nullptr);
    EXPECT_EQ(Dbf_set_order(1), -1);  // no table open
    EXPECT_TRUE(log_.empty()) << log_.summary();
}

}  // namespace
