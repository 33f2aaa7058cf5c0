// Opening and closing indexes: the stamp protocol, rebuilding stale indexes, placeholders,
// the order of closing, and opens that fail leaving the work area as it was.

#include <filesystem>
#include <string>
#include <vector>

#include "ntx/page.h"
#include "index_fixture.h"
#include "support/child_routine.h"
#include "toolkit/platform.h"
#include "trevik.h"

namespace {

using Open = IndexTest;

std::vector<std::vector<std::string>> some_rows(int n) {
    std::vector<std::vector<std::string>> rows;
    for (int i = 0; i < n; ++i) rows.push_back({std::string(1, static_cast<char>('A' + (i * 7) % 26)), "X"});
    return rows;
}

std::vector<int32_t> recnos_in_key_order() {
    std::vector<int32_t> r;
    for (const Visit& v : walk_forward()) r.push_back(v.recno);
    return r;
}

TEST_F(Open, StampIsZeroWhileOpenAndTheTablesAfterClose) {
    make_table("T", "NAME,,C,8;CITY,,C,8;", some_rows(5));
    ASSERT_NE(Dbfuse("T", "K", "NAME", 0), nullptr);
    EXPECT_EQ(read_file("K.ntx").substr(279, 6), std::string(6, '\0'));
    append_row({"Q", "Y"});
    Dbf_close(nullptr);
    std::string table = read_file("T.dbf");
    std::string index = read_file("K.ntx");
    EXPECT_EQ(index.substr(279, 3), table.substr(1, 3));
    EXPECT_EQ(index.substr(282, 3), table.substr(12, 3));
    EXPECT_EQ(index[285], '\0');
    // Closed with the table's stamp, the index opens again as it is.
    ASSERT_NE(Dbfuse("T", "K", "NAME", 0), nullptr);
    EXPECT_EQ(read_file("K.ntx").size(), index.size());
    EXPECT_EQ(recnos_in_key_order().size(), 6u);
    EXPECT_TRUE(log_.empty()) << log_.summary();
}

TEST_F(Open, OnlyAnotherExpressionRebuilds) {
    make_table("T", "NAME,,C,8;CITY,,C,8;", some_rows(5));
    struct Case {
        const char* expr;
        bool rebuilt;
    } cases[] = {{"name  ", false}, {"Name", false}, {"CITY+NAME", true}, {"CITY+NAME ", false}, {"NAME", true}};
    ASSERT_NE(Dbfuse("T", "K", "NAME", 0), nullptr);
    Dbf_close(nullptr);
    for (const Case& c : cases) {
        // A page of junk at the end shows whether the file was written anew.
        std::string f = read_file("K.ntx");
        write_file("K.ntx", f + std::string(1024, '\0'));
        ASSERT_NE(Dbfuse("T", "K", c.expr, 0), nullptr);
        EXPECT_EQ(read_file("K.ntx").size() != f.size() + 1024, c.rebuilt) << c.expr;
        EXPECT_EQ(STRCOMP(hdr_key_expr(Cur_obl->ntx_cur->hdr), c.expr), 0) << c.expr;
        if (c.rebuilt) {
            EXPECT_EQ(verify_fault("K.ntx"), "") << c.expr;
        }
        Dbf_close(nullptr);
    }
    EXPECT_TRUE(log_.empty()) << log_.summary();
}

// A process killed with the index open leaves it with its zero stamp: the next open
// rebuilds it. The process is this test program run again as a child, which appends and
// then ends as a kill ends it, nothing closed.
int append_then_killed(void) {
    if (Dbfuse("T", "K", "NAME", 0) == nullptr) return 1;
    for (int i = 0; i < 30; ++i) append_row({std::string(1, static_cast<char>('a' + i % 26)), "Z"});
    write_file("child-appended", "");
    os_end_now();
}

const int killed_registered = child_routine("append-with-index", append_then_killed);

TEST_F(Open, IndexLeftOpenByAKilledProcessIsRebuilt) {
    make_table("T", "NAME,,C,8;CITY,,C,8;", some_rows(20));
    ASSERT_NE(Dbfuse("T", "K", "NAME", 0), nullptr);
    Dbf_close(nullptr);
    const Outcome child = run_child("ntx/ntx_index_tests", "append-with-index");
    ASSERT_TRUE(std::filesystem::exists("child-appended")) << child.status << ": " << child.out << child.err;
    ASSERT_NE(child.status, 0) << "killed, not exited";
    ASSERT_EQ(read_file("K.ntx").substr(279, 6), std::string(6, '\0'));
    ASSERT_NE(Dbfuse("T", "K", "NAME", 0), nullptr);
    EXPECT_EQ(Reccount(), 50);
    EXPECT_EQ(recnos_in_key_order().size(), 50u);
    EXPECT_EQ(verify_fault("K.ntx"), "");
}

TEST_F(Open, TableChangedWhileItsIndexWasClosedRebuildsIt) {
    make_table("T", "NAME,,C,8;CITY,,C,8;", some_rows(5));
    ASSERT_NE(Dbfuse("T", "K", "NAME", 0), nullptr);
    Dbf_close(nullptr);
    // Both files as if closed together long ago (the stamp has a one-second grain).
    std::string old_stamp = "\x63\x01\x01\x00\x00\x00";
    patch_file("T.dbf", 1, old_stamp.substr(0, 3));
    patch_file("T.dbf", 12, old_stamp.substr(3, 3));
    patch_file("K.ntx", 279, old_stamp);
    ASSERT_NE(Dbfuse("T", nullptr, nullptr, 0), nullptr);  // the table alone
    append_row({"B", "Q"});
    Dbf_close(nullptr);
    ASSERT_NE(read_file("T.dbf").substr(1, 3), old_stamp.substr(0, 3));
    ASSERT_NE(Dbfuse("T", "K", "NAME", 0), nullptr);
    EXPECT_EQ(recnos_in_key_order().size(), 6u);
    EXPECT_EQ(verify_fault("K.ntx"), "");
}

// The stamp has a one-second grain and no hour: a table appended to and closed within the
// second of its index's stamp (or at that minute and second of a later hour) gets back the
// stamp the index holds. Both files are given one stamp after every close, as that clock
// would; the index must still see the appends through the record count it keeps.
TEST_F(Open, AppendsUnderTheStampTheIndexHoldsStillMakeItStale) {
    const std::string same = "\x1a\x0c\x18\x05\x07\x07";  // 26-12-24, minute 5, second 7
    auto one_stamp = [&] {
        patch_file("T.dbf", 1, same.substr(0, 3));
        patch_file("T.dbf", 12, same.substr(3, 3));
        if (read_file("K.ntx").size() >= 2048) patch_file("K.ntx", 279, same);
    };
    make_table("T", "NAME,,C,8;CITY,,C,8;", some_rows(1));
    ASSERT_NE(Dbfuse("T", nullptr, nullptr, 0), nullptr);
    ASSERT_EQ(Reindex("NAME", "K", 100, -1), 0);
    Dbf_close(nullptr);
    one_stamp();
    const std::string built = read_file("K.ntx");
    EXPECT_EQ(file_le32(built, 8), 1) << "the record count at the build";
    EXPECT_EQ(file_le16(built, 16), 1) << "and the mark that says it is kept";
    ASSERT_NE(Dbfuse("T", nullptr, nullptr, 0), nullptr);
    append_row({"B", "Q"});
    Dbf_close(nullptr);
    one_stamp();
    ASSERT_NE(Dbfuse("T", "K", "NAME", 0), nullptr);
    EXPECT_EQ(recnos_in_key_order(), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(verify_fault("K.ntx"), "");
    Dbf_close(nullptr);
    EXPECT_EQ(file_le32(read_file("K.ntx"), 8), 2) << "closed with the table's count";
    EXPECT_TRUE(log_.empty()) << log_.summary();
}

// A header that keeps no record count (bytes 8-11 and 16-17 zero, as the layout has them)
// is judged by its stamp alone: a matching one opens the file as it is.
TEST_F(Open, AHeaderWithoutTheRecordCountIsJudgedByItsStamp) {
    make_table("T", "NAME,,C,8;CITY,,C,8;", some_rows(5));
    ASSERT_NE(Dbfuse("T", "K", "NAME", 0), nullptr);
    Dbf_close(nullptr);
    patch_file("K.ntx", 8, std::string(4, '\0'));
    patch_file("K.ntx", 16, std::string(2, '\0'));
    const std::string f = read_file("K.ntx");
    write_file("K.ntx", f + std::string(1024, '\0'));  // shows whether the file is written anew
    ASSERT_NE(Dbfuse("T", "K", "NAME", 0), nullptr);
    EXPECT_EQ(read_file("K.ntx").size(), f.size() + 1024) << "not rebuilt";
    EXPECT_EQ(recnos_in_key_order().size(), 5u);
    EXPECT_TRUE(log_.empty()) << log_.summary();
}

// Appends in record order (no current index) go into no index; closing must not stamp the
// indexes that missed them as current, and their next open rebuilds them. With a
// placeholder current instead, the appends go into every index and the close stamps them.
TEST_F(Open, AnIndexThatMissedAppendsIsNotStampedCurrent) {
    const struct {
        const char* what;
        bool record_order;  // no current index; else a placeholder is current
    } cases[] = {{"no current index", true}, {"a placeholder current", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        while (Cur_obl != nullptr) Dbf_close(nullptr);
        os_remove("K.ntx");
        os_remove("C.ntx");
        make_table("T", "NAME,,C,8;CITY,,C,8;", some_rows(3));
        ASSERT_NE(Dbfuse("T", "K*C", "NAME*CITY", 0), nullptr);
        if (c.record_order) Cur_obl->ntx_cur = nullptr;
        else Ntxfikt();
        append_row({"Y", "Z"});
        append_row({"A", "B"});
        Dbf_close(nullptr);
        for (const char* index : {"K.ntx", "C.ntx"}) {
            const std::string stamp = read_file(index).substr(279, 6);
            EXPECT_EQ(stamp == std::string(6, '\0'), c.record_order) << index << ": stale, so zero";
        }
        const std::string closed = read_file("K.ntx");
        ASSERT_NE(Dbfuse("T", "K", "NAME", 0), nullptr);
        EXPECT_EQ(recnos_in_key_order().size(), 5u);
        EXPECT_EQ(verify_fault("K.ntx"), "");
        if (!c.record_order) {
            EXPECT_TRUE(read_file("K.ntx").substr(1024) == closed.substr(1024)) << "kept, not rebuilt";
        }
        Dbf_close(nullptr);
    }
    EXPECT_TRUE(log_.empty()) << log_.summary();
}

TEST_F(Open, NameIsCutAtItsFirstDot) {
    make_table("T", "NAME,,C,8;CITY,,C,8;", some_rows(3));
    ASSERT_NE(Dbfuse("T", nullptr, nullptr, 0), nullptr);
    char* name = Ntxuse("DATA.IDX.NTX", "NAME");
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, "DATA");
    EXPECT_TRUE(FILEEXIST("DATA.ntx"));
    EXPECT_EQ(Cur_db->buf_recs, 1);  // one record at a time once an index is open
}

TEST_F(Open, ClosingMovesTheCurrentEntryAsTheListSays) {
    make_table("T", "NAME,,C,8;CITY,,C,8;", some_rows(3));
    ASSERT_NE(Dbfuse("T", "A*0*B*0", "NAME*X*CITY*X", 0), nullptr);
    auto names = [] {
        std::string s;
        for (Ntobl* e = Cur_obl->ntx_head; e; e = e->next) s += std::string(e->name) + " ";
        return s + "| " + (Cur_obl->ntx_cur ? Cur_obl->ntx_cur->name : "-");
    };
    EXPECT_EQ(names(), "A Fikt_area B Fikt_area | Fikt_area");
    EXPECT_EQ(ntxclose(nullptr), 0);  // a placeholder current: the first placeholder goes
    EXPECT_EQ(names(), "A B Fikt_area | A");
    EXPECT_EQ(ntxclose("b"), 0);  // not the first: its predecessor becomes current
    EXPECT_EQ(names(), "A Fikt_area | A");
    EXPECT_EQ(ntxclose("nope"), 1);
    ASSERT_EQ(log_.reports().size(), 1u);
    EXPECT_EQ(log_.reports()[0].text, "Нет индекса nope");
    EXPECT_EQ(log_.reports()[0].code, 2);
    EXPECT_EQ(ntxclose("A"), 0);  // the first: the next becomes current
    EXPECT_EQ(names(), "Fikt_area | Fikt_area");
    EXPECT_EQ(ntxclose(nullptr), 0);
    EXPECT_EQ(names(), "| -");
}

TEST_F(Open, WithoutExpressionsTheFilesOwnAreUsed) {
    make_table("T", "NAME,,C,8;CITY,,C,8;", some_rows(4));
    ASSERT_NE(Dbfuse("T", "A*B", "NAME*CITY+NAME", 0), nullptr);
    Dbf_close(nullptr);
    log_.clear();
    ASSERT_NE(Dbfuse("T", "A*MISSING*B", nullptr, 0), nullptr);
    ASSERT_EQ(log_.reports().size(), 1u);
    EXPECT_EQ(log_.reports()[0].text, "Ntxuse - Ошибка открытия файла MISSING.ntx");
    Ntobl* a = Cur_obl->ntx_head;
    ASSERT_TRUE(a && a->next && a->next->next);
    EXPECT_STREQ(hdr_key_expr(a->hdr), "NAME");
    EXPECT_STREQ(a->next->name, "Fikt_area");
    EXPECT_STREQ(hdr_key_expr(a->next->next->hdr), "CITY+NAME");
    EXPECT_FALSE(FILEEXIST("MISSING.ntx"));
}

TEST_F(Open, FailedOpensLeaveTheWorkAreaAsItWas) {
    make_table("T", "NAME,,C,8;CITY,,C,8;", some_rows(40));
    ASSERT_NE(Dbfuse("T", "K*L", "NAME*CITY", 0), nullptr);
    Dbf_close(nullptr);
    ASSERT_NE(Dbfuse("T", "L", "CITY", 0), nullptr);
    Ntobl* head = Cur_obl->ntx_head;
    int failures = 0;
    for (int n = 1; n < 40; ++n) {
        log_.clear();
        mem_fail_at(n);
        char* name = Ntxuse("K", "NAME");
        mem_fail_at(0);
        if (name == nullptr) {
            ++failures;
            EXPECT_EQ(Cur_obl->ntx_head, head) << n;
            EXPECT_EQ(head->next, nullptr) << n;
            EXPECT_EQ(Cur_obl->ntx_cur, head) << n;
            EXPECT_FALSE(log_.empty()) << n;
        } else {
            EXPECT_EQ(ntxclose("K"), 0);
            EXPECT_EQ(Dbf_set_order(1), 0);
        }
    }
    EXPECT_GT(failures, 3);
    // A file that cannot be made: a folder in its place. The build reports it, once.
    log_.clear();
    std::filesystem::create_directory("D.ntx");
    EXPECT_EQ(Ntxuse("D", "NAME"), nullptr);
    EXPECT_EQ(head->next, nullptr);
    ASSERT_EQ(log_.reports().size(), 1u) << log_.summary();
    EXPECT_EQ(log_.reports()[0].text, "Reindex_init: Ошибка создания файла D.ntx");
    // Without an expression there is nothing to build from: the open names the file.
    log_.clear();
    EXPECT_EQ(Ntxuse("E", nullptr), nullptr);
    ASSERT_EQ(log_.reports().size(), 1u) << log_.summary();
    EXPECT_EQ(log_.reports()[0].text, "Ntxuse - Ошибка открытия файла E.ntx");
}

}  // namespace
