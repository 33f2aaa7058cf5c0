// The model test: random appends into a table with three open indexes of different key
// sizes (10, 18 and 194 bytes; the last has 4 keys per page, so splits reach a new root
// again and again), with many equal keys and deleted records, closing and reopening at
// random. After every batch each index is walked both ways, sought for present, absent,
// prefix and empty keys, and checked by the index checker, against a sorted model.

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <random>
#include <filesystem>
#include <string>
#include <vector>

#include "index_fixture.h"
#include "ntx/page.h"
#include "trevik.h"

namespace {

struct Row {
    std::string name;  // C 10
    std::string amt;   // N 8,2 as stored
    std::string text;  // C 194
    bool deleted;
};

const char* const index_files[] = {"A.ntx", "B.ntx", "C.ntx"};
const char* const ntx_list = "A*B*C";
const char* const vi_list = "NAME*AMT+NAME*LONG";

std::string pad(std::string s, size_t n) {
    s.resize(n, ' ');
    return s;
}

// The key an index holds for a row, formed here from the row's values directly.
std::string model_key(const Row& r, int index) {
    switch (index) {
    case 0: return pad(r.name, 10);
    case 1: {
        // A non-negative number right-aligned with blanks sorts as the same digits with
        // zeros in front.
        std::string a = r.amt;
        for (char& c : a)
            if (c == ' ') c = '0';
        return a + pad(r.name, 10);
    }
    default: return pad(r.text, 194);
    }
}

struct Entry {
    std::string key;
    int32_t recno;
    bool operator<(const Entry& o) const {
        // Keys compare as unsigned bytes, then record numbers.
        int c = std::memcmp(key.data(), o.key.data(), key.size());
        return c != 0 ? c < 0 : recno < o.recno;
    }
};

std::vector<Entry> sorted_entries(const std::vector<Row>& rows, int index) {
    std::vector<Entry> all;
    for (size_t i = 0; i < rows.size(); ++i) all.push_back({model_key(rows[i], index), static_cast<int32_t>(i + 1)});
    std::sort(all.begin(), all.end());
    return all;
}

Ntobl* index_entry(int index) {
    Ntobl* e = Cur_obl->ntx_head;
    for (int i = 0; i < index; ++i) e = e->next;
    return e;
}

off_t file_size(const char* path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    return ec ? -1 : static_cast<off_t>(size);
}

class Model : public IndexTest {
protected:
    std::mt19937 rng{20261222};
    std::vector<Row> rows;

    int pick(int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }

    Row random_row() {
        // Few distinct values, so that equal keys are the rule; CP866 letters (bytes
        // above 0x7F) sort after ASCII.
        static const char* const names[] = {"ANNA", "BORIS", "\xA8\xA2\xA0\xAD", "ZOYA", "ANNA B", "\x8F\xA5\xE2\xE0", "OLEG", "A"};
        Row r;
        r.name = names[pick(8)];
        char amt[16];
        std::snprintf(amt, sizeof amt, "%8.2f", pick(40) * 12.5);
        r.amt = amt;
        r.text = std::string(1, static_cast<char>('K' + pick(5))) + std::to_string(pick(3));
        r.deleted = pick(7) == 0;
        return r;
    }

    void open_table() {
        ASSERT_NE(Dbfuse("T", ntx_list, vi_list, 0), nullptr);
        ASSERT_NE(Cur_obl->ntx_head, nullptr);
    }

    void check_index(int index) {
        ASSERT_EQ(Dbf_set_order(index + 1), 0);
        std::vector<Entry> all = sorted_entries(rows, index);
        std::vector<Visit> expected;
        for (const Entry& en : all)
            if (!rows[en.recno - 1].deleted) expected.push_back({en.key, en.recno});

        EXPECT_EQ(walk_forward(), expected) << "forward, index " << index << ", " << rows.size() << " rows";
        std::vector<Visit> back = walk_backward();
        std::reverse(back.begin(), back.end());
        EXPECT_EQ(back, expected) << "backward, index " << index;

        // Present key: the first of its equals in index order, deleted ones included.
        const Entry& present = all[static_cast<size_t>(pick(static_cast<int>(all.size())))];
        auto first = std::lower_bound(all.begin(), all.end(), Entry{present.key, INT32_MIN});
        EXPECT_EQ(Ntxfind(present.key.c_str(), 0), 1);
        EXPECT_EQ(position_recno(), first->recno) << "seek present, index " << index;
        // With the flag, hidden records are stepped over; found only if the key still matches.
        auto visible = first;
        while (visible != all.end() && rows[visible->recno - 1].deleted) ++visible;
        int found = Ntxfind(present.key.c_str(), 1);
        bool same_key = visible != all.end() && visible->key == present.key;
        EXPECT_EQ(found, same_key ? 1 : 0) << "seek present with flag, index " << index;
        if (same_key) {
            EXPECT_EQ(Recno(), visible->recno);
        }

        // Prefix: the first entry that starts with it.
        std::string prefix = present.key.substr(0, 2);
        auto pfirst = std::lower_bound(all.begin(), all.end(), Entry{pad(prefix, present.key.size()), INT32_MIN});
        while (pfirst->key.compare(0, prefix.size(), prefix) != 0) ++pfirst;
        EXPECT_EQ(Ntxfind(prefix.c_str(), 0), 1);
        EXPECT_EQ(position_recno(), pfirst->recno) << "seek prefix, index " << index;

        // Absent key: not found, on its neighbour after it in the leaf, or on the leaf's
        // last key when every key of that leaf is smaller.
        std::string absent = present.key.substr(0, 1) + "~";
        auto after = std::lower_bound(all.begin(), all.end(), Entry{pad(absent, present.key.size()), INT32_MIN});
        EXPECT_EQ(Ntxfind(absent.c_str(), 0), 0);
        EXPECT_FALSE(Eof());
        int32_t at = position_recno();
        bool on_after = after != all.end() && at == after->recno;
        bool on_before = after != all.begin() && at == (after - 1)->recno;
        EXPECT_TRUE(on_after || on_before) << "seek absent landed on " << at << ", index " << index;

        // Empty key: the first entry of the index, found.
        EXPECT_EQ(Ntxfind("", 0), 1);
        EXPECT_EQ(position_recno(), all.front().recno);

        EXPECT_EQ(verify_fault(index_files[index]), "") << "index " << index;
    }
};

TEST_F(Model, RandomAppendsKeepEveryIndexEqualToTheSortedModel) {
    Dbf_creat("T", "NAME,,C,10;AMT,,N,8,2;LONG,,C,194;");
    open_table();
    int roots_seen = 0;
    int32_t last_root = 0;
    for (int batch = 0; batch < 14 && !HasFailure(); ++batch) {
        int n = 50 + pick(300);
        for (int i = 0; i < n; ++i) {
            Row r = random_row();
            append_row({r.name, r.amt, r.text});
            if (r.deleted) mark_deleted(Recno());
            rows.push_back(r);
            int32_t root = hdr_root(index_entry(2)->hdr);
            if (root != last_root) ++roots_seen, last_root = root;
        }
        for (int index = 0; index < 3; ++index) check_index(index);
        ASSERT_TRUE(log_.empty()) << log_.summary();
        if (pick(2) == 0) {
            off_t sizes[3];
            for (int i = 0; i < 3; ++i) sizes[i] = file_size(index_files[i]);
            Dbf_close(nullptr);
            open_table();
            // The stamps matched: nothing was rebuilt (a rebuild writes a packed file).
            for (int i = 0; i < 3; ++i) EXPECT_EQ(file_size(index_files[i]), sizes[i]) << index_files[i];
            last_root = hdr_root(index_entry(2)->hdr);
        }
    }
    EXPECT_GT(roots_seen, 4);  // the 194-byte index grew new roots several times
    EXPECT_GT(rows.size(), 2000u);
    EXPECT_TRUE(log_.empty()) << log_.summary();
}

}  // namespace
