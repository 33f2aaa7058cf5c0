// Key insertion: the item's place, leaf splits, parent updates and a new root, as the
// file holds them.

#include <string>
#include <vector>

#include "ntx/page.h"
#include "index_fixture.h"
#include "trevik.h"

namespace {

using Insert = IndexTest;

// First key letter of each item of the page at offset, in offset-table order, and the
// children when the page is inner.
struct Page {
    std::string keys;
    std::vector<int32_t> children;
};

Page page_at(const std::string& file, long offset) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(file.data()) + offset;
    Page page;
    int count = page_count(p);
    for (int k = 0; k <= count; ++k) {
        const unsigned char* item = page_item(p, k);
        if (k < count) page.keys += static_cast<char>(item_key(item)[0]);
        if (item_child(item) != 0) page.children.push_back(item_child(item));
    }
    return page;
}

void append_key(const char* key) { append_row({key}); }

TEST_F(Insert, FirstKeyIntoAnEmptyIndex) {
    make_table("T", "LONG,,C,194;", {});
    ASSERT_NE(Dbfuse("T", "K", "LONG", 0), nullptr);
    EXPECT_EQ(read_file("K.ntx").size(), 2048u);
    append_key("Q");
    std::string f = read_file("K.ntx");
    EXPECT_EQ(file_le16(f, 1024), 1);
    EXPECT_EQ(page_at(f, 1024).keys, "Q");
    EXPECT_EQ(position_recno(), 1);
}

TEST_F(Insert, SplitsKeepTheUpperHalfInPlaceAndGrowANewRoot) {
    make_table("T", "LONG,,C,194;", {});
    ASSERT_NE(Dbfuse("T", "K", "LONG", 0), nullptr);
    for (const char* k : {"D", "B", "E", "A"}) append_key(k);
    std::string f = read_file("K.ntx");
    EXPECT_EQ(page_at(f, 1024).keys, "ABDE");  // a full leaf root, offset table not the identity

    append_key("C");  // the fifth key: the root splits
    f = read_file("K.ntx");
    EXPECT_EQ(file_le32(f, 4), 3072) << "the header names the new root on disk at once";
    EXPECT_EQ(page_at(f, 3072).keys, "C");
    EXPECT_EQ(page_at(f, 3072).children, (std::vector<int32_t>{2048, 1024}));
    EXPECT_EQ(page_at(f, 1024).keys, "DE");  // the two largest stay at the old place
    EXPECT_EQ(page_at(f, 2048).keys, "AB");  // the two smallest go to the end of the file
    EXPECT_EQ(position_recno(), 5);          // on the new key after the split

    append_key("F");
    append_key("G");
    std::string before = read_file("K.ntx").substr(0, 288);
    append_key("H");  // a leaf below a root with room splits; the root takes F
    f = read_file("K.ntx");
    EXPECT_EQ(f.substr(0, 288), before) << "no new root: the header is unchanged on disk";
    EXPECT_EQ(page_at(f, 3072).keys, "CF");
    EXPECT_EQ(page_at(f, 3072).children, (std::vector<int32_t>{2048, 4096, 1024}));
    EXPECT_EQ(page_at(f, 1024).keys, "GH");
    EXPECT_EQ(page_at(f, 4096).keys, "DE");
    EXPECT_EQ(f.size(), 5u * 1024);

    append_key("DA");  // no split: the position is the new key, and its neighbours follow
    EXPECT_EQ(position_recno(), 9);
    Ntxskip(1);
    EXPECT_EQ(Recno(), 3);  // E
    Ntxskip(-1);
    Ntxskip(-1);
    EXPECT_EQ(Recno(), 1);  // D
    EXPECT_EQ(verify_fault("K.ntx"), "");
    EXPECT_TRUE(log_.empty()) << log_.summary();
}

}  // namespace
