// Damaged indexes: every fault in a header or a page is reported with the routine's read
// or write text, nothing is read or written outside a page, navigation stops at the
// fault, and the index is rebuilt from its table (at once when the open meets the fault,
// at the next open otherwise). (A page write a full disk refuses is in
// damage_posix_test.cpp: the case needs the file-size limit.)

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "damage_fixture.h"
#include "ntx/page.h"
#include "trevik.h"

namespace {

std::string le16(int v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }
std::string le32(int32_t v) { return le16(v & 0xFFFF) + le16((v >> 16) & 0xFFFF); }

TEST_F(Damage, HeaderThatDoesNotFitIsReportedAndRebuiltAtOpen) {
    struct Case {
        long offset;
        std::string bytes;
        const char* what;
    } cases[] = {
        {0, le16(7), "signature"},
        {2, le16(2), "version"},
        {12, le16(99), "item size"},
        {14, le16(0), "key size 0"},
        {14, le16(300), "key size above 194"},
        {18, le16(50), "max items not from the key size"},
        {22, std::string(257, 'A'), "expression without its NUL"},
        {4, le32(1500), "root not on a page boundary"},
        {4, le32(1024 * 999), "root past the end"},
        {4, le32(0), "root at the header"},
    };
    for (const Case& c : cases) {
        write_file("K.ntx", index_);
        patch_file("K.ntx", c.offset, c.bytes);
        log_.clear();
        expect_sound_after_open();
        EXPECT_TRUE(reported("Ntxuse - Ошибка в заголовке...")) << c.what << "\n" << log_.summary();
        Dbf_close(nullptr);
    }
    write_file("K.ntx", index_.substr(0, 100));  // a short header read
    log_.clear();
    expect_sound_after_open();
    EXPECT_TRUE(reported("Ntxuse - Ошибка в заголовке...")) << log_.summary();
}

TEST_F(Damage, LeftmostPathFaultIsReportedAndRebuiltAtOpen) {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(index_.data());
    const long root_item0 = root_ + page_slot(bytes + root_, 0);
    const int32_t below = item_child(bytes + root_item0);  // the leftmost inner page under the root
    const struct {
        long offset;
        std::string bytes;
        const char* what;
    } cases[] = {
        {root_item0, le32(root_), "the root's first child points back at the root: the path would never end"},
        // Item 0 without a child would make the page pass for a leaf, and every subtree
        // under its other items would vanish.
        {root_item0, le32(0), "the root's item 0 lost its child"},
        {below + page_slot(bytes + below, 0), le32(0), "an inner page's item 0 lost its child"},
    };
    for (const auto& c : cases) {
        write_file("K.ntx", index_);
        patch_file("K.ntx", c.offset, c.bytes);
        adopt_table_identity("K.ntx", "T.dbf");  // the rebuild before wrote the table
        log_.clear();
        expect_sound_after_open();
        EXPECT_TRUE(reported("Ntxuse - Ошибка чтения узла...")) << c.what << "\n" << log_.summary();
        Dbf_close(nullptr);
    }
}

// An entry naming a record the table does not have is damage like a bad page: the move
// that meets it reports, stops there, and the index is closed stale and rebuilt.
TEST_F(Damage, RecordNumberOutsideTheTableIsReportedAndRebuiltAtTheNextOpen) {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(index_.data());
    auto leftmost_leaf = [&](int32_t at) {
        while (item_child(bytes + at + page_slot(bytes + at, 0)) != 0) at = item_child(bytes + at + page_slot(bytes + at, 0));
        return at;
    };
    const int32_t first_leaf = leftmost_leaf(root_);
    const int32_t later_leaf = leftmost_leaf(right_);
    const struct {
        long offset;
        int32_t recno;
        const char* text;  // the routine that meets it first
    } cases[] = {
        {first_leaf + page_slot(bytes + first_leaf, 0) + 4, records + 1, "Ntxtop - Ошибка чтения узла..."},
        {later_leaf + page_slot(bytes + later_leaf, 1) + 4, 999, "Ntxskip - Ошибка чтения узла..."},
        {later_leaf + page_slot(bytes + later_leaf, 1) + 4, -5, "Ntxskip - Ошибка чтения узла..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.recno);
        build();
        patch_file("K.ntx", c.offset, le32(c.recno));
        log_.clear();
        ASSERT_NE(Dbfuse("T", "K", "LONG", 0), nullptr);
        std::vector<Visit> seen = walk_forward();
        EXPECT_LT(seen.size(), static_cast<size_t>(records));
        EXPECT_TRUE(reported(c.text)) << log_.summary();
        Dbf_close(nullptr);
        EXPECT_EQ(read_file("K.ntx").substr(279, 6), std::string(6, '\0'));
        log_.clear();
        expect_sound_after_open();
        EXPECT_TRUE(log_.empty()) << log_.summary();
        Dbf_close(nullptr);
    }
}

TEST_F(Damage, PageFaultStopsNavigationAndTheNextOpenRebuilds) {
    const unsigned char* page = reinterpret_cast<const unsigned char*>(index_.data()) + right_;
    long item0 = right_ + page_slot(page, 0);
    struct Case {
        long offset;
        std::string bytes;
        const char* what;
    } cases[] = {
        {right_, le16(99), "count above max items"},
        {right_ + 2, le16(2000), "offset entry outside the page"},
        {right_ + 2, le16(page_slot(page, 1)), "two entries naming one area"},
        {right_ + 2, le16(page_slot(page, 0) + 3), "entry off an area boundary"},
        {item0, le32(1500), "child not on a page boundary"},
        {item0, le32(1024 * 999), "child past the end: a short read"},
        {item0, le32(root_), "child that is an inner page where a leaf belongs"},
    };
    for (const Case& c : cases) {
        build();
        patch_file("K.ntx", c.offset, c.bytes);
        log_.clear();
        ASSERT_NE(Dbfuse("T", "K", "LONG", 0), nullptr);
        EXPECT_TRUE(log_.empty()) << c.what << "\n" << log_.summary();
        std::vector<Visit> seen = walk_forward();  // ends at the fault
        EXPECT_LT(seen.size(), static_cast<size_t>(records)) << c.what;
        EXPECT_TRUE(reported("Ntxskip - Ошибка чтения узла...")) << c.what << "\n" << log_.summary();
        EXPECT_EQ(Ntxfind(through_first_.c_str(), 0), 0) << c.what;
        EXPECT_TRUE(reported("Ntxfind - Ошибка чтения узла...")) << c.what;
        extra_key_ = through_first_;
        append_row({extra_key_});  // belongs in the damaged part
        EXPECT_TRUE(reported("key_find - Ошибка чтения узла...")) << c.what;
        Dbf_close(nullptr);
        EXPECT_EQ(read_file("K.ntx").substr(279, 6), std::string(6, '\0')) << c.what;
        log_.clear();
        expect_sound_after_open(1);
        EXPECT_TRUE(log_.empty()) << c.what << "\n" << log_.summary();
        Dbf_close(nullptr);
    }
}

TEST_F(Damage, PageSharedByTwoParentsStopsTheWalkBeforeItRepeats) {
    const unsigned char* root = reinterpret_cast<const unsigned char*>(index_.data()) + root_;
    write_file("K.ntx", index_);
    patch_file("K.ntx", root_ + page_slot(root, 1), le32(item_child(page_item(root, 0))));
    ASSERT_NE(Dbfuse("T", "K", "LONG", 0), nullptr);
    std::vector<Visit> seen = walk_forward();
    EXPECT_TRUE(reported("Ntxskip - Ошибка чтения узла...")) << log_.summary();
    for (size_t i = 1; i < seen.size(); ++i) EXPECT_LT(seen[i - 1].recno, seen[i].recno);  // no record twice
    Dbf_close(nullptr);
    log_.clear();
    expect_sound_after_open();
    EXPECT_TRUE(log_.empty()) << log_.summary();
}

using DamageAlloc = IndexTest;

TEST_F(DamageAlloc, NoRoomForTheNewRootsPathNodeLeavesTheIndexAsItWas) {
    make_table("T", "LONG,,C,194;", {{"D"}, {"B"}, {"E"}, {"A"}});
    ASSERT_NE(Dbfuse("T", "K", "LONG", 0), nullptr);  // one full leaf root: the next key grows a root
    std::string before = read_file("K.ntx");
    mem_fail_at(1);  // the first allocation of the append is the node for the new level
    append_row({"C"});
    mem_fail_at(0);
    ASSERT_EQ(log_.reports().size(), 1u) << log_.summary();
    EXPECT_EQ(log_.reports()[0].text, "Ikey_add-Uzel:");
    EXPECT_EQ(log_.reports()[0].code, 8);
    EXPECT_EQ(read_file("K.ntx"), before) << "nothing was written";
    Dbf_close(nullptr);
    log_.clear();
    ASSERT_NE(Dbfuse("T", "K", "LONG", 0), nullptr);
    std::vector<int32_t> seen;
    for (const Visit& v : walk_forward()) seen.push_back(v.recno);
    EXPECT_EQ(seen, (std::vector<int32_t>{4, 2, 5, 1, 3}));
    EXPECT_EQ(verify_fault("K.ntx"), "");
    EXPECT_TRUE(log_.empty()) << log_.summary();
}

}  // namespace
