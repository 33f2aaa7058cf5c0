// The index build: the file it writes, byte for byte where the layout binds, the shapes of
// the planned tree, the key rules of the build, rebuilding through an open handle, and the
// ways a build refuses or fails without leaving a file behind.

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "dbf/dbf.h"
#include "ntx/ntx.h"
#include "ntx/page.h"
#include "ntx_fixture.h"
#include "support/child_routine.h"
#include "toolkit/platform.h"
#include "toolkit/toolkit.h"

namespace {

std::string padded(const std::string& s, size_t n) { return (s + std::string(n, ' ')).substr(0, n); }

// Rows of one field: "K0001", "K0002", ... in record order, so keys ascend with recno.
std::vector<std::vector<std::string>> ascending_rows(int n) {
    std::vector<std::vector<std::string>> rows;
    for (int i = 1; i <= n; ++i) {
        char text[16];
        std::snprintf(text, sizeof text, "K%04d", i);
        rows.push_back({text});
    }
    return rows;
}

using ReindexTest = NtxTest;

TEST(NumkeyTest, MovesTheTextRightAndTurnsBlanksIntoZeros) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"  12.50", "0012.50"}, {"12  ", "0012"}, {"1 2", "102"},       {"   ", "000"},
        {" -1.5", "0-1.5"},     {"", ""},         {"   7.5", "0007.5"}, {"5", "5"},
    };
    for (const auto& c : cases) {
        char text[16];
        std::strcpy(text, c.in);
        EXPECT_STREQ(c.out, NUMKEY(text)) << "'" << c.in << "'";
        EXPECT_EQ(text, NUMKEY(text)) << "converted in place";
    }
}

TEST(ReindexPlanTest, SpreadsKeysEvenlyOverTheLevels) {
    const struct {
        int n, m, levels, pages;
        std::vector<int32_t> quota, extra;
    } cases[] = {
        {10, 4, 2, 4, {4, 2}, {0, 2}},             // the ten keys of 194 bytes
        {51, 50, 2, 3, {50, 25}, {0, 0}},          // two leaves of 25, one key in the root
        {2551, 50, 3, 55, {50, 25, 48}, {0, 0, 4}},  // 2 pages of 25, 52 leaves: 4 of 49, 48 of 48
        {50, 50, 1, 1, {50}, {0}},                 // one page holds everything
    };
    for (const auto& c : cases) {
        std::vector<int32_t> quota(static_cast<size_t>(c.levels) + 1), extra(static_cast<size_t>(c.levels) + 1);
        EXPECT_EQ(c.pages, Reindex_plan(c.n, c.m, c.levels, quota.data(), extra.data())) << c.n;
        EXPECT_EQ(c.quota, std::vector<int32_t>(quota.begin() + 1, quota.end())) << c.n;
        EXPECT_EQ(c.extra, std::vector<int32_t>(extra.begin() + 1, extra.end())) << c.n;
    }
}

// ---- The worked examples -------------------------------------------------------------------

TEST_F(ReindexTest, TenKeysOf194BytesMakeThreeLeavesUnderARoot) {
    make_table("T", "NAME,,C,194;", ascending_rows(10));
    use_table("T");
    ASSERT_EQ(0, Reindex("NAME", "T10", 100, -1));
    Ntx_file f("T10.ntx");
    ASSERT_EQ(5120u, f.bytes.size());
    const unsigned char* h = reinterpret_cast<const unsigned char*>(f.bytes.data());
    EXPECT_EQ(6, get_le16u(h + 0));
    EXPECT_EQ(1, get_le16u(h + 2));
    EXPECT_EQ(4096, get_le32(h + 4));
    EXPECT_EQ(202, get_le16(h + 12));
    EXPECT_EQ(194, get_le16(h + 14));
    EXPECT_EQ(4, get_le16(h + 18));
    EXPECT_EQ(2, get_le16(h + 20));
    EXPECT_EQ("NAME", std::string(reinterpret_cast<const char*>(h + 22)));
    EXPECT_EQ(0, std::memcmp(h + 279, Dbf_stamp, 7)) << "the table's stamp and a NUL";
    // Bytes 8-11 keep the record count, marked by 1 in bytes 16-17 (readers of the layout
    // take both as zero fields and ignore them).
    EXPECT_EQ(10, get_le32(h + 8));
    EXPECT_EQ(1, get_le16(h + 16));
    // 288-319 keep the table's identity, marked by 1 in bytes 288-289 (page.h), in the
    // header page's zero area, which readers of the layout ignore.
    EXPECT_EQ(1, get_le16(h + 288));
    // Everything not named above is zero: the expression's tail, 286-287, 320-1023.
    std::string expect_zero = f.bytes.substr(27, 279 - 27) + f.bytes.substr(286, 2) + f.bytes.substr(320, 1024 - 320);
    EXPECT_EQ(std::string(expect_zero.size(), '\0'), expect_zero);

    const struct {
        int32_t at;
        std::vector<int32_t> recnos;
    } leaves[] = {{1024, {1, 2, 3}}, {2048, {5, 6, 7}}, {3072, {9, 10}}};
    for (const auto& leaf : leaves) {
        Ntx_page p = f.page(leaf.at);
        ASSERT_EQ(static_cast<int>(leaf.recnos.size()), p.count) << leaf.at;
        for (int k = 0; k < p.count; ++k) {
            EXPECT_EQ(leaf.recnos[static_cast<size_t>(k)], p.items[static_cast<size_t>(k)].recno);
            EXPECT_EQ(0, p.items[static_cast<size_t>(k)].child);
        }
        for (int j = 0; j <= 4; ++j) EXPECT_EQ(12 + j * 202, p.slots[static_cast<size_t>(j)]) << "identity table";
    }
    Ntx_page root = f.page(4096);
    ASSERT_EQ(2, root.count);
    EXPECT_EQ(4, root.items[0].recno);
    EXPECT_EQ(1024, root.items[0].child);
    EXPECT_EQ(8, root.items[1].recno);
    EXPECT_EQ(2048, root.items[1].child);
    EXPECT_EQ(3072, root.items[2].child) << "the rightmost child";
    EXPECT_EQ(0, root.items[2].recno);
    EXPECT_EQ(std::string(194, '\0'), root.items[2].key);
    EXPECT_EQ(padded("K0004", 194), root.items[0].key);
    EXPECT_EQ("", verify_fault("T10.ntx"));
}

TEST_F(ReindexTest, FiftyOneKeysOf10BytesMakeTwoLeavesAndAOneKeyRoot) {
    make_table("T", "NAME,,C,10;", ascending_rows(51));
    use_table("T");
    ASSERT_EQ(0, Reindex("NAME", "T51", 100, -1));
    Ntx_file f("T51.ntx");
    EXPECT_EQ(4096u, f.bytes.size());
    EXPECT_EQ(3072, f.root());
    EXPECT_EQ(50, f.max_items());
    EXPECT_EQ(25, get_le16(reinterpret_cast<const unsigned char*>(f.bytes.data()) + 20));
    EXPECT_EQ(18, get_le16(reinterpret_cast<const unsigned char*>(f.bytes.data()) + 12));
    Ntx_page root = f.page(3072);
    ASSERT_EQ(1, root.count);
    EXPECT_EQ(26, root.items[0].recno);
    EXPECT_EQ(1024, root.items[0].child);
    EXPECT_EQ(2048, root.items[1].child);
    EXPECT_EQ(25, f.page(1024).count);
    EXPECT_EQ(25, f.page(2048).count);
    EXPECT_EQ("", verify_fault("T51.ntx"));
}

TEST_F(ReindexTest, ThreeLevelsFor2551KeysOf10Bytes) {
    make_table("T", "NAME,,C,10;", ascending_rows(2551));
    use_table("T");
    ASSERT_EQ(0, Reindex("NAME", "T2551", 100, -1));
    Ntx_file f("T2551.ntx");
    EXPECT_EQ(56320, f.root());
    EXPECT_EQ(56320u + 1024u, f.bytes.size());
    Ntx_page root = f.page(f.root());
    ASSERT_EQ(1, root.count);
    std::vector<int> leaf_counts;
    for (int k = 0; k <= root.count; ++k) {
        Ntx_page mid = f.page(root.items[static_cast<size_t>(k)].child);
        EXPECT_EQ(25, mid.count);
        for (int j = 0; j <= mid.count; ++j) {
            Ntx_page leaf = f.page(mid.items[static_cast<size_t>(j)].child);
            EXPECT_EQ(0, leaf.items[0].child);
            leaf_counts.push_back(leaf.count);
        }
    }
    ASSERT_EQ(52u, leaf_counts.size());
    std::vector<int> expect(52, 48);
    std::fill(expect.begin(), expect.begin() + 4, 49);
    EXPECT_EQ(expect, leaf_counts);
    EXPECT_EQ("", verify_fault("T2551.ntx"));
}

TEST_F(ReindexTest, EmptyTableGivesAnEmptyRootAt1024) {
    make_table("T", "NAME,,C,10;", {});
    use_table("T");
    ASSERT_EQ(0, Reindex("NAME", "E", 100, -1));
    Ntx_file f("E.ntx");
    ASSERT_EQ(2048u, f.bytes.size());
    EXPECT_EQ(1024, f.root());
    Ntx_page p = f.page(1024);
    EXPECT_EQ(0, p.count);
    for (int j = 0; j <= 50; ++j) EXPECT_EQ(104 + j * 18, p.slots[static_cast<size_t>(j)]);
    EXPECT_EQ(std::string(1024 - 2 - 102, '\0'), f.bytes.substr(1024 + 104));
    EXPECT_TRUE(sort_files_left().empty());
    EXPECT_EQ("", verify_fault("E.ntx"));
}

// ---- Keys ----------------------------------------------------------------------------------

TEST_F(ReindexTest, EqualKeysOrderByRecordNumberOnEveryLevel) {
    std::mt19937 rng(11);
    std::vector<std::vector<std::string>> rows;
    for (int i = 0; i < 700; ++i) rows.push_back({std::string(1, static_cast<char>('A' + rng() % 3))});
    make_table("T", "NAME,,C,10;", rows);
    use_table("T");
    ASSERT_EQ(0, Reindex("NAME", "EQ", 100, -1));
    std::vector<std::pair<std::string, int32_t>> expect;
    for (int i = 0; i < 700; ++i) expect.emplace_back(padded(rows[static_cast<size_t>(i)][0], 10), i + 1);
    std::sort(expect.begin(), expect.end());
    Ntx_file f("EQ.ntx");
    EXPECT_TRUE(f.entries() == expect);
    EXPECT_NE(0, f.page(f.root()).items[0].child) << "several levels, so inner keys take part";
    EXPECT_EQ("", verify_fault("EQ.ntx"));
}

TEST_F(ReindexTest, DeletedRecordsAreIndexedLikeAnyOther) {
    make_table("T", "NAME,,C,10;", ascending_rows(30));
    // Mark records 1, 7 and 30 deleted in the file.
    std::string dbf = read_file("T.dbf");
    const int hdrlen = get_le16(reinterpret_cast<const unsigned char*>(dbf.data()) + 8);
    for (int r : {1, 7, 30}) dbf[static_cast<size_t>(hdrlen + (r - 1) * 11)] = '*';
    write_file("T.dbf", dbf);
    ASSERT_NE(nullptr, Dbfuse("T", nullptr, nullptr, 0));
    ASSERT_EQ(0, Reindex("NAME", "DEL", 100, -1));
    EXPECT_EQ(30u, Ntx_file("DEL.ntx").entries().size());
    EXPECT_EQ("", verify_fault("DEL.ntx"));
}

TEST_F(ReindexTest, KeyPartsAndNumericFields) {
    make_table("T", "NAME,,C,10;CITY,,C,20;SUM,,N,6,1;",
               {{"Ivanov", "Moskva", "  -2.5"}, {"Petrov", "Omsk", "   7.5"}, {"Abel", "Tver", ""}});
    use_table("T");
    const struct {
        const char* expr;
        int key_size;
        std::vector<std::string> keys;  // in record order
    } cases[] = {
        {"NAME+@3CITY", 13, {padded("Ivanov", 10) + "Mos", padded("Petrov", 10) + "Oms", padded("Abel", 10) + "Tve"}},
        {"NAME+#X+@3CITY", 13, {padded("Ivanov", 10) + "Mos", padded("Petrov", 10) + "Oms", padded("Abel", 10) + "Tve"}},
        {"SUM", 6, {"00-2.5", "0007.5", "000000"}},
        {"@3SUM+@2NAME", 5, {"00-Iv", "000Pe", "000Ab"}},  // '@' of a numeric field: the converted text
    };
    int n = 0;
    for (const auto& c : cases) {
        char name[8];
        std::snprintf(name, sizeof name, "K%d", ++n);
        const std::string file = name;
        ASSERT_EQ(0, Reindex(c.expr, file.c_str(), 100, -1)) << c.expr;
        Ntx_file f(file + ".ntx");
        EXPECT_EQ(c.key_size, f.key_size()) << c.expr;
        EXPECT_EQ(std::string(c.expr), std::string(f.bytes.c_str() + 22)) << "stored as passed";
        std::vector<std::pair<std::string, int32_t>> expect;
        for (int r = 0; r < 3; ++r) expect.emplace_back(c.keys[static_cast<size_t>(r)], r + 1);
        std::sort(expect.begin(), expect.end());
        EXPECT_TRUE(f.entries() == expect) << c.expr;
        EXPECT_EQ("", verify_fault(file + ".ntx")) << c.expr;
    }
    EXPECT_TRUE(log_.empty()) << log_.summary();
}

// One key rule for the build, the append and the open, and the checker's own rule agreeing:
// each expression is built over records that other programs may write (a NUL inside a
// character or numeric field, in the first record and in a later one), then opened, then
// appended to, then checked; and opened again after the close without a rebuild. An
// expression the table cannot make keys of is refused before any file is written.
TEST_F(ReindexTest, KeyRuleAgreesInTheBuildTheAppendAndTheCheck) {
    const std::string nul(1, '\0');
    // NAME C,6 | CITY C,4 | SUM N,5,1
    const std::vector<std::string> records = {
        "ab" + nul + "cd " + "Omsk" + "  2.5",    // a NUL in record 1: the rest of NAME is blanks
        "PetrovTver  7.5",
        "Abel  " + ("T" + nul + "xx") + "  1" + nul + "9",  // NULs in a later record, numeric too
    };
    const struct {
        const char* expr;
        int key_size;           // 0: refused
        const char* first_key;  // the key of record 1
    } cases[] = {
        {"NAME", 6, "ab    "},
        {"NAME+@2CITY", 8, "ab    Om"},
        {"@9CITY+NAME", 0, nullptr},    // N beyond the field's width
        {"@CITY", 0, nullptr},          // no digit after '@'
        {"+NAME", 0, nullptr},          // an empty part
        {"NAME+", 0, nullptr},
        {"SUM+@3NAME", 8, "002.5ab "},
        {"CITY+#X+SUM", 9, "Omsk002.5"},
        {"NAME+NOSUCH", 0, nullptr},
        {"@3NOSUCH+NAME", 0, nullptr},  // an '@' part naming no field
        {"#X", 0, nullptr},             // no key at all
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expr);
        close_tables();
        log_.clear();
        write_table("T", "NAME,,C,6;CITY,,C,4;SUM,,N,5,1;", records);
        ASSERT_NE(nullptr, Dbfuse("T", nullptr, nullptr, 0));
        os_remove("K.ntx");
        if (c.key_size == 0) {
            EXPECT_EQ(-1, Reindex(c.expr, "K", 100, -1));
            EXPECT_FALSE(exists("K.ntx")) << "nothing written";
            EXPECT_FALSE(log_.empty()) << "reported";
            continue;
        }
        ASSERT_EQ(0, Reindex(c.expr, "K", 100, -1));
        {
            Ntx_file f("K.ntx");
            EXPECT_EQ(c.key_size, f.key_size());
            bool found = false;
            for (const auto& entry : f.entries()) found = found || (entry.second == 1 && entry.first == c.first_key);
            EXPECT_TRUE(found) << "record 1's key";
        }
        EXPECT_EQ("", verify_fault("K.ntx"));
        ASSERT_NE(nullptr, Ntxuse("K", c.expr));
        for (const char* name : {"Zed", "Ab", "Petrov"}) {
            Dbfblank();
            Putfld("NAME", 0, name);
            Putfld("CITY", 0, "Oms");
            Putfld("SUM", 0, "-1.5");
            Dbfappend();
        }
        EXPECT_EQ("", verify_fault("K.ntx")) << "appended keys follow the same rule";
        close_tables();
        ASSERT_NE(nullptr, Dbfuse("T", nullptr, nullptr, 0));
        const std::string closed = read_file("K.ntx");
        ASSERT_NE(nullptr, Ntxuse("K", c.expr));
        EXPECT_TRUE(read_file("K.ntx").substr(NTX_PAGE) == closed.substr(NTX_PAGE)) << "opened without a rebuild";
        EXPECT_EQ("", verify_fault("K.ntx"));
        EXPECT_TRUE(log_.empty()) << log_.summary();
    }
}

TEST_F(ReindexTest, LowerCaseFieldNamesAndAnExpressionStoredAsGiven) {
    make_table("T", "NAME,,C,10;", ascending_rows(5));
    use_table("T");
    ASSERT_EQ(0, Reindex("name", "LC", 100, -1));
    Ntx_file f("LC.ntx");
    EXPECT_EQ("name", std::string(f.bytes.c_str() + 22));
    EXPECT_EQ(10, f.key_size());
    EXPECT_EQ("", verify_fault("LC.ntx"));
}

// ---- The build's effects on the table and its files -------------------------------------------

TEST_F(ReindexTest, TableComesBackWhereItWasWithItsIndexAndChangedFlag) {
    make_table("T", "NAME,,C,10;", ascending_rows(20));
    ASSERT_NE(nullptr, Dbfuse("T", nullptr, nullptr, 1));  // one record a read, as once an index is open
    Ntobl placeholder{};
    placeholder.fd = -1;
    Cur_obl->ntx_head = Cur_obl->ntx_cur = &placeholder;
    Dbfgoto(7);
    Cur_db->changed = 0;
    ASSERT_EQ(0, Reindex("NAME", nullptr, 100, -1));
    EXPECT_EQ(7, Recno());
    EXPECT_EQ(&placeholder, Cur_obl->ntx_cur);
    EXPECT_EQ(1, Cur_db->changed);
    EXPECT_EQ(1, Cur_db->buf_recs) << "the scan's own buffer is gone again";
    Dbfgoto(12);
    EXPECT_EQ(std::string("K0012     "), Getfld("NAME", 0));
    Cur_obl->ntx_head = Cur_obl->ntx_cur = nullptr;
    EXPECT_TRUE(exists("T.ntx")) << "no name: the table's alias";
    EXPECT_EQ("", verify_fault("T.ntx"));
}

TEST_F(ReindexTest, BuildStartedAtEndOfFileStillIndexesEveryRecord) {
    make_table("T", "NAME,,C,10;", ascending_rows(40));
    use_table("T");
    Dbfgoto(41);
    ASSERT_EQ(1, Eof_flag);
    ASSERT_EQ(0, Reindex("NAME", "EOF", 100, -1));
    EXPECT_EQ(40u, Ntx_file("EOF.ntx").entries().size());
    EXPECT_EQ("", verify_fault("EOF.ntx"));
}

TEST_F(ReindexTest, NameIsCutAtItsFirstDot) {
    make_table("T", "NAME,,C,10;", ascending_rows(3));
    use_table("T");
    ASSERT_EQ(0, Reindex("NAME", "DATA.IDX.NTX", 100, -1));
    EXPECT_TRUE(exists("DATA.ntx"));
    EXPECT_FALSE(exists("DATA.IDX.NTX"));
    EXPECT_FALSE(exists("DATA.IDX.ntx"));
    EXPECT_EQ("", verify_fault("DATA.ntx"));
}

TEST_F(ReindexTest, RebuildThroughAnOpenHandleReplacesTheOldContents) {
    make_table("T", "NAME,,C,10;", ascending_rows(60));
    use_table("T");
    ASSERT_EQ(0, Reindex("NAME", "FRESH", 100, -1));
    write_file("OPEN.ntx", std::string(20000, 'x'));
    int fd = os_open("OPEN.ntx", OS_READ | OS_WRITE);
    ASSERT_GE(fd, 0);
    os_set_position(fd, 5000);
    ASSERT_EQ(0, Reindex("NAME", "OPEN", 100, fd));
    const std::string fresh = read_file("FRESH.ntx");
    EXPECT_TRUE(read_file("OPEN.ntx") == fresh) << "nothing of the old contents is left";
    EXPECT_EQ(static_cast<off_t>(fresh.size()), os_position(fd)) << "the handle ends at the end";
    EXPECT_EQ(0, os_close(fd)) << "the caller's handle stays open";
    EXPECT_EQ("", verify_fault("OPEN.ntx"));
}

TEST_F(ReindexTest, ClassicAndDefaultBudgetsWriteTheSameFile) {
    std::mt19937 rng(5);
    std::vector<std::vector<std::string>> rows;
    for (int i = 0; i < 3000; ++i) {
        std::string key;
        for (int k = 0; k < 4; ++k) key += static_cast<char>('a' + rng() % 6);
        rows.push_back({key, std::to_string(static_cast<int>(rng() % 2000) - 1000)});
    }
    make_table("T", "NAME,,C,10;SUM,,N,6;", rows);
    use_table("T");
    ASSERT_EQ(0, Reindex("NAME+SUM", "BIG", 100, -1));
    Sort_budget = 10240;  // the sort now goes through its file in 30 blocks
    ASSERT_EQ(0, Reindex("NAME+SUM", "SMALL", 100, -1));
    EXPECT_TRUE(read_file("BIG.ntx") == read_file("SMALL.ntx"));
    EXPECT_TRUE(sort_files_left().empty());
    EXPECT_EQ("", verify_fault("SMALL.ntx"));
}

// A build in file mode whose runs are long (more than 65,536 items, so spread rather than
// ordered through perm) over keys that share their first 4 bytes: the NUMKEY texts of a
// numeric field below a million. Every item must land in order and every seek find its
// record. A build over a two-byte key goes first, so that no comparison of the long build
// can lean on what an earlier sort left behind.
TEST_F(ReindexTest, FileModeBuildWithLongRunsOfLeadingZeroKeys) {
    make_table("S", "AB,,C,2;", {{"zz"}, {"aa"}, {"mm"}});
    use_table("S");
    ASSERT_EQ(0, Reindex("AB", "S", 100, -1));
    Dbf_close(nullptr);
    const int n = 3 * 70000 + 66000;  // every run longer than 65,536 items
    std::mt19937 rng(23);
    std::vector<std::string> records;
    std::vector<int> values;
    for (int i = 0; i < n; ++i) {
        values.push_back(static_cast<int>(rng() % 900000));
        char text[16];
        std::snprintf(text, sizeof text, "%10d", values.back());
        records.push_back(text);
    }
    write_table("T", "NUM,,N,10;", records);
    ASSERT_NE(nullptr, Dbfuse("T", nullptr, nullptr, 0));
    Sort_budget = 70000L * 14;  // runs of 70,000 items of 10 + 4 bytes: file mode, three merges
    ASSERT_EQ(0, Reindex("NUM", "N", 100, -1));
    EXPECT_EQ("", verify_fault("N.ntx"));
    EXPECT_TRUE(sort_files_left().empty());

    ASSERT_NE(nullptr, Ntxuse("N", "NUM"));
    for (int r : {1, 2, n / 2, n - 1, n}) {
        char key[16];
        std::snprintf(key, sizeof key, "%010d", values[static_cast<size_t>(r - 1)]);
        EXPECT_EQ(1, Ntxfind(key, 1)) << key;
        EXPECT_EQ(values[static_cast<size_t>(r - 1)], std::atoi(Getfld("NUM", 0))) << "record " << r;
    }
    EXPECT_TRUE(log_.empty()) << log_.summary();
}

// Two processes building at once in one folder, both through the sort file: each has a
// file of its own, so both indexes come out whole and no sort file is left. The processes
// are this test program started twice as a child (support/child_routine.h).
// Each child says it is ready and starts its build once the other is, so that the two run
// together however long a program takes to start; a child that waits in vain gives up.
int build_in_child(const char* name, long items_a_block) {
    Sort_budget = items_a_block * 14;  // many merges while the other runs, in blocks of its own size
    // Opened for reading: both hold the table at once (a writer would wait for the other).
    if (Dbfuse_read("T", nullptr, nullptr, 0) == nullptr) return 1;
    write_file(std::string("ready-") + name, "");
    for (int waited = 0; !(exists("ready-P0") && exists("ready-P1")); ++waited) {
        if (waited == 30000) return 2;  // the other never came
        os_sleep_milliseconds(1);
    }
    return Reindex("NUM", name, 100, -1) == 0 ? 0 : 3;
}

// Blocks of another size in each, so that the two sort files differ byte for byte.
const int p0_registered = child_routine("build-P0", [] { return build_in_child("P0", 2000); });
const int p1_registered = child_routine("build-P1", [] { return build_in_child("P1", 3000); });

TEST_F(ReindexTest, TwoBuildsAtOnceInOneFolderKeepToTheirOwnSortFiles) {
    std::mt19937 rng(31);
    std::vector<std::string> records;
    for (int i = 0; i < 60000; ++i) {
        char text[16];
        std::snprintf(text, sizeof text, "%10u", static_cast<unsigned>(rng() % 1000000));
        records.push_back(text);
    }
    write_table("T", "NUM,,N,10;", records);
    const Started children[] = {start_child("ntx/ntx_build_tests", "build-P0"),
                                start_child("ntx/ntx_build_tests", "build-P1")};
    for (const Started& child : children) EXPECT_EQ(0, wait_for(child));
    ASSERT_NE(nullptr, Dbfuse("T", nullptr, nullptr, 0));
    for (const char* index : {"P0.ntx", "P1.ntx"}) {
        EXPECT_EQ("", verify_fault(index)) << index;
        EXPECT_EQ(60000u, Ntx_file(index).entries().size()) << index;
    }
    EXPECT_TRUE(sort_files_left().empty());
}

// ---- Refusals and failures: a report, and no index file ----------------------------------------

TEST_F(ReindexTest, RefusesKeysLongerThan194Bytes) {
    make_table("T", "A,,C,100;B,,C,95;", {{"x", "y"}});
    use_table("T");
    EXPECT_EQ(-1, Reindex("A+B", "LONG", 100, -1));
    ASSERT_EQ(1u, log_.reports().size());
    EXPECT_NE(std::string::npos, log_.reports()[0].text.find("195")) << log_.reports()[0].text;
    EXPECT_FALSE(exists("LONG.ntx"));
    log_.clear();
    EXPECT_EQ(0, Reindex("A+@9B", "MAX", 100, -1)) << "109 bytes is fine";
    EXPECT_TRUE(log_.empty()) << log_.summary();
    EXPECT_EQ("", verify_fault("MAX.ntx"));
}

TEST_F(ReindexTest, RefusesFillOtherThan100AndOverlongExpressions) {
    make_table("T", "NAME,,C,10;", ascending_rows(3));
    use_table("T");
    EXPECT_EQ(-1, Reindex("NAME", "F90", 90, -1));
    std::string expr = "NAME";
    while (expr.size() <= 256) expr += "+#X";
    EXPECT_EQ(-1, Reindex(expr.c_str(), "X257", 100, -1));
    EXPECT_EQ(2u, log_.reports().size());
    EXPECT_FALSE(exists("F90.ntx"));
    EXPECT_FALSE(exists("X257.ntx"));
    Reindex_ctl* writer = nullptr;
    Sort_ctl* sort = nullptr;
    ASSERT_EQ(0, Sort_init(&sort, 0, 10));
    EXPECT_EQ(-1, Reindex_init(&writer, sort, "W.ntx", "NAME", 50, -1));
    EXPECT_FALSE(exists("W.ntx"));
    mem_free(writer);
    Sort_end(&sort);
}

TEST_F(ReindexTest, SortThatCannotStartStopsTheBuild) {
    make_table("T", "NAME,,C,10;", ascending_rows(30));
    use_table("T");
    Dbfgoto(4);
    Sort_budget = 60;  // fewer than 10 items even in both halves as one
    EXPECT_EQ(-1, Reindex("NAME", "NOSORT", 100, -1));
    ASSERT_EQ(1u, log_.reports().size());
    EXPECT_EQ("Sort_init:", log_.reports()[0].text);
    EXPECT_FALSE(exists("NOSORT.ntx"));
    EXPECT_TRUE(sort_files_left().empty());
    EXPECT_EQ(4, Recno()) << "the table is back on its record";
}

TEST_F(ReindexTest, IndexFileThatCannotBeCreatedStopsTheBuild) {
    make_table("T", "NAME,,C,10;", ascending_rows(300));
    use_table("T");
    Sort_budget = 10240;  // file mode, so there is a sort file to clear away
    ASSERT_TRUE(std::filesystem::create_directory("DIR.ntx"));
    EXPECT_EQ(-1, Reindex("NAME", "DIR", 100, -1));
    ASSERT_EQ(1u, log_.reports().size());
    EXPECT_EQ("Reindex_init: Ошибка создания файла DIR.ntx", log_.reports()[0].text);
    EXPECT_EQ(4, log_.reports()[0].code);
    EXPECT_TRUE(sort_files_left().empty());
}

// Every allocation of a build, failed in turn: the build reports (or, for the scan's read
// buffer, does without it), leaks nothing (the sanitizer build checks), leaves no sort file,
// and writes no index when it stops.
TEST_F(ReindexTest, EachAllocationFailureIsReportedAndSurvived) {
    make_table("T", "NAME,,C,10;SUM,,N,5;", {{"b", "3"}, {"a", "1"}, {"c", "2"}, {"a", "0"}});
    use_table("T");
    Sort_budget = 10 * 19;  // cap 10 items of 15 + 4 bytes, and the table has 4: memory mode
    for (long n = 1;; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n));
        log_.clear();
        os_remove("M.ntx");
        const long before = mem_failures();
        mem_fail_at(n);
        int result = Reindex("NAME+SUM", "M", 100, -1);
        const bool failed = mem_failures() > before;
        mem_fail_at(0);
        EXPECT_TRUE(sort_files_left().empty());
        if (!failed) {  // past the build's last allocation
            EXPECT_EQ(0, result);
            EXPECT_EQ("", verify_fault("M.ntx"));
            EXPECT_GT(n, 5) << "a build allocates more than this";
            break;
        }
        if (log_.empty()) {
            // Only the scan's own read buffer may go without a word: the table's serves.
            EXPECT_EQ(0, result);
            EXPECT_EQ("", verify_fault("M.ntx"));
        }
        if (result != 0) {
            EXPECT_FALSE(exists("M.ntx")) << "a build that stopped wrote nothing";
        }
    }
}

}  // namespace
