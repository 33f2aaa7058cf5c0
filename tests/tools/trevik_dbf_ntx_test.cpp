// trevik-dbf's index commands, run as a program: reindex, ntx and verify.

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "dbf_program.h"
#include "support/test_support.h"

namespace {

class TrevikDbfNtx : public DbfProgram {};

TEST_F(TrevikDbfNtx, ReindexLeavesAnIndexThatVerifiesAndCarriesTheTablesStamp) {
    make_table(60);
    Outcome r = run("reindex t.dbf DATA.IDX.NTX NAME+@2SUM");
    ASSERT_EQ(0, r.status) << r.err;
    const std::string ntx = read_file("DATA.ntx");
    ASSERT_EQ(5120u, ntx.size()) << "60 keys of 12 bytes, 44 a page: three leaves and a root";
    const std::string dbf = read_file("t.dbf");
    const std::string table_stamp = dbf.substr(1, 3) + dbf.substr(12, 3);
    EXPECT_EQ(table_stamp, ntx.substr(279, 6)) << "the stamp of the table as closed";
    EXPECT_EQ('\0', ntx[285]);

    Outcome v = run("verify t DATA");
    EXPECT_EQ(0, v.status) << v.out << v.err;
    EXPECT_NE(std::string::npos, v.out.find("ok")) << v.out;

    Outcome n = run("ntx DATA.ntx --pages");
    ASSERT_EQ(0, n.status) << n.err;
    EXPECT_NE(std::string::npos, n.out.find("root:           4096")) << n.out;
    EXPECT_NE(std::string::npos, n.out.find("key expression: NAME+@2SUM")) << n.out;
    EXPECT_NE(std::string::npos, n.out.find("records:        60 when the stamp was written")) << n.out;
    EXPECT_NE(std::string::npos, n.out.find("page 1024: 20 keys, leaf")) << n.out;
    EXPECT_NE(std::string::npos, n.out.find("page 4096: 2 keys, inner")) << n.out;
}

TEST_F(TrevikDbfNtx, VerifyFailsOnADamagedIndexAndNtxOnABadHeader) {
    make_table(60);
    ASSERT_EQ(0, run("reindex t i NAME").status);
    std::string good = read_file("i.ntx");
    std::string bad = good;
    std::swap(bad[1024 + 2], bad[1024 + 4]);  // two offset entries of the first leaf
    std::swap(bad[1024 + 3], bad[1024 + 5]);
    write_file("i.ntx", bad);
    Outcome v = run("verify t i");
    EXPECT_EQ(2, v.status);  // the index does not hold
    EXPECT_NE(std::string::npos, v.out.find("fault: ")) << v.out;

    bad = good;
    bad[0] = 9;  // signature
    bad[12] = 3;  // item size
    write_file("i.ntx", bad);
    Outcome n = run("ntx i");
    EXPECT_EQ(2, n.status);
    EXPECT_NE(std::string::npos, n.err.find("signature is 9")) << n.err;
    EXPECT_NE(std::string::npos, n.err.find("item size is 3")) << n.err;
}

TEST_F(TrevikDbfNtx, RefusedBuildExitsNonZeroAndWritesNothing) {
    make_table(3);
    std::string expr = "NAME";
    for (int i = 0; i < 19; ++i) expr += "+NAME";  // 200 bytes
    Outcome r = run("reindex t long " + expr);
    EXPECT_EQ(1, r.status);
    EXPECT_NE(std::string::npos, r.err.find("200")) << r.err;
    EXPECT_FALSE(std::filesystem::exists("long.ntx"));
    EXPECT_EQ(64, run("reindex t").status) << "usage error";

    // A field the table lacks is refused before any file is written.
    r = run("reindex t ix NOSUCHFIELD");
    EXPECT_EQ(1, r.status);
    EXPECT_FALSE(std::filesystem::exists("ix.ntx"));
}

// The whole sequence runs well within a second, so the table may close with the very stamp
// the index already holds: the appended record must be listed all the same.
TEST_F(TrevikDbfNtx, AnAppendWithinTheSecondOfTheBuildIsListed) {
    ASSERT_EQ(0, run("create t 'NAME,,C,10'").status);
    ASSERT_EQ(0, run("append t NAME=one").status);
    ASSERT_EQ(0, run("reindex t i NAME").status);
    ASSERT_EQ(0, run("append t NAME=two").status);
    Outcome l = run("list t --ntx i --vi NAME");
    ASSERT_EQ(0, l.status) << l.err;
    EXPECT_NE(std::string::npos, l.out.find("one")) << l.out;
    EXPECT_NE(std::string::npos, l.out.find("two")) << l.out;
    Outcome v = run("verify t i");
    EXPECT_EQ(0, v.status) << v.out;
}

// A little sort memory sends even a small table through the sort file: the index must be
// the very file a build in memory writes, and the sort file must be gone.
TEST_F(TrevikDbfNtx, SortMemorySendsTheBuildThroughAFileAndGivesTheSameIndex) {
    make_table(60);
    ASSERT_EQ(0, run("reindex t mem NAME+SUM").status);
    const struct {
        const char* size;
        int status;
    } cases[] = {
        {"400", 0},   // 14 items of 10 + 4 bytes a half: five blocks
        {"1k", 0},    // 36 a half: two blocks
        {"16M", 0},   // memory mode
        {"12Q", 64},  // no such unit: the command line is refused
        {"M", 64},    // no number
        {"100", 1},   // fewer than 10 items a half: the sort cannot start
        {"999999999999G", 64},  // more bytes than a count of them holds
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        std::filesystem::remove("file.ntx");
        Outcome r = run(std::string("reindex t file NAME+SUM --sort-memory ") + c.size);
        EXPECT_EQ(c.status, r.status) << r.err;
        EXPECT_FALSE(sort_file_left());
        if (c.status == 0) {
            EXPECT_TRUE(read_file("file.ntx").substr(1024) == read_file("mem.ntx").substr(1024));
            EXPECT_EQ(0, run("verify t file").status);
        }
    }
    EXPECT_NE(std::string::npos, run("reindex --help").out.find("--sort-memory SIZE"));
}

// Pages whose offset tables point anywhere: --pages says so and reads nothing outside them.
TEST_F(TrevikDbfNtx, PagesOfADamagedIndexArePrintedWithoutReadingPastThem) {
    make_table(60);
    ASSERT_EQ(0, run("reindex t i NAME").status);
    std::string bad = read_file("i.ntx");
    for (int slot = 0; slot < 4; ++slot) {  // offsets 0xFFFF, 1020, 1023 and 1
        const int values[] = {0xFFFF, 1020, 1023, 1};
        bad[1024 + 2 + 2 * static_cast<size_t>(slot)] = static_cast<char>(values[slot] & 0xFF);
        bad[1024 + 3 + 2 * static_cast<size_t>(slot)] = static_cast<char>(values[slot] >> 8);
    }
    write_file("i.ntx", bad);
    Outcome n = run("ntx i --pages");
    EXPECT_EQ(0, n.status) << n.err;  // the header is sound
    EXPECT_NE(std::string::npos, n.out.find("offset 65535 lies outside the page")) << n.out;
    EXPECT_NE(std::string::npos, n.out.find("offset 1020 lies outside the page")) << n.out;
    EXPECT_NE(std::string::npos, n.out.find("page 2048:")) << "the pages after it still print";
}

}  // namespace
