// The index checker: silent on a sound index, and naming the fault on damaged copies.

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "dbf/dbf.h"
#include "ntx/ntx.h"
#include "ntx/page.h"
#include "ntx_fixture.h"

namespace {

// Builds one small table and index, then checks that verify_fault returns an empty string for the
// sound file and a message holding the expected text for each damaged copy. SetUp keeps the good
// file's bytes in good_ and the offsets of the root and its first leaf, which the damage functions
// use to change a copy in memory before it is written out and checked. The last two tests cover
// the table's side: its position and flags survive a check, and a record added later is reported.
class VerifyTest : public NtxTest {
protected:
    void SetUp() override {
        NtxTest::SetUp();
        // 120 records of distinct keys: a root over three leaves (M = 50).
        std::vector<std::vector<std::string>> rows;
        for (int i = 0; i < 120; ++i) {
            char key[16];
            // 37 shares no factor with 120, so the remainders take each value from 0 to 119 once,
            // out of order: records 1, 2 and 5 get N00000, N00037 and N00028.
            std::snprintf(key, sizeof key, "N%05d", (i * 37) % 120);
            rows.push_back({key});
        }
        make_table("T", "NAME,,C,10;", rows);
        use_table("T");
        ASSERT_EQ(0, Reindex("NAME", "GOOD", 100, -1));
        good_ = read_file("GOOD.ntx");
        Ntx_file f("GOOD.ntx");
        root_ = f.root();
        leaf_ = f.page(root_).items[0].child;
        // A zero child would mean the root is itself a leaf; leaf_ would then name the file's
        // header, and the damage below would land there.
        ASSERT_NE(0, leaf_);
    }

public:  // the damage table below reaches in through a pointer
    // The offset counts bytes from the start of the file. The pointer goes into the string's own
    // buffer, so it must not be used after the string grows.
    unsigned char* page(std::string& bytes, int32_t at) { return reinterpret_cast<unsigned char*>(&bytes[static_cast<size_t>(at)]); }
    std::string good_;
    int32_t root_ = 0, leaf_ = 0;
};

TEST_F(VerifyTest, SoundIndexPasses) { EXPECT_EQ("", verify_fault("GOOD.ntx")); }

TEST_F(VerifyTest, DamagedCopiesFailWithTheirFault) {
    // An item is 18 bytes: 8 before the key and 10 of key.
    const int s = 18, m = 50;
    const struct {
        const char* what;
        std::function<void(VerifyTest*, std::string&)> damage;
        const char* fault;
    } cases[] = {
        {"two keys of a leaf swapped",
         [](VerifyTest* t, std::string& b) {
             unsigned char* p = t->page(b, t->leaf_);
             unsigned char tmp[10];
             std::memcpy(tmp, page_item(p, 3) + 8, 10);
             std::memcpy(page_item(p, 3) + 8, page_item(p, 4) + 8, 10);
             std::memcpy(page_item(p, 4) + 8, tmp, 10);
         },
         "the key of record"},  // each entry now holds its neighbour's key
        {"two entries swapped, through their offset entries",
         [](VerifyTest* t, std::string& b) {
             // Each key moves together with its record number here, so those still agree and only
             // the order breaks.
             unsigned char* p = t->page(b, t->leaf_);
             int a = page_slot(p, 0);
             set_page_slot(p, 0, page_slot(p, 1));
             set_page_slot(p, 1, a);
         },
         "out of order"},
        {"count above M",
         [](VerifyTest* t, std::string& b) { set_page_count(t->page(b, t->leaf_), m + 1); }, "holds 51 keys"},
        {"a record missing from a leaf",
         [](VerifyTest* t, std::string& b) {
             unsigned char* p = t->page(b, t->leaf_);
             int count = page_count(p);
             std::memset(page_item(p, count - 1), 0, s);
             set_page_count(p, count - 1);
         },
         "has no entry"},
        {"a key that is not its record's",
         [](VerifyTest* t, std::string& b) {
             Ntx_file f("GOOD.ntx");
             Ntx_page root = f.page(t->root_);
             // The child after the last key is the rightmost leaf. Its last key is the greatest,
             // so Z's there keep the order and only the comparison with the record can fail.
             unsigned char* last_leaf = t->page(b, root.items[static_cast<size_t>(root.count)].child);
             std::memcpy(page_item(last_leaf, page_count(last_leaf) - 1) + 8, "ZZZZZZZZZZ", 10);
         },
         "the key of record"},
        {"an offset entry above the count not naming its own area",
         [](VerifyTest* t, std::string& b) {
             // Slots 49 and 50 trade values, so the page still names each area once and only the
             // rule for unused slots is broken.
             unsigned char* p = t->page(b, t->leaf_);
             int a = page_slot(p, m);
             set_page_slot(p, m, page_slot(p, m - 1));
             set_page_slot(p, m - 1, a);
         },
         "above the count"},
        {"one area named twice",
         [](VerifyTest* t, std::string& b) {
             unsigned char* p = t->page(b, t->leaf_);
             set_page_slot(p, 2, page_slot(p, 1));
         },
         "twice"},
        {"a child pointing back at the root",
         [](VerifyTest* t, std::string& b) { put_le32(page_item(t->page(b, t->root_), 0), t->root_); }, "reached twice"},
        {"a leaf under a leaf", [](VerifyTest* t, std::string& b) { put_le32(page_item(t->page(b, t->leaf_), 0), t->leaf_ + 1024); },
         "no child"},
        {"wrong signature", [](VerifyTest*, std::string& b) { b[0] = 7; }, "signature"},
        {"wrong item size", [](VerifyTest*, std::string& b) { b[12] = 19; }, "item size"},
        {"a key size the expression does not make",
         [](VerifyTest*, std::string& b) {
             // 19 is 8 + 11 and 23 is half of 46, so the fault has to come from comparing the key
             // size with the expression.
             b[14] = 11;  // and the sizes that go with 11
             b[12] = 19;
             b[18] = 46;
             b[20] = 23;
         },
         "makes keys of 10 bytes"},
        {"root outside the file", [](VerifyTest*, std::string& b) { put_le32(reinterpret_cast<unsigned char*>(&b[4]), 1 << 20); },
         "not a page of the file"},
        {"an extra page no one reaches", [](VerifyTest*, std::string& b) { b += std::string(1024, '\0'); }, "not reached"},
    };
    for (const auto& c : cases) {
        // A fresh copy for each case keeps one damage from hiding behind another.
        std::string bytes = good_;
        c.damage(this, bytes);
        write_file("BAD.ntx", bytes);
        std::string fault = verify_fault("BAD.ntx");
        EXPECT_NE(std::string::npos, fault.find(c.fault)) << c.what << ": " << (fault.empty() ? "passed" : fault);
    }
    EXPECT_EQ("", verify_fault("GOOD.ntx")) << "the good copy is untouched";
}

TEST_F(VerifyTest, CheckingMovesNothing) {
    Dbfgoto(17);
    const uint8_t eof = Eof_flag, bof = Bof_flag;
    EXPECT_EQ("", verify_fault("GOOD.ntx"));
    EXPECT_EQ(17, Recno());
    EXPECT_EQ(eof, Eof_flag);
    EXPECT_EQ(bof, Bof_flag);
}

TEST_F(VerifyTest, RecordAddedAfterTheBuildHasNoEntry) {
    Dbfblank();
    Putfld("", 1, "N99999");
    Dbfappend();
    std::string fault = verify_fault("GOOD.ntx");
    EXPECT_NE(std::string::npos, fault.find("record 121 has no entry")) << fault;
}

}  // namespace
