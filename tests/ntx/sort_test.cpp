// The external sort: its two modes, the edge cases of both buffer budgets, its failures,
// and the one-pass merge against a direct transcription of the item-by-item merge.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ntx/ntx.h"
#include "ntx/page.h"
#include "ntx_fixture.h"
#include "support/test_support.h"
#include "toolkit/platform.h"
#include "toolkit/toolkit.h"

namespace {

const long classic_budget = 10240;

std::string make_item(const std::string& key, int32_t recno) {
    std::string item = key;
    unsigned char r[4];
    put_le32(r, recno);
    item.append(reinterpret_cast<const char*>(r), 4);
    return item;
}

int32_t item_recno_of(const std::string& item, int keylen) {
    return get_le32(reinterpret_cast<const unsigned char*>(item.data()) + keylen);
}

// Item order: key bytes unsigned, then record number.
bool item_less(const std::string& a, const std::string& b, int keylen) {
    int c = std::memcmp(a.data(), b.data(), static_cast<size_t>(keylen));
    if (c != 0) return c < 0;
    return item_recno_of(a, keylen) < item_recno_of(b, keylen);
}

using SortTest = NtxTest;

// Adds the keys (record numbers from 1), finishes as the build does, and reads back.
std::vector<std::string> sort_all(const std::vector<std::string>& keys, int keylen, Sort_ctl** out_ctl = nullptr,
                                  bool* file_seen = nullptr) {
    Sort_ctl* ctl = nullptr;
    EXPECT_EQ(0, Sort_init(&ctl, static_cast<int>(keys.size()), keylen));
    for (size_t i = 0; i < keys.size(); ++i) Sort_add(ctl, keys[i].data(), static_cast<int32_t>(i + 1));
    --ctl->cur;
    if (ctl->cur >= 0) sort_flush(ctl);
    if (file_seen != nullptr) *file_seen = ctl->path[0] != '\0' && exists(ctl->path);
    Sort_rewind(ctl);
    std::vector<std::string> out;
    const int s = keylen + 4;
    for (;;) {
        Sort_next(ctl);
        if (ctl->at_end) break;
        out.emplace_back(reinterpret_cast<const char*>(ctl->item), static_cast<size_t>(s));
    }
    if (out_ctl != nullptr) {
        *out_ctl = ctl;
    } else {
        Sort_end(&ctl);
        EXPECT_EQ(nullptr, ctl);
    }
    return out;
}

std::vector<std::string> expected_order(const std::vector<std::string>& keys, int keylen) {
    std::vector<std::string> items;
    for (size_t i = 0; i < keys.size(); ++i) items.push_back(make_item(keys[i], static_cast<int32_t>(i + 1)));
    std::sort(items.begin(), items.end(), [&](const std::string& a, const std::string& b) { return item_less(a, b, keylen); });
    return items;
}

std::vector<std::string> random_keys(std::mt19937& rng, size_t n, int keylen, int alphabet) {
    std::vector<std::string> keys(n, std::string(static_cast<size_t>(keylen), 'a'));
    std::uniform_int_distribution<int> pick(0, alphabet - 1);
    for (auto& k : keys)
        for (auto& ch : k) ch = static_cast<char>('a' + pick(rng));
    return keys;
}

std::vector<std::string> descending_keys(size_t n, int keylen) {
    std::vector<std::string> keys;
    const size_t width = std::min<size_t>(static_cast<size_t>(keylen), 12);
    for (size_t i = 0; i < n; ++i) {
        std::string digits = std::to_string(n - i);
        digits.insert(0, width - digits.size(), '0');
        keys.push_back(digits + std::string(static_cast<size_t>(keylen) - width, ' '));
    }
    return keys;
}

// Test names from the case descriptions: letters and digits only.
std::string case_name(const char* what, size_t index) {
    std::string name;
    bool up = true;
    for (const char* p = what; *p != '\0'; ++p) {
        char ch = *p;
        if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9')) {
            name += up && ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch;
            up = false;
        } else {
            up = true;
        }
        if (ch == ':') break;
    }
    return name + "_" + std::to_string(index);
}

// ---- Modes and edge cases, under the classic and the default budget -------------------------

struct Edge_case {
    const char* what;
    int keylen;
    int extra;        // total = cap + extra (cap from the budget), or absolute when use_cap is false
    bool use_cap;
    const char* pattern;  // "random", "descending", "equal"
};

class SortEdgeTest : public SortTest, public ::testing::WithParamInterface<std::tuple<long, Edge_case>> {};

TEST_P(SortEdgeTest, ReadsBackEveryItemInItemOrder) {
    const long budget = std::get<0>(GetParam()) == 0 ? saved_budget_ : std::get<0>(GetParam());
    const Edge_case& c = std::get<1>(GetParam());
    Sort_budget = budget;
    const int cap = static_cast<int>(budget / (c.keylen + 4));
    const int total = c.use_cap ? cap + c.extra : c.extra;
    std::mt19937 rng(7);
    std::vector<std::string> keys;
    if (std::string(c.pattern) == "descending")
        keys = descending_keys(static_cast<size_t>(total), c.keylen);
    else if (std::string(c.pattern) == "equal")
        keys.assign(static_cast<size_t>(total), std::string(static_cast<size_t>(c.keylen), 'k'));
    else
        keys = random_keys(rng, static_cast<size_t>(total), c.keylen, 26);

    const std::string users_own(100000, 'z');
    write_file("tmp.srt", users_own);  // a user's file of the name the sort file once had
    Sort_ctl* ctl = nullptr;
    ASSERT_EQ(0, Sort_init(&ctl, total, c.keylen));
    EXPECT_EQ(cap, ctl->cap);
    const bool file_mode = total > cap;
    EXPECT_EQ(file_mode, ctl->fd != 0) << c.what;
    const std::string sort_file = ctl->path;
    EXPECT_EQ(file_mode, !sort_file.empty());
    if (file_mode) {
        EXPECT_EQ(0u, read_file(sort_file).size()) << "a file of its own, made new";
        EXPECT_EQ("tmp", sort_file.substr(0, 3));
        EXPECT_EQ(std::string::npos, sort_file.find('/')) << "in the current folder";
    }
    for (int i = 0; i < total; ++i) Sort_add(ctl, keys[static_cast<size_t>(i)].data(), i + 1);
    if (total == cap) { EXPECT_EQ(0, ctl->cur) << "a full buffer flushes inside the last add"; }
    --ctl->cur;
    if (total == cap || total == 0) { EXPECT_EQ(-1, ctl->cur); }
    if (ctl->cur >= 0) { EXPECT_EQ(0, sort_flush(ctl)); }
    if (file_mode) {
        EXPECT_EQ(static_cast<size_t>(total) * (c.keylen + 4), read_file(sort_file).size());
        int blocks = 0;
        for (Blk_desc* d = ctl->blocks; d != nullptr; d = d->next) ++blocks;
        EXPECT_EQ((total + cap - 1) / cap, blocks);
    }
    Sort_rewind(ctl);
    std::vector<std::string> got;
    for (;;) {
        Sort_next(ctl);
        if (ctl->at_end) break;
        got.emplace_back(reinterpret_cast<const char*>(ctl->item), static_cast<size_t>(c.keylen + 4));
    }
    Sort_end(&ctl);
    EXPECT_EQ(nullptr, ctl);
    if (file_mode) { EXPECT_FALSE(exists(sort_file.c_str())) << "its own file is removed at the end"; }
    EXPECT_TRUE(read_file("tmp.srt") == users_own) << "a user's file is never touched";
    EXPECT_TRUE(got == expected_order(keys, c.keylen)) << c.what;
    EXPECT_TRUE(log_.empty()) << log_.summary();
}

const Edge_case edge_cases[] = {
    {"total 0: memory mode, at_end at once", 10, 0, false, "random"},
    {"one item", 10, 1, false, "random"},
    {"total = cap: memory mode, flush inside the last add", 1000, 0, true, "random"},
    {"total = cap + 1: file mode, one item merged into block 0", 1000, 1, true, "random"},
    {"descending keys displace block items in every flush", 1000, 5000, false, "descending"},
    {"all keys equal: record-number order", 1000, 5000, false, "equal"},
};

std::string edge_name(const ::testing::TestParamInfo<std::tuple<long, Edge_case>>& info) {
    return case_name(std::get<1>(info.param).what, info.index);
}
INSTANTIATE_TEST_SUITE_P(ClassicBudget, SortEdgeTest,
                         ::testing::Combine(::testing::Values(classic_budget), ::testing::ValuesIn(edge_cases)), edge_name);
// Budget 0 stands for the default, large budget.
INSTANTIATE_TEST_SUITE_P(DefaultBudget, SortEdgeTest,
                         ::testing::Combine(::testing::Values(0L), ::testing::ValuesIn(edge_cases)), edge_name);

// ---- Runs mode: each full buffer a sorted run of the file, merged while read back --------------

// Whatever the number of runs (one, two, a last one short, more runs than a window has room
// for many items) and the keys (random, descending, all equal), every item comes back once,
// in item order; the file holds each item once, and goes at the end.
TEST_F(SortTest, RunsModeMergesTheRunsInItemOrder) {
    const struct {
        const char* what;
        int keylen;
        int cap;
        int total;
        const char* pattern;
    } cases[] = {
        {"two runs", 10, 100, 200, "random"},
        {"a short last run", 10, 100, 250, "random"},
        {"many runs, windows of one item", 3, 10, 1000, "random"},
        {"descending keys", 12, 64, 1000, "descending"},
        {"all keys equal: record-number order", 8, 50, 777, "equal"},
    };
    std::mt19937 rng(11);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Sort_budget = static_cast<long>(c.cap) * (c.keylen + 4);
        Sort_runs = 1;
        std::vector<std::string> keys;
        if (std::string(c.pattern) == "descending") keys = descending_keys(static_cast<size_t>(c.total), c.keylen);
        else if (std::string(c.pattern) == "equal") keys.assign(static_cast<size_t>(c.total), std::string(static_cast<size_t>(c.keylen), 'k'));
        else keys = random_keys(rng, static_cast<size_t>(c.total), c.keylen, 4);
        Sort_ctl* ctl = nullptr;
        const std::vector<std::string> out = sort_all(keys, c.keylen, &ctl);
        Sort_runs = 0;
        ASSERT_NE(nullptr, ctl);
        EXPECT_EQ((c.total + c.cap - 1) / c.cap, ctl->nruns);
        EXPECT_EQ(static_cast<size_t>(c.total) * (c.keylen + 4), read_file(ctl->path).size());
        const std::string path = ctl->path;
        Sort_end(&ctl);
        EXPECT_FALSE(exists(path.c_str()));
        EXPECT_TRUE(out == expected_order(keys, c.keylen));
    }
}

// ---- The in-memory sort: byte buckets on the carried key bytes, then comparisons ------------

// Keys of a shared prefix and random bytes after it, drawn from first..first+alphabet-1: the
// prefix decides whether the radix pass has bytes to skip and whether whole buckets agree
// in every byte the sort entries carry, so that only the items can order them.
struct Bucket_case {
    const char* what;
    int keylen;
    int prefix;     // leading bytes common to all keys
    int first;      // smallest byte after the prefix
    int alphabet;   // distinct bytes after it
    int total;
};

TEST_F(SortTest, InMemorySortMatchesItemOrderForEveryBucketShape) {
    const Bucket_case cases[] = {
        {"range just under the bucket size that gets its own pass", 10, 0, 'a', 26, 63},
        {"range at it", 10, 0, 'a', 26, 64},
        {"range just over it", 10, 0, 'a', 26, 65},
        {"common leading bytes, as numeric keys' zeros", 12, 5, '0', 10, 3000},
        {"equal in all twelve carried bytes, differing after", 20, 12, 'a', 3, 3000},
        {"equal up to the last carried byte", 14, 11, 'a', 4, 3000},
        {"few distinct keys: record numbers decide", 4, 0, 'a', 2, 3000},
        {"short keys with zero and high bytes", 3, 0, 0, 256, 5000},
        {"bytes above 127 sort after the others", 8, 0, 0x70, 32, 3000},
        {"one-byte keys", 1, 0, 0, 256, 2000},
    };
    for (const Bucket_case& c : cases) {
        SCOPED_TRACE(c.what);
        std::mt19937 rng(11);
        std::uniform_int_distribution<int> pick(0, c.alphabet - 1);
        const std::string prefix(static_cast<size_t>(c.prefix), '0');
        std::vector<std::string> keys;
        for (int i = 0; i < c.total; ++i) {
            std::string k = prefix;
            while (static_cast<int>(k.size()) < c.keylen) k += static_cast<char>(c.first + pick(rng));
            keys.push_back(k);
        }
        bool file_seen = true;
        std::vector<std::string> got = sort_all(keys, c.keylen, nullptr, &file_seen);
        EXPECT_FALSE(file_seen) << "memory mode";
        EXPECT_TRUE(got == expected_order(keys, c.keylen));
    }
    EXPECT_TRUE(log_.empty()) << log_.summary();
}

// Runs longer than the caches hold are first spread over buckets by their leading key
// bytes, moving whole items between the halves; a bucket that is still long is spread
// again, from the other half back. Each case gives the keys of one run.
struct Long_run_case {
    const char* what;
    int keylen;
    int total;
    std::string (*key)(std::mt19937& rng, int keylen, int index);
};

std::string letters_key(std::mt19937& rng, int keylen, int) {
    std::string k;
    for (int i = 0; i < keylen; ++i) k += static_cast<char>('A' + rng() % 26);
    return k;
}

std::string numeric_key(std::mt19937& rng, int keylen, int) {  // as NUMKEY makes them: 0nnnnnnnn.nn
    char text[32];
    std::snprintf(text, sizeof text, "%0*.2f", keylen, static_cast<double>(rng() % 10000000000ULL) / 100.0);
    return std::string(text, static_cast<size_t>(keylen));
}

std::string equal_key(std::mt19937&, int keylen, int) { return std::string(static_cast<size_t>(keylen), 'k'); }

// Zero keys but the first, which the spread moves to the end, bringing the last item to the
// front: record numbers nearly in order, which leads the median of three astray every time.
std::string all_but_one_equal_key(std::mt19937&, int keylen, int index) {
    std::string k(static_cast<size_t>(keylen), '\0');
    if (index == 0) k[static_cast<size_t>(keylen) - 1] = '\x06';
    return k;
}

std::string long_prefix_key(std::mt19937& rng, int keylen, int) {  // equal past the 12 carried bytes
    std::string k(20, 'p');
    while (static_cast<int>(k.size()) < keylen) k += static_cast<char>('a' + rng() % 3);
    return k;
}

std::string skewed_key(std::mt19937& rng, int keylen, int) {  // four in five keys in one bucket
    std::string k = rng() % 5 != 0 ? "AAAA" : "";
    while (static_cast<int>(k.size()) < keylen) k += static_cast<char>('A' + rng() % 26);
    return k;
}

std::string any_byte_key(std::mt19937& rng, int keylen, int) {
    std::string k;
    for (int i = 0; i < keylen; ++i) k += static_cast<char>(rng() % 256);
    return k;
}

TEST_F(SortTest, LongRunsAreSpreadOverBucketsBeforeTheyAreSorted) {
    const Long_run_case cases[] = {
        {"letters: two bytes per spread", 10, 200000, letters_key},
        {"numeric keys: shared bytes skipped, three bytes per spread", 12, 200000, numeric_key},
        {"all keys equal: record numbers alone decide", 6, 70000, equal_key},
        {"all keys but one equal, record numbers nearly in order", 4, 70000, all_but_one_equal_key},
        {"keys equal beyond the carried bytes", 30, 70000, long_prefix_key},
        {"one bucket still long after the first spread", 10, 150000, skewed_key},
        {"any byte values, one-byte keys", 1, 100000, any_byte_key},
        {"any byte values", 5, 100000, any_byte_key},
    };
    for (const Long_run_case& c : cases) {
        SCOPED_TRACE(c.what);
        std::mt19937 rng(13);
        std::vector<std::string> keys;
        for (int i = 0; i < c.total; ++i) keys.push_back(c.key(rng, c.keylen, i));
        bool file_seen = true;
        std::vector<std::string> got = sort_all(keys, c.keylen, nullptr, &file_seen);
        EXPECT_FALSE(file_seen) << "memory mode";
        EXPECT_TRUE(got == expected_order(keys, c.keylen));
    }
    EXPECT_TRUE(log_.empty()) << log_.summary();
}

TEST_F(SortTest, LongRunsInFileModeAreMergedSorted) {
    const int keylen = 6;
    Sort_budget = 80000L * (keylen + 4);  // runs of 80,000 items: each one spread before the merge
    std::mt19937 rng(17);
    std::vector<std::string> keys;
    for (int i = 0; i < 200000; ++i) keys.push_back(skewed_key(rng, keylen, i));
    bool file_seen = false;
    std::vector<std::string> got = sort_all(keys, keylen, nullptr, &file_seen);
    EXPECT_TRUE(file_seen) << "file mode";
    EXPECT_TRUE(got == expected_order(keys, keylen));
    EXPECT_TRUE(log_.empty()) << log_.summary();
}

// ---- The worked example: K = 1020, cap 10, twelve keys ----------------------------------------

TEST_F(SortTest, WorkedExampleWithTwelveLongKeys) {
    Sort_budget = classic_budget;
    const std::string letters = "KCSAPEMXDHBT";
    std::vector<std::string> keys;
    for (char ch : letters) keys.push_back(std::string(1, ch) + std::string(1019, '='));
    Sort_ctl* ctl = nullptr;
    ASSERT_EQ(0, Sort_init(&ctl, 12, 1020));
    ASSERT_EQ(10, ctl->cap);
    auto block_letters = [&](int block, int count) {
        std::string file = read_file(ctl->path);
        std::string out;
        for (int i = 0; i < count; ++i) out += file[static_cast<size_t>(block * 10 + i) * 1024];
        return out;
    };
    for (int i = 0; i < 10; ++i) Sort_add(ctl, keys[static_cast<size_t>(i)].data(), i + 1);
    EXPECT_EQ("ACDEHKMPSX", block_letters(0, 10));
    ASSERT_NE(nullptr, ctl->blocks);
    EXPECT_EQ('A', ctl->blocks->first[0]);
    EXPECT_EQ('X', ctl->blocks->last[0]);
    for (int i = 10; i < 12; ++i) Sort_add(ctl, keys[static_cast<size_t>(i)].data(), i + 1);
    --ctl->cur;
    EXPECT_EQ(1, ctl->cur);
    EXPECT_EQ(0, sort_flush(ctl));
    EXPECT_EQ("ABCDEHKMPS", block_letters(0, 10));
    EXPECT_EQ("TX", block_letters(1, 2));
    ASSERT_NE(nullptr, ctl->blocks->next);
    EXPECT_EQ('S', ctl->blocks->last[0]);
    EXPECT_EQ('T', ctl->blocks->next->first[0]);
    EXPECT_EQ('X', ctl->blocks->next->last[0]);
    EXPECT_EQ(8, get_le32(reinterpret_cast<const unsigned char*>(ctl->blocks->next->last) + 1020)) << "X is record 8";
    Sort_rewind(ctl);
    std::string order;
    for (;;) {
        Sort_next(ctl);
        if (ctl->at_end) break;
        order += static_cast<char>(ctl->item[0]);
    }
    EXPECT_EQ("ABCDEHKMPSTX", order);
    Sort_end(&ctl);
}

// ---- The one-pass merge leaves exactly what the item-by-item merge leaves -------------------

// A direct transcription of the item-by-item merge into a file of blocks, kept in memory.
struct Reference_sort {
    int keylen, cap;
    std::vector<std::string> file;  // items in file order
    std::vector<std::pair<std::string, std::string>> descs;
    std::vector<std::string> pending;

    int cmp(const std::string& a, const std::string& b) const {
        int c = std::memcmp(a.data(), b.data(), static_cast<size_t>(keylen));
        if (c != 0) return c > 0 ? 1 : -1;
        return item_recno_of(a, keylen) > item_recno_of(b, keylen) ? 1 : -1;
    }
    void sort_items(std::vector<std::string>& v) const {
        std::sort(v.begin(), v.end(), [&](const std::string& a, const std::string& b) { return cmp(a, b) < 0; });
    }
    void add(const std::string& item) {
        pending.push_back(item);
        if (static_cast<int>(pending.size()) == cap) flush();
    }
    void flush() {
        std::vector<std::string> run = pending;
        pending.clear();
        sort_items(run);
        const int r = static_cast<int>(run.size());
        bool changed = false;
        for (size_t d = 0; d < descs.size(); ++d) {
            if (cmp(descs[d].second, run[0]) < 0) continue;
            changed = true;
            std::vector<std::string> b(file.begin() + static_cast<long>(d) * cap, file.begin() + static_cast<long>(d + 1) * cap);
            int k = 0;
            for (;;) {
                std::string s = run[static_cast<size_t>(k)];
                int lo = 0, hi = cap - 1;
                while (hi - lo >= 2) {
                    int mid = (lo + hi) / 2;
                    if (cmp(b[static_cast<size_t>(mid)], s) > 0)
                        hi = mid;
                    else
                        lo = mid;
                }
                int p = cmp(b[static_cast<size_t>(lo)], s) > 0 ? lo : hi;
                std::string dropped = b[static_cast<size_t>(cap - 1)];
                for (int q = cap - 1; q > p; --q) b[static_cast<size_t>(q)] = b[static_cast<size_t>(q - 1)];
                b[static_cast<size_t>(p)] = s;
                run[static_cast<size_t>(k)] = dropped;
                descs[d].second = b[static_cast<size_t>(cap - 1)];
                ++k;
                if (k == r || p == cap - 1 || cmp(descs[d].second, run[static_cast<size_t>(k)]) < 0) break;
            }
            descs[d].first = b[0];
            descs[d].second = b[static_cast<size_t>(cap - 1)];
            std::copy(b.begin(), b.end(), file.begin() + static_cast<long>(d) * cap);
            if (d + 1 < descs.size()) std::reverse(run.begin(), run.begin() + k);
        }
        if (changed) sort_items(run);
        file.insert(file.end(), run.begin(), run.end());
        descs.emplace_back(run.front(), run.back());
    }
};

struct Merge_case {
    const char* what;
    int keylen;
    int cap;
    int alphabet;  // 0: descending keys
    int runs;      // total = runs * cap + rest
    int rest;
};

class SortMergeTest : public SortTest, public ::testing::WithParamInterface<Merge_case> {};

TEST_P(SortMergeTest, FileAndDescriptorsMatchTheItemByItemMergeAfterEveryFlush) {
    const Merge_case& c = GetParam();
    const int s = c.keylen + 4;
    for (unsigned seed = 1; seed <= 5; ++seed) {
        SCOPED_TRACE(std::string(c.what) + ", seed " + std::to_string(seed));
        Sort_budget = static_cast<long>(c.cap) * s;
        std::mt19937 rng(seed);
        const int total = c.runs * c.cap + c.rest;
        std::vector<std::string> keys =
            c.alphabet == 0 ? descending_keys(static_cast<size_t>(total), c.keylen)
                            : random_keys(rng, static_cast<size_t>(total), c.keylen, c.alphabet);
        Reference_sort ref{c.keylen, c.cap, {}, {}, {}};
        Sort_ctl* ctl = nullptr;
        ASSERT_EQ(0, Sort_init(&ctl, total, c.keylen));
        ASSERT_EQ(c.cap, ctl->cap);
        auto compare = [&](int added) {
            std::string expect;
            for (const auto& item : ref.file) expect += item;
            ASSERT_TRUE(read_file(ctl->path) == expect) << "file differs after " << added << " items";
            size_t d = 0;
            for (Blk_desc* b = ctl->blocks; b != nullptr; b = b->next, ++d) {
                ASSERT_LT(d, ref.descs.size());
                ASSERT_EQ(0, std::memcmp(b->first, ref.descs[d].first.data(), static_cast<size_t>(s))) << "block " << d;
                ASSERT_EQ(0, std::memcmp(b->last, ref.descs[d].second.data(), static_cast<size_t>(s))) << "block " << d;
            }
            ASSERT_EQ(ref.descs.size(), d);
        };
        for (int i = 0; i < total; ++i) {
            Sort_add(ctl, keys[static_cast<size_t>(i)].data(), i + 1);
            ref.add(make_item(keys[static_cast<size_t>(i)], i + 1));
            if ((i + 1) % c.cap == 0) compare(i + 1);
        }
        --ctl->cur;
        if (ctl->cur >= 0) sort_flush(ctl);
        if (!ref.pending.empty()) ref.flush();
        compare(total);
        std::vector<std::string> all = expected_order(keys, c.keylen);
        std::string sorted;
        for (const auto& item : all) sorted += item;
        EXPECT_TRUE(read_file(ctl->path) == sorted);
        const std::string sort_file = ctl->path;
        Sort_end(&ctl);
        EXPECT_FALSE(exists(sort_file.c_str()));
    }
    EXPECT_TRUE(log_.empty()) << log_.summary();
}

INSTANTIATE_TEST_SUITE_P(
    SmallBudgets, SortMergeTest,
    ::testing::Values(Merge_case{"few distinct keys, many ties", 2, 10, 3, 12, 7},
                      Merge_case{"random keys, full last run", 4, 10, 26, 9, 0},
                      Merge_case{"random keys, cap 13", 3, 13, 5, 15, 1},
                      Merge_case{"descending keys", 6, 11, 0, 10, 4},
                      Merge_case{"one key for all", 1, 10, 1, 8, 3},
                      Merge_case{"longer blocks", 8, 64, 4, 20, 33}),
    [](const ::testing::TestParamInfo<Merge_case>& param) { return case_name(param.param.what, param.index); });

// ---- Long runs merged into the file ---------------------------------------------------------

// Runs longer than 65,536 items are spread rather than ordered through perm, and the merge
// that follows must compare by this sort's key length whatever sorted the run before it: a
// short sort of another key length runs first. The keys share their first 4 bytes (as the
// NUMKEY texts of a numeric field with leading zeros do), where a comparison over the
// wrong length would find them equal.
TEST_F(SortTest, LongRunsMergeInItemOrderAfterASortOfAnotherKeyLength) {
    const struct {
        const char* what;
        int keylen;
        std::string prefix;  // every key starts with it; the rest is drawn
        int alphabet;
    } cases[] = {
        {"numeric texts with leading zeros", 10, "0000", 10},
        {"a shared prefix, high bytes", 40, "\xC0\xC0\xC0\xC0\xC0", 200},
        {"few distinct keys", 12, "KEY-", 2},
    };
    const int cap = 70000, total = 3 * cap + 1234;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Sort_budget = classic_budget;
        std::vector<std::string> before = {"zz", "aa", "mm"};
        EXPECT_TRUE(sort_all(before, 2) == expected_order(before, 2));

        Sort_budget = static_cast<long>(cap) * (c.keylen + 4);
        std::mt19937 rng(11);
        std::vector<std::string> keys;
        for (int i = 0; i < total; ++i) {
            std::string key = c.prefix;
            while (key.size() < static_cast<size_t>(c.keylen))
                key += static_cast<char>((c.alphabet == 200 ? 0x30 : '0') + rng() % static_cast<unsigned>(c.alphabet));
            keys.push_back(key);
        }
        bool file_seen = false;
        std::vector<std::string> got = sort_all(keys, c.keylen, nullptr, &file_seen);
        EXPECT_TRUE(file_seen) << "file mode";
        std::vector<std::string> want = expected_order(keys, c.keylen);
        ASSERT_EQ(want.size(), got.size());
        size_t wrong = 0;
        while (wrong < got.size() && got[wrong] == want[wrong]) ++wrong;
        EXPECT_EQ(got.size(), wrong) << "first item out of place";
    }
    EXPECT_TRUE(log_.empty()) << log_.summary();
}

// ---- Comparisons and failures ------------------------------------------------------------

TEST_F(SortTest, ComparisonsSettleTiesAsTheirCallersNeed) {
    Sort_budget = classic_budget;
    Sort_ctl* ctl = nullptr;
    ASSERT_EQ(0, Sort_init(&ctl, 3, 2));
    Sort_add(ctl, "bb", 5);
    Sort_add(ctl, "aa", 9);
    Sort_add(ctl, "bb", 5);  // the same item twice: never in a build, but both answers are fixed
    ctl->cur = 2;
    sort_qsort(ctl);  // sets the view that sort_gt uses
    unsigned char* a = ctl->buf;
    unsigned char* b = ctl->buf + 6;
    EXPECT_EQ(1, sort_cmp(ctl, a, b));
    EXPECT_EQ(-1, sort_cmp(ctl, b, a));
    EXPECT_EQ(-1, sort_cmp(ctl, a, a)) << "sort_cmp never answers 0";
    // perm now orders aa(9), bb(5), bb(5): slots 1, then 0 and 2 in some order.
    EXPECT_EQ(1, ctl->perm[1]);
    EXPECT_EQ(0, sort_gt(2, 3)) << "equal items: the first is not greater";
    EXPECT_EQ(1, sort_gt(2, 1));
    Sort_end(&ctl);
}

TEST_F(SortTest, SortQsortOrdersPermForARunLongerThanItsUsualRuns) {
    // perm is sized for the runs the flush hands it; a caller sorting a longer run directly
    // still gets every slot ordered.
    const int total = 70000;
    std::mt19937 rng(19);
    std::vector<std::string> keys = random_keys(rng, total, 3, 26);
    Sort_ctl* ctl = nullptr;
    ASSERT_EQ(0, Sort_init(&ctl, total, 3));
    for (int i = 0; i < total; ++i) Sort_add(ctl, keys[static_cast<size_t>(i)].data(), i + 1);
    ctl->cur = total - 1;
    sort_qsort(ctl);
    ASSERT_EQ(total, A_COUNT(ctl->perm));
    std::vector<std::string> got;
    for (int k = 1; k <= total; ++k) {
        const unsigned char* item = ctl->buf + static_cast<size_t>(ctl->perm[k]) * 7;
        got.emplace_back(reinterpret_cast<const char*>(item), 7);
    }
    EXPECT_TRUE(got == expected_order(keys, 3));
    Sort_end(&ctl);
    EXPECT_TRUE(log_.empty()) << log_.summary();
}

TEST_F(SortTest, KeyTooLongForTheClassicBufferIsOutOfMemory) {
    Sort_budget = classic_budget;
    Sort_ctl* ctl = nullptr;
    EXPECT_EQ(-1, Sort_init(&ctl, 5, 1021));
    ASSERT_EQ(1u, log_.reports().size());
    EXPECT_EQ("Sort_init:", log_.reports()[0].text);
    EXPECT_EQ(8, log_.reports()[0].code);
    EXPECT_NE(nullptr, ctl) << "the control record stays for Sort_end";
    Sort_end(&ctl);
    EXPECT_EQ(nullptr, ctl);
}

TEST_F(SortTest, NoMemoryForTheControlRecord) {
    Sort_ctl* ctl = nullptr;
    mem_fail_at(1);
    EXPECT_EQ(-1, Sort_init(&ctl, 5, 10));
    mem_fail_at(0);
    EXPECT_EQ(nullptr, ctl);
    ASSERT_EQ(1u, log_.reports().size());
    EXPECT_EQ(8, log_.reports()[0].code);
    Sort_end(&ctl);
}

TEST_F(SortTest, BufferShrinksByHalvingWhenMemoryIsShort) {
    Sort_budget = classic_budget;  // cap 1024 for keys of 6
    Sort_ctl* ctl = nullptr;
    mem_fail_at(2);  // the buffer, right after the control record
    ASSERT_EQ(0, Sort_init(&ctl, 3000, 6));
    mem_fail_at(0);
    EXPECT_EQ(512, ctl->cap);
    EXPECT_TRUE(log_.empty()) << log_.summary();
    Sort_end(&ctl);
    std::mt19937 rng(3);
    std::vector<std::string> keys = random_keys(rng, 3000, 6, 4);
    EXPECT_TRUE(sort_all(keys, 6) == expected_order(keys, 6));
}

}  // namespace

namespace {

// A sort file that cannot be read back is a failure of the sort, reported once with the
// system's reason, whether the merge reads a block or the build reads the items back: the
// sort never hands out fewer items than it took as if that were all. The handle is made
// write-only under the sort, so its writes go on and every read fails.
TEST_F(SortTest, ASortFileThatCannotBeReadBackIsReportedOnce) {
    Sort_budget = classic_budget;
    const int keylen = 10;
    const int cap = static_cast<int>(classic_budget / (keylen + 4));
    std::mt19937 rng(3);
    const std::vector<std::string> keys = random_keys(rng, static_cast<size_t>(3 * cap), keylen, 26);
    const struct {
        const char* what;
        int items_before;  // added before the handle stops reading
    } cases[] = {
        {"while a flush merges into a block", cap},
        {"while the items are read back", 3 * cap},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        log_.clear();
        Sort_ctl* ctl = nullptr;
        ASSERT_EQ(0, Sort_init(&ctl, 3 * cap, keylen));
        int i = 0;
        for (; i < c.items_before; ++i) Sort_add(ctl, keys[static_cast<size_t>(i)].data(), i + 1);
        const int write_only = os_open(ctl->path, OS_WRITE);
        ASSERT_GE(write_only, 0);
        ASSERT_GE(os_duplicate_onto(write_only, ctl->fd), 0);
        os_close(write_only);
        for (; i < 3 * cap; ++i) Sort_add(ctl, keys[static_cast<size_t>(i)].data(), i + 1);
        --ctl->cur;
        if (ctl->cur >= 0) sort_flush(ctl);
        Sort_rewind(ctl);
        int read_back = 0;
        for (Sort_next(ctl); !ctl->at_end; Sort_next(ctl)) ++read_back;
        EXPECT_NE(ctl->write_err, 0);
        EXPECT_LT(read_back, 3 * cap);
        const auto& reports = log_.reports();
        ASSERT_EQ(reports.size(), 1u) << log_.summary();
        EXPECT_EQ(reports[0].text, "sort_flush - Ошибка чтения временного файла сортировки...");
        EXPECT_EQ(reports[0].reason, std::strerror(EBADF));
        Sort_end(&ctl);
    }
}

}  // namespace
