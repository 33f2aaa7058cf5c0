// The table and index the damage tests start from, and what they check once the index has
// been rebuilt: shared by the cases of every system (damage_test.cpp) and the one only Linux
// can make (damage_posix_test.cpp).
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "index_fixture.h"
#include "ntx/page.h"
#include "trevik.h"

inline const int records = 40;  // with a 194-byte key: three levels

// Forty records under a three-level index, and what a damage test checks after it.
class Damage : public IndexTest {
protected:
    void SetUp() override {
        IndexTest::SetUp();
        build();
    }

    // A table of forty records and its index, closed; index_ holds the index file.
    void build() {
        std::remove("T.dbf");
        std::remove("K.ntx");
        std::vector<std::vector<std::string>> rows;
        for (int i = 0; i < records; ++i) {
            char key[16];
            std::snprintf(key, sizeof key, "%02d", i);
            rows.push_back({key});
        }
        make_table("T", "LONG,,C,194;", rows);
        ASSERT_NE(Dbfuse("T", "K", "LONG", 0), nullptr);
        Dbf_close(nullptr);
        index_ = read_file("K.ntx");
        root_ = file_le32(index_, 4);
        // The root's rightmost child: an inner page off the leftmost path. Keys just
        // above the root's last key pass through its first item.
        const unsigned char* root = reinterpret_cast<const unsigned char*>(index_.data()) + root_;
        int count = page_count(root);
        right_ = item_child(page_item(root, count));
        through_first_ = std::string(reinterpret_cast<const char*>(item_key(page_item(root, count - 1))), 2) + "A";
    }

    // Opens the table and its index; the index, whatever happened, must then hold every
    // record in order and pass the checker.
    void expect_sound_after_open(int extra = 0) {
        ASSERT_NE(Dbfuse("T", "K", "LONG", 0), nullptr);
        std::vector<int32_t> seen;
        for (const Visit& v : walk_forward()) seen.push_back(v.recno);
        // Records past the forty all carry extra_key.
        std::vector<std::pair<std::string, int32_t>> order;
        for (int i = 1; i <= records + extra; ++i) {
            char key[16];
            std::snprintf(key, sizeof key, "%02d", (i - 1) % 100);
            order.push_back({i <= records ? std::string(key) : extra_key_, i});
        }
        std::sort(order.begin(), order.end());
        std::vector<int32_t> expected;
        for (const auto& o : order) expected.push_back(o.second);
        EXPECT_EQ(seen, expected);
        EXPECT_EQ(verify_fault("K.ntx"), "");
    }

    bool reported(const std::string& text) const {
        for (const Report& r : log_.reports())
            if (r.text == text) return true;
        return false;
    }

    std::string index_;
    int32_t root_ = 0;
    int32_t right_ = 0;
    std::string through_first_;
    std::string extra_key_ = "50";
};

